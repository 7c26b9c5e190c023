// The garden's soundscape through the real native bridge test host: audition into the plug-in's
// preview voice, stop, collecting it into the collection with its recipe, and export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { until } from './support/observe.js';
import {
  startBridgeHost, waitForStatus, recordBridgeSocket, receivedEvents, emittedEvents, hostedBrowser,
} from './support/bridge-host.js';

const WAV_BYTES = 1_058_444;
const PCM_FRAMES = 264_600;
const base64Length = (bytes) => Math.ceil(bytes / 3) * 4;
// A 2.8 MB clip crosses the socket and is decoded on the plug-in's message thread; a busy machine
// can take seconds.
const SLOW = { timeout: 30000 };

const hosted = hostedBrowser();

/** A host, its page, and the greenhouse launched and started on its garden. */
async function hostedGarden(hostOptions = {}) {
  const host = await startBridgeHost(hostOptions);
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.addInitScript(recordBridgeSocket);
  await page.goto(host.url);
  await until(async () => (await receivedEvents(page, 'colorState')).length > 0);
  await page.click('[data-launch-game="greenhouse"]');
  await page.click('#game-start');
  const tap = async (x, y) => {
    const box = await page.locator('#game-canvas').boundingBox();
    await page.mouse.click(box.x + (x * box.width) / 960, box.y + (y * box.height) / 540);
  };
  // Three plants, then the sound tab.
  for (const [x, y] of [[70, 146], [146, 222], [298, 374]]) await tap(x, y);
  await tap(440 + 3 * 122 + 56, 55);
  return {
    host, page, errors, tap,
    async close() {
      await context.close();
      await host.stop();
    },
  };
}

test('the audition installs the 12-second stereo soundscape in the preview voice; stop fades it', async () => {
  const { host, page, errors, tap, close } = await hostedGarden();
  try {
    await tap(440 + 75, 298);
    await waitForStatus(host, (s) => s.preview.installed && s.preview.running && s.preview.active, SLOW);
    const [audition] = await emittedEvents(page, 'previewSample');
    assert.deepEqual(
      [audition.payload.frames, audition.payload.channels, audition.payload.sampleRate, audition.payload.loop],
      [PCM_FRAMES, 2, 22050, false],
    );
    assert.equal(audition.payload.data, `<${base64Length(PCM_FRAMES * 2 * 4)} characters>`);
    assert.deepEqual(await receivedEvents(page, 'nativeMessage'), [], 'the plug-in took the clip');
    await tap(440 + 75, 298);
    await waitForStatus(host, (s) => !s.preview.running, SLOW);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('export hands the garden WAV to the plug-in\'s save path', async () => {
  const saveDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-garden-save-'));
  const { page, errors, tap, close } = await hostedGarden({ saveDir });
  try {
    await tap(440 + 160 + 75, 298);
    await until(async () => (await emittedEvents(page, 'exportSample')).length === 1);
    const [exported] = await emittedEvents(page, 'exportSample');
    assert.equal(exported.payload.name, 'Kibbo-Garden.wav');
    assert.equal(exported.payload.data, `<${base64Length(WAV_BYTES)} characters>`);
    // The save dialog's answer: the file on disk, a RIFF WAVE of the rendered length.
    const saved = path.join(saveDir, 'Kibbo-Garden.wav');
    await until(async () => fs.existsSync(saved) && fs.statSync(saved).size === WAV_BYTES);
    const head = fs.readFileSync(saved).subarray(0, 12).toString('latin1');
    assert.equal(head.slice(0, 4) + head.slice(8, 12), 'RIFFWAVE');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('collect stores the soundscape with its recipe as a record in the collection', async () => {
  const { host, page, errors, tap, close } = await hostedGarden();
  const manifest = path.join(host.libraryDir, 'manifest.json');
  const records = () => (fs.existsSync(manifest) ? JSON.parse(fs.readFileSync(manifest, 'utf8')) : []);
  try {
    await tap(440 + 320 + 75, 298);
    await until(async () => records().length === 1, 30000);
    const [record] = records();
    assert.equal(record.name, '庭院 · 第 1 日.wav');
    assert.equal(record.source, 'garden');
    assert.equal(record.note, '保存了 12 秒庭院音景与布局、声部音量配方。');
    assert.deepEqual(Object.keys(record.recipe).sort(), ['board', 'day', 'decor', 'version', 'volumes']);
    assert.deepEqual(record.recipe.board.filter(Boolean).map((cell) => cell.kind), ['tomato', 'tomato', 'tomato', 'pond']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-shared-v3')).games.greenhouse.garden);
    assert.equal(stored.favorites.length, 1);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

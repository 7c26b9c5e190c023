// The sound collection through the plug-in's own session (tools/bridge-host): the native store on
// disk, clip export, the preview voice, drag and save, with no stand-in between page and native.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser } from './support/browser.js';
import { watchToasts, until } from './support/observe.js';
import { toneWav } from './support/audio-files.js';
import {
  bridgeHostAvailable, bridgeHostPath, startBridgeHost, waitForStatus, recordBridgeSocket, emittedEvents,
} from './support/bridge-host.js';

let browser;
let host;
let context;
let page;
let toasts;

/**
 * Runs in the page after recordBridgeSocket: a save is logged like every event but kept off the
 * socket, because the test host has no save dialog to answer it with.
 */
function keepSavesOffTheSocket() {
  const proto = Object.getPrototypeOf(window.WebSocket.prototype);
  const send = proto.send;
  proto.send = function sendUnlessSave(data) {
    if (typeof data === 'string' && data.startsWith('{"event":"librarySave"')) return undefined;
    return send.call(this, data);
  };
}

before(async () => {
  assert.ok(bridgeHostAvailable(), `build the native test host first: ${bridgeHostPath()}`);
  browser = await launchBrowser();
  host = await startBridgeHost();
  context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  await page.addInitScript(keepSavesOffTheSocket);
  await page.goto(`${host.url}#collection`);
  await page.waitForFunction(() => window.__JUCE__);
  toasts = await watchToasts(page);
});

after(async () => {
  await context?.close();
  await host?.stop();
  await browser?.close();
});

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-collection-hosted-'));
function file(name, bytes) {
  const target = path.join(tmp, name);
  fs.writeFileSync(target, bytes);
  return target;
}

const text = (selector) => page.textContent(selector);
const ready = () => until(async () => /声音已就绪/.test(await text('#shelf-status')));
const manifest = () => {
  const where = path.join(host.libraryDir, 'manifest.json');
  return fs.existsSync(where) ? JSON.parse(fs.readFileSync(where, 'utf8')) : [];
};
const clipFolders = () => {
  const where = path.join(host.libraryDir, 'exports');
  return fs.existsSync(where) ? fs.readdirSync(where) : [];
};

test('add, edit, audition through the plug-in, drag, save and keep a processed copy', async () => {
  const wav = toneWav({ rate: 48000, seconds: 1, stereo: true, frequency: 180 });
  await page.setInputFiles('#shelf-files', [file('kick.wav', wav.bytes)]);
  await ready();
  assert.equal(await text('#shelf-drag'), '拖入 DAW ↗');
  const [record] = manifest();
  assert.equal(record.name, 'kick.wav');
  assert.equal(record.source, 'import');
  assert.deepEqual(record.audio, { duration: 1, sampleRate: 48000, channels: 2 });

  // A burst of edits renders and saves but leaves no clip in the export folder.
  await page.fill('#shelf-start', '0.1');
  await page.click('.lab-mode[data-mode="process"]');
  for (const gain of [-1, -2, -3, -4, -5]) {
    await page.$eval('input[data-group="processing"][data-key="gainDb"]', (input, v) => {
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, gain);
  }
  await ready();
  await until(async () => manifest()[0].processing.gainDb === -5);
  assert.equal(manifest()[0].edit.start, 0.1);
  assert.deepEqual(clipFolders(), []);

  // Playing prepares the one clip and the plug-in's preview voice sounds it.
  await page.click('#shelf-play');
  await waitForStatus(host, (s) => s.preview.installed && s.preview.running, { timeout: 10000 });
  const folders = clipFolders();
  assert.equal(folders.length, 1, 'one prepared clip');
  const [preview] = await emittedEvents(page, 'libraryPreview');
  assert.deepEqual(preview.payload, { token: folders[0], volume: 0.75, loop: true });
  assert.deepEqual(fs.readdirSync(path.join(host.libraryDir, 'exports', folders[0])), ['kick-处理.wav']);
  const clip = fs.readFileSync(path.join(host.libraryDir, 'exports', folders[0], 'kick-处理.wav'));
  assert.equal(clip.length, 44 + Math.round(0.9 * 48000) * 2 * 2);
  await page.click('#shelf-play');
  await waitForStatus(host, (s) => !s.preview.running);

  // Headless, the host cannot take a drag: the plug-in says so.
  const box = await page.locator('#shelf-drag').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2 + 4, { steps: 3 });
  await page.mouse.up();
  await until(async () => (await toasts()).includes('宿主未能接收拖拽，请使用另存 WAV。'));
  assert.deepEqual((await emittedEvents(page, 'libraryDrag')).map((e) => e.payload), [{ token: folders[0] }]);

  // Saving names the same prepared clip.
  await page.click('#shelf-save');
  await until(async () => (await emittedEvents(page, 'librarySave')).length === 1);
  assert.deepEqual((await emittedEvents(page, 'librarySave'))[0].payload, { token: folders[0] });
  assert.equal(clipFolders().length, 1);

  // Keep the processed clip as a second record.
  await page.click('#shelf-keep');
  await until(() => manifest().length === 2);
  const kept = manifest()[1];
  assert.equal(kept.name, 'kick-处理.wav');
  assert.equal(kept.source, 'render');
  assert.equal(kept.note, '来自 kick.wav · 已渲染裁切、处理与淡变');
  assert.equal(kept.renderRecipe.sourceId, record.id);
  assert.equal(kept.renderRecipe.processing.gainDb, -5);
  assert.deepEqual(kept.audio, { duration: 0.9, sampleRate: 48000, channels: 2 });
  await until(async () => (await text('#shelf-name')) === 'kick-处理.wav');
});

test('duel winners join the native collection; a reload lists what the plug-in keeps', async () => {
  await page.click('[data-page="duel"]');
  await page.setInputFiles('#sample-files', [
    file('a.wav', toneWav({ seconds: 0.1 }).bytes),
    file('b.wav', toneWav({ seconds: 0.15, frequency: 300 }).bytes),
  ]);
  await page.waitForSelector('#duel-arena:not([hidden])');
  await page.click('#keep-both');
  const name = await text('#winner-list .winner-row:nth-child(2) .winner-name');
  await page.click('#winner-list .winner-row:nth-child(2) .winner-keep');
  await until(async () => (await text('#winner-list .winner-row:nth-child(2) .winner-keep')) === '已加入 ✓');
  const duel = manifest().find((entry) => entry.source === 'duel');
  assert.equal(duel.name, name);
  assert.equal(duel.note, '采样对决胜出 · 2 个候选 · 1 轮选择');

  await page.reload();
  await page.waitForFunction(() => window.__JUCE__);
  await until(async () => (await text('#shelf-count')) === '3 个本机素材');
  await until(async () => (await page.$$eval('.shelf-row', (els) => els.length)) === 3);
  const rows = await page.$$eval('.shelf-row-name', (els) => els.map((el) => el.textContent));
  assert.deepEqual(rows, [name, 'kick-处理.wav', 'kick.wav']);
});

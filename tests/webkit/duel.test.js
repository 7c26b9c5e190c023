// The sample duel in WebKitGTK: WAV files from the chooser decoded by the engine's own decoder,
// judged to the results, auditioned through Web Audio standalone and sent to the stand-in bridge
// as float32 PCM when hosted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession, until } from './support/session.js';
import { toneWav, spyOnAudio } from '../page/support/audio-files.js';

let session;
let dir;

before(async () => {
  session = await startSession();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-webkit-duel-'));
});

after(async () => {
  await session?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** WAV files on disk: stereo 48 kHz tones of the given lengths. */
function wavFiles(seconds) {
  return seconds.map((length, i) => {
    const file = path.join(dir, `tone-${i + 1}-${length}s.wav`);
    fs.writeFileSync(file, toneWav({ rate: 48000, seconds: length, frequency: 150 + 40 * i, stereo: true }).bytes);
    return file;
  });
}

const visible = (page, selector) => page.evaluate((s) => !document.querySelector(s).hidden, selector);
const labels = (page) => page.evaluate(() => [...document.querySelectorAll('[data-slot]')].map((el) => el.textContent));

async function importWavs(page, seconds) {
  await page.setFiles('#sample-files', wavFiles(seconds));
  await until(async () => /已载入/.test(await page.text('#import-status')), 20000, async () => `the import (shows "${await page.text('#import-status')}")`);
}

test('WAV files import, draw, audition through Web Audio and judge to the results', async () => {
  const page = await session.open({ hash: 'duel', before: spyOnAudio });
  const toasts = await page.watchToasts();
  await importWavs(page, [0.5, 0.6, 0.7, 0.8]);
  assert.equal(await page.text('#import-status'), '已载入 4 个采样。文件只在本机处理。');
  assert.equal(await page.evaluate(() => window.__decodes), 4);
  assert.equal(await visible(page, '#duel-arena'), true);
  assert.equal(await page.text('#duel-round-label'), 'ROUND 01 / 02');
  assert.equal(await page.value('#sample-files'), '', 'the chooser is cleared for the same files again');
  const painted = await page.evaluate(() => ['#wave-a', '#wave-b'].map((id) => {
    const canvas = document.querySelector(id);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] === 255) count += 1;
    return count;
  }));
  assert.ok(painted[0] > 100 && painted[1] > 100, `both waves drawn (${painted})`);

  await page.click('[data-slot="0"]');
  assert.deepEqual(await labels(page), ['停止 A ■', '试听 B']);
  assert.equal(await page.evaluate(() => window.__starts), 1);
  // Looping on every quarter note at 120 BPM: more copies start while it plays.
  await until(() => page.evaluate(() => window.__starts >= 3), 5000, 'the loop retriggering');
  await page.click('[data-slot="1"]');
  assert.deepEqual(await labels(page), ['试听 A', '停止 B ■']);
  await page.click('#stop-audition');
  assert.deepEqual(await labels(page), ['试听 A', '试听 B']);
  const stopped = await page.evaluate(() => window.__starts);
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(await page.evaluate(() => window.__starts), stopped, 'a stopped loop stays stopped');
  assert.ok(!(await toasts()).includes('无法启动试听，请再点击一次。'));

  await page.click('[data-pick="1"]');
  assert.equal(await page.text('#duel-round-label'), 'ROUND 02 / 02');
  await page.click('#undo-duel');
  assert.equal(await page.text('#duel-round-label'), 'ROUND 01 / 02');
  await page.click('[data-pick="0"]');
  await page.click('#keep-both');
  assert.equal(await visible(page, '#duel-results'), true);
  const winners = await page.evaluate(() => [...document.querySelectorAll('#winner-list .winner-name')].map((el) => el.textContent));
  assert.equal(winners.length, 3);
  await page.click('#winner-list .winner-row:nth-child(1) .winner-play');
  assert.ok(await page.evaluate(() => window.__starts) > stopped, 'a winner plays');
  assert.deepEqual(await page.errors(), []);
});

test('hosted, an audition leaves as float32 PCM of the decoded clip', async () => {
  const page = await session.open({ hash: 'duel', hosted: true });
  await importWavs(page, [1, 1.2]);
  await page.click('[data-slot="0"]');
  const [event] = await page.sent('previewSample');
  assert.ok(event, 'previewSample sent');
  const { data, ...rest } = event.payload;
  assert.equal(rest.channels, 2);
  assert.equal(rest.sampleRate, await page.evaluate(() => new AudioContext().sampleRate));
  assert.ok(rest.frames >= Math.round(rest.sampleRate * 0.99), `frames ${rest.frames}`);
  assert.equal(rest.loop, true);
  assert.equal(rest.bpm, 120);
  const bytes = Buffer.from(data, 'base64');
  assert.equal(bytes.length, rest.frames * 2 * 4);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  let peak = 0;
  for (const value of samples) {
    assert.ok(Number.isFinite(value));
    peak = Math.max(peak, Math.abs(value));
  }
  assert.ok(peak > 0.05 && peak <= 1, `a tone, not silence (peak ${peak})`);
  await page.click('#stop-audition');
  assert.equal((await page.sent()).at(-1).name, 'stopPreview');
  assert.deepEqual(await page.errors(), []);
});

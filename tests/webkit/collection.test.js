// The sound collection standalone in WebKitGTK: a WAV from the chooser goes into IndexedDB,
// renders in the page's worker, plays through Web Audio, and comes back after a reload with its
// edits.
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
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-webkit-collection-'));
});

after(async () => {
  await session?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const statusIs = (page, pattern) => until(async () => pattern.test(await page.text('#shelf-status')), 20000,
  async () => `status ${pattern} (shows "${await page.text('#shelf-status')}", toasts ${JSON.stringify(await page.evaluate(() => window.__toasts))}, `
    + `errors ${JSON.stringify(await page.errors())})`);
const READY = /声音已就绪/;

test('a sound added to the collection is kept in IndexedDB with its edits across a reload', async () => {
  const page = await session.open({ hash: 'collection', before: spyOnAudio });
  const toasts = await page.watchToasts();
  assert.equal(await page.text('#shelf-empty-title'), '把选中的声音，留在手边。');
  const file = path.join(dir, 'kick.final.wav');
  fs.writeFileSync(file, toneWav({ rate: 48000, seconds: 1.5, stereo: true }).bytes);
  await page.setFiles('#shelf-files', [file]);
  await statusIs(page, READY);
  assert.ok((await toasts()).includes('已加入制作候选箱。'));
  assert.equal(await page.text('#shelf-count'), '1 个本机素材');
  assert.equal(await page.text('#shelf-format'), '立体声 · 48.0 kHz · 1.50 秒');
  assert.equal(await page.text('.shelf-row-meta'), '本机导入 · 1.50 s');

  // Trim, process in the worker, note and star.
  await page.fill('#shelf-start', '0.25');
  await page.fill('#shelf-fadeOut', '40');
  await page.click('.lab-mode[data-mode="process"]');
  await statusIs(page, READY);
  await until(async () => /^1\.250 秒|已选 1\.250 秒/.test(await page.text('#shelf-selected')), 5000, 'the trimmed selection');
  await page.fill('#shelf-note', '副歌前的<b>过渡</b>');
  await page.click('#shelf-star');
  await until(async () => (await page.text('.shelf-row-meta')).startsWith('★ · '), 5000, 'the star');
  await until(async () => (await page.text('#shelf-saved')) === '已保存到本机候选箱', 5000, 'saved');

  await page.click('#shelf-play');
  await until(() => page.evaluate(() => window.__starts >= 1), 5000, 'the clip playing');
  assert.equal(await page.text('#shelf-play'), '■ 停止');
  await page.click('#shelf-play');
  assert.equal(await page.text('#shelf-play'), '▶ 试听');
  assert.deepEqual(await page.errors(), []);

  await page.reload();
  await until(async () => (await page.text('#shelf-count')) === '1 个本机素材', 10000, 'the stored sound listed');
  await until(async () => (await page.text('#shelf-name')) === 'kick.final.wav', 5000, 'the stored sound selected');
  await statusIs(page, READY);
  assert.equal(await page.value('#shelf-note'), '副歌前的<b>过渡</b>');
  assert.equal(await page.value('#shelf-start'), '0.250');
  assert.equal(await page.value('#shelf-fadeOut'), '40');
  assert.equal(await page.evaluate(() => document.querySelector('#shelf-star').getAttribute('aria-pressed')), 'true');
  assert.equal(await page.evaluate(() => document.querySelector('.lab-mode[data-mode="process"]').getAttribute('aria-pressed')), 'true');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#shelf-note b, .shelf-row b').length), 0, 'the note stays text');
  assert.deepEqual(await page.errors(), []);
});

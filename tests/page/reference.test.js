// The reference workspace in the real page: standalone with Web Audio, and through the fake bridge
// for the compare events, the races its three guards and its clock must win, restore, decisions
// and export. Decodes can be held back and released one by one, so every race is deterministic.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSession } from './support/session.js';
import { sentEvents, dispatch } from './support/fake-backend.js';
import { watchToasts, until } from './support/observe.js';
import { makeWav, toneWav } from './support/audio-files.js';

const START = Date.parse('2026-03-02T09:00:00Z');
const REFUSAL = '参考片段试听加载失败：请缩短片段或重新选择文件。';
let session;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-reference-'));

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

/**
 * Runs in the page: reading a chosen file can be held (window.__holdReads) and released by index,
 * whichever way the file is then decoded; browser decodes are logged with their context's rate.
 */
function gateDecodes() {
  const read = Blob.prototype.arrayBuffer;
  window.__readLog = [];
  window.__holdReads = false;
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    const entry = { bytes: this.size, released: !window.__holdReads };
    window.__readLog.push(entry);
    const run = () => read.call(this);
    return entry.released ? run() : new Promise((resolve) => { entry.release = resolve; }).then(run);
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  window.__decodeLog = [];
  BaseAudioContext.prototype.decodeAudioData = function decodeAudioData(...args) {
    window.__decodeLog.push({ bytes: args[0].byteLength, rate: this.sampleRate });
    return decode.apply(this, args);
  };
  // Gain automation and source stops of the Web Audio fallback, as [method, value, time].
  window.__ramps = [];
  for (const method of ['setValueAtTime', 'linearRampToValueAtTime']) {
    const plain = AudioParam.prototype[method];
    AudioParam.prototype[method] = function automate(value, time, ...rest) {
      window.__ramps.push([method, value, time]);
      return plain.call(this, value, time, ...rest);
    };
  }
  const stop = AudioScheduledSourceNode.prototype.stop;
  AudioScheduledSourceNode.prototype.stop = function stopSource(time) {
    window.__ramps.push(['stop', null, time]);
    return stop.call(this, time);
  };
}

/** The automation recorded so far, times relative to the first entry in milliseconds. */
async function automation(page) {
  const ramps = await page.evaluate(() => window.__ramps.splice(0));
  return ramps.map(([method, value, time]) => [method, value, Math.round((time - ramps[0][2]) * 1000)]);
}

function writeFile(name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

/** An 8-bit mono WAV: a long source in few bytes (its decode is over the 24 MiB cache limit). */
function longWav8({ rate, seconds }) {
  const frames = Math.round(rate * seconds);
  const bytes = Buffer.alloc(44 + frames);
  bytes.write('RIFF', 0, 'ascii');
  bytes.writeUInt32LE(36 + frames, 4);
  bytes.write('WAVEfmt ', 8, 'ascii');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate, 28);
  bytes.writeUInt16LE(1, 32);
  bytes.writeUInt16LE(8, 34);
  bytes.write('data', 36, 'ascii');
  bytes.writeUInt32LE(frames, 40);
  for (let i = 0; i < frames; i += 1) bytes[44 + i] = 128 + Math.round(60 * Math.sin(i / 20));
  return bytes;
}

const FILES = {
  mix: () => writeFile('Mix v3.wav', toneWav({ rate: 44100, seconds: 12, stereo: true }).bytes),
  reference: () => writeFile('Reference.wav', toneWav({ rate: 48000, seconds: 10, frequency: 330, level: 0.2 }).bytes),
  short: () => writeFile('Short.wav', toneWav({ rate: 48000, seconds: 5, frequency: 500 }).bytes),
  long: () => writeFile('Long source.wav', longWav8({ rate: 48000, seconds: 140 })),
  soundscape: () => fileURLToPath(new URL('../../native/resources/soundscape.mp3', import.meta.url)),
};
const paths = {};
const file = (key) => {
  paths[key] ??= FILES[key]();
  return paths[key];
};

/** A typed value committed the way a user's edit is, without moving the focus. */
function setValue(page, selector, value) {
  return page.$eval(selector, (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

const ref = (name) => `#reference-workspace [data-ref="${name}"]`;
const play = (slot) => `#reference-workspace [data-ref-action="play"][data-ref-slot="${slot}"]`;
const text = (page, selector) => page.textContent(selector);

async function openReference(options = {}) {
  const opened = await session.open({ hash: 'reference', before: gateDecodes, ...options });
  opened.toasts = await watchToasts(opened.page);
  return opened;
}

async function choose(page, slot, key) {
  await page.setInputFiles(ref(`file-${slot}`), file(key), { timeout: 120000 });
}

async function waitReady(page, slot) {
  await until(async () => (await text(page, ref(`status-${slot}`))).startsWith('已解码'), 120000);
}

async function waitAccepted(page) {
  await until(async () => !(await page.isDisabled(play('a'))), 120000);
}

/** The emitted compare events without their PCM text. */
function compareEvents(page) {
  return page.evaluate(() => window.__fakeBridge.sent
    .filter((event) => event.name.startsWith('compare'))
    .map(({ name, payload }) => (name === 'compareLoad'
      ? { name, payload: { duration: payload.duration, slots: payload.slots.map(({ data, ...rest }) => ({ ...rest, bytes: atob(data).length })) } }
      : { name, payload })));
}

async function loadPair(page) {
  await choose(page, 'a', 'mix');
  await waitReady(page, 'a');
  await choose(page, 'b', 'reference');
  await waitAccepted(page);
}

test('standalone: texts at mount, WAV read in place, MP3 decoded at its own rate, Web Audio playback with 12 ms fades', async () => {
  const { page, errors, toasts } = await openReference();
  assert.equal(await text(page, ref('status')), '选择两个本地短音频开始。音频只在本机解码，不会上传。');
  assert.equal(await text(page, ref('output')), '浏览器预览输出');
  assert.equal(await text(page, ref('live-note')), '实时轨道 / 参考切换仅在 VST3 中可用。浏览器可比较两个导入片段。');
  assert.equal(await text(page, ref('level-line')), '电平：未载入片段。RMS 近似匹配不是 LUFS 标准化。');
  assert.equal(await text(page, ref('name-a')), '未选择文件');
  assert.equal(await text(page, ref('status-a')), '未选择文件');
  assert.equal(await text(page, ref('recent-count')), '0 条');
  for (const selector of [play('a'), play('b'), '#reference-workspace [data-ref-action="stop"]', '#reference-workspace [data-ref-source="track"]']) {
    assert.ok(await page.isDisabled(selector), selector);
  }

  await choose(page, 'a', 'mix');
  await waitReady(page, 'a');
  assert.equal(await text(page, ref('status')), '已载入 A 片段。再选择另一个音频即可比较。');
  // 44.1 kHz stays 44.1 kHz; a plain WAV file needs no browser decode at all.
  assert.equal(await text(page, ref('source-a')), '源 0:12.00 · 44.1 kHz · 2 声道');
  assert.deepEqual(await page.evaluate(() => window.__decodeLog), []);
  assert.equal(await text(page, ref('status-a')), '已解码，可以比较。');
  assert.equal(await text(page, ref('name-a')), '名称已隐藏 · .wav');
  // The project's own 44.1 kHz MP3 is decoded at 44.1 kHz, not at the page's output rate.
  await choose(page, 'b', 'soundscape');
  await waitAccepted(page);
  assert.match(await text(page, ref('source-b')), /^源 1:30\.\d\d · 44\.1 kHz · 2 声道$/);
  assert.deepEqual(await page.evaluate(() => window.__decodeLog.map((d) => d.rate)), [44100]);
  assert.equal(await text(page, ref('status')), 'A / B 各取 8.00 秒，起点独立。');
  assert.equal(await page.getAttribute(ref('status'), 'data-tone'), 'good');
  assert.match(await text(page, ref('level-line')), /^RMS 近似匹配：.* 两段裁剪后 5\.4 MB。$/);
  assert.equal(await text(page, ref('time')), '0:00.00 / 0:08.00');

  await page.evaluate(() => { window.__ramps.length = 0; });
  await page.click(play('a'));
  assert.equal(await text(page, play('a')), '停止 A');
  assert.deepEqual(await automation(page), [['setValueAtTime', 0, 0], ['linearRampToValueAtTime', 0.8, 12]]);
  // B fades in from the same moment while A holds its level and fades out, stopping 10 ms later.
  await page.click(play('b'));
  const fades = (await automation(page)).filter(([method]) => method !== 'setValueAtTime');
  assert.deepEqual(fades, [['linearRampToValueAtTime', 0.8, 12], ['linearRampToValueAtTime', 0, 12], ['stop', null, 22]]);
  await page.click('#reference-workspace [data-ref-action="stop"]');
  const stopped = (await automation(page)).filter(([method]) => method !== 'setValueAtTime');
  assert.deepEqual(stopped, [['linearRampToValueAtTime', 0, 12], ['stop', null, 22]]);
  assert.equal(await text(page, play('b')), '试听 B');
  assert.deepEqual(errors, []);
  assert.deepEqual(await toasts(), []);
});

test('hosted: load sends both slots; A to B keeps the position; loop off finishes at the end', async () => {
  const { page } = await openReference({ hosted: true, clock: START });
  assert.equal(await text(page, ref('output')), '原生音频输出 · VST3');
  assert.deepEqual(await compareEvents(page), [], 'mounting sends nothing to the player');
  await loadPair(page);
  let events = await compareEvents(page);
  assert.deepEqual(events.filter((e) => e.name === 'compareLoad').map((e) => e.payload), [{
    duration: 8,
    slots: [
      { frames: 352800, channels: 2, sampleRate: 44100, bytes: 352800 * 4 },
      { frames: 384000, channels: 1, sampleRate: 48000, bytes: 384000 * 2 },
    ],
  }]);
  assert.deepEqual(events.at(-1), { name: 'compareVolume', payload: { volume: 0.8 } });

  await page.click(play('a'));
  await page.clock.runFor(3200);
  assert.equal(await text(page, ref('time')), '0:03.20 / 0:08.00');
  await page.click(play('b'));
  events = await compareEvents(page);
  const tail = events.slice(events.findIndex((e) => e.name === 'comparePlay') - 1);
  assert.deepEqual(tail, [
    { name: 'compareLive', payload: { mode: 0 } },
    { name: 'comparePlay', payload: { slot: 0, position: 0, volume: 0.8 } },
    { name: 'compareLive', payload: { mode: 0 } },
    { name: 'compareSelect', payload: { slot: 1 } },
  ]);
  assert.equal(await text(page, play('b')), '停止 B');
  assert.equal(await text(page, ref('time')), '0:03.20 / 0:08.00');

  await page.uncheck(ref('loop'));
  await page.clock.runFor(4700);
  assert.equal(await text(page, play('b')), '停止 B', 'still playing just before the end');
  await page.clock.runFor(200);
  assert.equal(await text(page, play('b')), '试听 B');
  assert.equal(await text(page, ref('status')), '已到片段末尾（循环关闭）。');
  assert.equal(await text(page, ref('time')), '0:00.00 / 0:08.00');
  assert.equal((await compareEvents(page)).at(-1).name, 'compareStop');
});

test('a decode for a file that was replaced meanwhile is ignored', async () => {
  const { page } = await openReference({ hosted: true, clock: START });
  await page.evaluate(() => { window.__holdReads = true; });
  await choose(page, 'a', 'mix');
  await until(() => page.evaluate(() => window.__readLog.length === 1));
  assert.equal(await text(page, ref('status-a')), '正在解码…');
  assert.equal(await text(page, ref('source-a')), '正在读取…');
  await choose(page, 'a', 'short');
  await until(() => page.evaluate(() => window.__readLog.length === 2));
  await page.evaluate(() => window.__readLog[1].release());
  await waitReady(page, 'a');
  assert.equal(await text(page, ref('source-a')), '源 0:05.00 · 48 kHz · 1 声道');
  await page.evaluate(() => window.__readLog[0].release());
  await page.waitForTimeout(300);
  assert.equal(await text(page, ref('source-a')), '源 0:05.00 · 48 kHz · 1 声道', 'the older file never replaces the newer');
  await page.evaluate(() => { window.__holdReads = false; });
  await page.click('#reference-workspace [data-ref-action="reveal"]');
  assert.equal(await text(page, ref('name-a')), 'Short.wav');
});

test('a rebuild overtaken by a newer one installs nothing; a stop during a rebuild keeps it silent', async () => {
  const { page } = await openReference({ hosted: true, clock: START });
  const decodes = () => page.evaluate(() => window.__readLog.length);
  const release = (index) => page.evaluate((i) => window.__readLog[i].release(), index);
  // A, too large to cache, decodes first while B still decodes: it is held for the first pair.
  await page.evaluate(() => { window.__holdReads = true; });
  await choose(page, 'a', 'long');
  await choose(page, 'b', 'reference');
  await until(async () => (await decodes()) === 2);
  await release(0);
  await waitReady(page, 'a');
  assert.equal(await text(page, ref('status-a')), '已解码，可以比较。源音频未缓存，调整起点时会重新解码。');
  await release(1);
  await waitAccepted(page);
  const loads = async () => (await compareEvents(page)).filter((e) => e.name === 'compareLoad').map((e) => e.payload.duration);
  assert.deepEqual(await loads(), [8]);
  assert.equal(await decodes(), 2, 'no second decode of A for the first pair');

  // The start change must decode A again; a length change overtakes it while it waits.
  await setValue(page, ref('start-a'), '2');
  await until(async () => (await decodes()) === 3);
  assert.equal(await text(page, ref('status-a')), '正在解码…');
  await setValue(page, ref('length'), '4');
  await until(async () => (await decodes()) === 4);
  await release(2);
  await page.waitForTimeout(500);
  assert.deepEqual(await loads(), [8], 'the overtaken rebuild stopped');
  await release(3);
  await until(async () => (await loads()).length === 2, 60000);
  assert.deepEqual(await loads(), [8, 4]);
  assert.equal(await page.inputValue(ref('start-a')), '2');

  // Play pressed in a live session rebuilds the pair, which must decode A again; leaving the page
  // before that ends counts as a stop, so nothing starts afterwards.
  await page.evaluate(() => { window.__holdReads = false; });
  await page.click('#reference-workspace [data-ref-source="reference"]');
  await until(async () => (await text(page, ref('status'))) === '正在听 A 槽参考；当前轨道已淡出。', 60000);
  await page.evaluate(() => { window.__holdReads = true; });
  const plays = async () => (await compareEvents(page)).filter((e) => e.name === 'comparePlay').length;
  const playsBefore = await plays();
  const before = await decodes();
  await page.click(play('a'));
  await until(async () => (await decodes()) === before + 1);
  await page.click('.nav-button[data-page="notes"]');
  await release(before);
  await until(async () => (await loads()).length === 4, 60000);
  await page.waitForTimeout(300);
  assert.equal(await plays(), playsBefore, 'the rebuilt pair is loaded but not started');
  await page.click('.nav-button[data-page="reference"]');
  assert.equal(await text(page, play('a')), '试听 A');

  // A live load that must decode gives up the same way when stopped meanwhile.
  await page.click('#reference-workspace [data-ref-source="reference"]');
  await until(async () => (await decodes()) === before + 2);
  await page.click('.nav-button[data-page="notes"]');
  await release(before + 1);
  await page.waitForTimeout(500);
  assert.equal((await loads()).length, 4);
  assert.equal(await plays(), playsBefore);
});

test('a finish left over from an earlier start does not end a later one', async () => {
  const { page } = await openReference({ hosted: true, clock: START });
  await loadPair(page);
  await page.uncheck(ref('loop'));
  await page.click(play('a'));
  await page.clock.runFor(5000);
  await page.click('#reference-workspace [data-ref-action="rewind"]');
  // The first start's end would fall at 8.025 s.
  await page.clock.runFor(3500);
  assert.equal(await text(page, play('a')), '停止 A');
  assert.equal(await text(page, ref('time')), '0:03.50 / 0:08.00');
  await page.click('#reference-workspace [data-ref-action="stop"]');
  await page.click(play('a'));
  await page.clock.runFor(3000);
  assert.equal(await text(page, play('a')), '停止 A', 'a stop and a new start at the stored position');
  assert.equal(await text(page, ref('time')), '0:06.50 / 0:08.00');
  // Loop turned on and off again after many passes: the end comes from the current position.
  await page.check(ref('loop'));
  await page.clock.runFor(20000);
  await page.uncheck(ref('loop'));
  await page.clock.runFor(1000);
  assert.equal(await text(page, play('a')), '停止 A');
  await page.clock.runFor(8000);
  assert.equal(await text(page, play('a')), '试听 A');
});

test('live modes, a refusal from the plug-in, and stopping on page change, hide and leave', async () => {
  const { page, toasts } = await openReference({ hosted: true, clock: START });
  await page.click('#reference-workspace [data-ref-source="track"]');
  assert.equal(await text(page, ref('status')), '先在 A 槽选择参考曲；B 槽可以留空。');
  await loadPair(page);
  await page.evaluate(() => { window.__fakeBridge.sent.length = 0; });
  await page.click('#reference-workspace [data-ref-source="track"]');
  await until(async () => (await text(page, ref('status'))) === '正在听当前轨道；参考位置继续前进。');
  let events = await compareEvents(page);
  assert.deepEqual(events.map((e) => e.name), ['compareLoad', 'compareVolume', 'compareLive', 'comparePlay']);
  assert.deepEqual(events[0].payload.slots.map((s) => s.frames), [352800, 352800], 'both slots hold the reference');
  assert.deepEqual(events[2].payload, { mode: 1 });
  await page.click('#reference-workspace [data-ref-source="reference"]');
  assert.equal(await text(page, ref('status')), '正在听 A 槽参考。');
  assert.deepEqual((await compareEvents(page)).at(-1), { name: 'compareLive', payload: { mode: 2 } });

  // Play A ends the live session and rebuilds the A/B pair before playing.
  await page.evaluate(() => { window.__fakeBridge.sent.length = 0; });
  await page.click(play('a'));
  await until(async () => (await text(page, play('a'))) === '停止 A');
  events = await compareEvents(page);
  assert.deepEqual(events.map((e) => e.name), ['compareStop', 'compareLive', 'compareLoad', 'compareVolume', 'comparePlay']);
  assert.deepEqual(events[1].payload, { mode: 0 });
  assert.deepEqual(events[2].payload.slots.map((s) => s.frames), [352800, 384000]);

  // The plug-in refuses a load after all: the pair it kept is stopped and playing is not offered
  // until a pair is built again.
  await dispatch(page, 'nativeMessage', { message: REFUSAL });
  assert.equal((await toasts()).at(-1), REFUSAL);
  assert.equal((await compareEvents(page)).at(-1).name, 'compareStop');
  assert.equal(await text(page, ref('status')), '播放器没有接受这两段音频。请缩短片段、换用 WAV，或检查原生试听是否可用。');
  assert.equal(await text(page, play('a')), '试听 A');
  assert.ok(await page.isDisabled(play('b')));
  await page.click('.nav-button[data-page="notes"]');
  await page.click('.nav-button[data-page="reference"]');
  await waitAccepted(page);
  await page.click(play('b'));
  await until(async () => (await text(page, play('b'))) === '停止 B');

  const stopsAfter = async (action) => {
    await page.evaluate(() => { window.__fakeBridge.sent.length = 0; });
    await action();
    return (await compareEvents(page)).some((e) => e.name === 'compareStop');
  };
  assert.ok(await stopsAfter(() => page.click('.nav-button[data-page="notes"]')), 'page change');
  await page.click('.nav-button[data-page="reference"]');
  await page.click(play('a'));
  await until(async () => (await text(page, play('a'))) === '停止 A');
  assert.ok(await stopsAfter(() => page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  })), 'hidden');
  assert.equal(await text(page, play('a')), '试听 A');
  await page.click(play('a'));
  assert.ok(await stopsAfter(() => page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')))), 'pagehide');
});

test('restore: decisions and settings come back; files must be chosen again before listening or saving', async () => {
  const { page, toasts } = await openReference({ hosted: true, clock: START });
  const decision = {
    id: 'ref-old', createdAt: START - 86400000, choice: 'b', reasonTags: ['low', 'space'], note: '副歌低频更稳',
    associationId: 'worklog-12', files: { a: { name: 'Mix v3.wav', size: 10 }, b: { name: 'Reference.wav', size: 20 } },
    segment: { length: 6, startA: 1.5, startB: 0, match: true, volume: 0.7, hidden: true }, hiddenAtDecision: true,
  };
  await dispatch(page, 'restoreState', { json: JSON.stringify({
    notes: [],
    reference: {
      version: 1, decisions: [decision],
      settings: { length: 6, match: false, volume: 0.5, hideNames: false, band: 'low' },
      files: { a: { name: 'Mix v3.wav', size: 2116844, start: 1.5 }, b: { name: 'Reference.wav', size: 960044, start: 0 } },
    },
  }) });
  for (const slot of ['a', 'b']) {
    assert.equal(await text(page, ref(`status-${slot}`)), '需重新选择文件（工程只保存文件名与片段参数）');
    assert.equal(await page.getAttribute(ref(`status-${slot}`), 'data-tone'), 'warning');
    assert.ok(await page.isDisabled(play(slot)));
  }
  assert.equal(await text(page, ref('name-a')), 'Mix v3.wav');
  assert.equal(await text(page, ref('status')), '工程保留了文件名与片段参数，但音频不会写入工程。请重新选择这两个文件后才能试听。');
  assert.equal(await page.inputValue(ref('length')), '6');
  assert.equal(await page.inputValue(ref('band')), 'low');
  assert.equal(await page.inputValue(ref('level')), 'off');
  assert.equal(await text(page, ref('volume-value')), '50%');
  assert.equal(await text(page, ref('recent-count')), '1 条');
  const record = await page.$$eval('#reference-workspace .ref-record p', (ps) => ps.map((p) => p.textContent));
  assert.equal(record[1], 'A · Mix v3.wav\u3000B · Reference.wav');
  assert.equal(record[2], '片段 6.00 秒 · 起点 A 1.50 / B 0.00 · RMS 近似匹配 · 低频 · 空间 / 混响');
  assert.deepEqual(record.slice(3), ['副歌低频更稳', '关联 ID：worklog-12', '记录 ID：ref-old']);

  await page.click('#reference-workspace [data-ref-choice="a"]');
  assert.ok(await page.isDisabled(ref('save')));
  assert.equal(await text(page, ref('hint')), '工程恢复后缺少音频：请重新选择 A 与 B 两个文件后再保存记录。');
  await page.$eval(ref('form'), (form) => form.requestSubmit());
  assert.equal(await text(page, ref('save-status')), '工程恢复后缺少音频，请重新选择两个文件。');
  assert.equal((await toasts()).at(-1), '请重新选择 A/B 音频后再保存记录。');
  await page.clock.runFor(1000);
  assert.deepEqual(await sentEvents(page, 'saveState'), [], 'a restore saves nothing back');

  // Choosing the same files again: the saved start comes back with them.
  await loadPair(page);
  assert.equal(await page.inputValue(ref('start-a')), '1.5');
  assert.equal(await text(page, ref('status')), 'A / B 各取 6.00 秒，起点独立。');
  assert.equal(await text(page, ref('level-line')), '原始电平：不做响度补偿。 两段裁剪后 3.1 MB。');
});

test('decisions: the form, tags, saving into the project, hidden names and export', async () => {
  const { page, toasts } = await openReference({ hosted: true, clock: START });
  await loadPair(page);
  await page.$eval(ref('form'), (form) => form.requestSubmit());
  assert.equal(await text(page, ref('save-status')), '先选择这次的判断。');
  assert.equal((await toasts()).at(-1), '先选择一个判断，再保存对比记录。');
  await page.click('#reference-workspace [data-ref-choice="both"]');
  await page.click('#reference-workspace [data-ref-choice="both"]');
  assert.equal(await page.getAttribute('#reference-workspace [data-ref-choice="both"]', 'aria-pressed'), 'false', 'pressing the selected one clears it');
  await page.click('#reference-workspace [data-ref-choice="b"]');
  const tags = await page.$$eval('#reference-workspace [data-ref-tag]', (buttons) => buttons.map((b) => b.dataset.refTag));
  for (const tag of tags.slice(0, 9)) await page.click(`#reference-workspace [data-ref-tag="${tag}"]`);
  assert.equal((await toasts()).at(-1), '原因标签最多选择 8 个。');
  await page.click('#reference-workspace [data-ref-tag="mid"]');
  await page.click('#reference-workspace [data-ref-tag="loudness"]');
  await page.fill(ref('note'), '  军鼓更靠前\r\n低频略多  ');
  await page.fill(ref('association'), 'worklog-3');
  assert.equal(await text(page, ref('hint')), '会记录：判断、原因标签、备注、日期、文件名（名称保持隐藏，但记录里会保存文件名）。');
  await page.click(ref('save'));
  assert.equal((await toasts()).at(-1), '已保存对比记录：B 更好。');
  assert.equal(await text(page, ref('save-status')), '已保存。');
  assert.equal(await page.inputValue(ref('note')), '');
  assert.equal(await page.getAttribute('#reference-workspace [data-ref-choice="b"]', 'aria-pressed'), 'false');
  await page.clock.runFor(300);
  const saved = JSON.parse((await sentEvents(page, 'saveState')).at(-1).payload.json).reference;
  assert.equal(saved.decisions.length, 1);
  const [record] = saved.decisions;
  assert.deepEqual({ ...record, id: undefined, createdAt: undefined, label: undefined }, {
    id: undefined,
    createdAt: undefined,
    choice: 'b',
    choiceLabel: 'B 更好',
    reasonTags: ['low', 'high', 'dynamics', 'space', 'vocal', 'noise', 'balance', 'loudness'],
    note: '军鼓更靠前\n低频略多',
    associationId: 'worklog-3',
    files: { a: { name: 'Mix v3.wav', size: fs.statSync(file('mix')).size }, b: { name: 'Reference.wav', size: fs.statSync(file('reference')).size } },
    segment: { length: 8, startA: 0, startB: 0, match: true, volume: 0.8, hidden: true },
    hiddenAtDecision: true,
    label: undefined,
  });
  assert.equal(record.label, 'B 更好 · 2026-03-02 · Mix v3.wav / Reference.wav');
  assert.deepEqual(saved.files, {
    a: { name: 'Mix v3.wav', size: fs.statSync(file('mix')).size, start: 0 },
    b: { name: 'Reference.wav', size: fs.statSync(file('reference')).size, start: 0 },
  });
  // Names stay hidden on the cards but the record shows them.
  assert.equal(await text(page, ref('name-b')), '名称已隐藏 · .wav');
  assert.equal(await page.textContent('#reference-workspace .ref-record-files'), 'A · Mix v3.wav\u3000B · Reference.wav');

  await page.click('#reference-workspace [data-ref-action="export"]');
  const [exported] = await sentEvents(page, 'exportText');
  assert.equal(exported.payload.name, 'Kibbo Games - 参考对比记录.json');
  const parsed = JSON.parse(exported.payload.text);
  assert.deepEqual([parsed.kind, parsed.count, parsed.decisions[0].id], ['reference-decisions', 1, record.id]);
  assert.equal((await toasts()).at(-1), '正在导出参考对比记录。');
});

test('files refused before decoding: too large, too many channels, a long compressed file', async () => {
  const { page, toasts } = await openReference({ hosted: true, clock: START });
  // A 50 MiB file dropped on the card: checked by size alone.
  await page.evaluate(() => {
    const big = new File([new ArrayBuffer(50 * 1024 * 1024)], 'huge.wav', { type: 'audio/wav' });
    const transfer = new DataTransfer();
    transfer.items.add(big);
    document.querySelector('#reference-workspace .ref-slot[data-ref-slot="a"]').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  assert.equal(await text(page, ref('status-a')), '文件 50 MB，超过本版 40 MB 的单文件上限。');
  assert.equal(await page.getAttribute(ref('status-a'), 'data-tone'), 'error');
  assert.equal((await toasts()).at(-1), '文件 50 MB，超过本版 40 MB 的单文件上限。');

  const sixChannels = makeWav({ rate: 48000, frames: 4800, channels: Array.from({ length: 6 }, () => () => 0.1) }).bytes;
  await page.setInputFiles(ref('file-a'), writeFile('Surround.wav', sixChannels));
  await until(async () => (await text(page, ref('status-a'))).startsWith('本版'));
  assert.equal(await text(page, ref('status-a')), '本版只比较单声道或立体声音频，当前文件有 6 个声道。');

  // An MP3 whose header declares 40 minutes: refused from the header, never decoded.
  const frame = Buffer.concat([Buffer.from([0xff, 0xfb, 0x90, 0x44]), Buffer.alloc(413)]);
  const first = Buffer.from(frame);
  first.write('Xing', 36, 'latin1');
  first.writeUInt32BE(1, 40);
  first.writeUInt32BE(92000, 44);
  await page.setInputFiles(ref('file-b'), writeFile('Long.mp3', Buffer.concat([first, frame, frame])));
  await until(async () => (await text(page, ref('status-b'))).startsWith('这段'));
  assert.equal(await text(page, ref('status-b')), '这段音频约 2403 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。');
  assert.equal(await page.evaluate(() => window.__decodeLog.length), 0, 'nothing was decoded');
  assert.equal((await toasts()).at(-1), '这段音频约 2403 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。');

  // A start beyond the end refuses listening, with the engine's message on that slot.
  await choose(page, 'a', 'mix');
  await waitReady(page, 'a');
  await choose(page, 'b', 'reference');
  await waitAccepted(page);
  await setValue(page, ref('start-b'), '9.9');
  await until(async () => (await text(page, ref('status-b'))).startsWith('B 文件'));
  assert.equal(await text(page, ref('status-b')), 'B 文件从 0:09.90 起只剩 0:00.10，不足 0.25 秒。');
  assert.ok(await page.isDisabled(play('a')));
  await setValue(page, ref('start-b'), '-1');
  assert.equal((await toasts()).at(-1), '起点必须是不小于 0 的数字。');
  await setValue(page, ref('length'), '31');
  assert.equal((await toasts()).at(-1), '共同试听长度需在 0.25–30 秒之间。');
  assert.equal(await page.inputValue(ref('length')), '8');
});

// The sample duel with real audio files: import limits, judging, undo, results, downloads and the
// audition path, standalone and through the fake bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startSession } from './support/session.js';
import { sentEvents, dispatch } from './support/fake-backend.js';
import { watchToasts, until } from './support/observe.js';
import os from 'node:os';
import path from 'node:path';
import { makeWav, toneWav, spyOnAudio } from './support/audio-files.js';
import { previewGain } from '../../web/engine.js';

const START = Date.parse('2026-03-02T09:00:00Z');
let session;
let rate;

before(async () => {
  session = await startSession();
  const { page } = await session.open();
  // Files at the page's own rate decode without resampling, so samples can be compared exactly.
  rate = await page.evaluate(async () => {
    const context = new AudioContext();
    const value = context.sampleRate;
    await context.close();
    return value;
  });
});

after(async () => {
  await session.close();
});

const text = (page, selector) => page.textContent(selector);
const visible = (page, selector) => page.$eval(selector, (el) => !el.hidden);

function tones(count, { seconds = 0.1, stereo = false } = {}) {
  return Array.from({ length: count }, (_, i) => {
    const wav = toneWav({ rate, seconds: seconds + i * 0.01, frequency: 110 + 20 * i, level: 0.2 + 0.05 * (i % 10), stereo });
    return { name: `tone-${String(i + 1).padStart(2, '0')}.wav`, ...wav };
  });
}

// Files go through the disk, so even a 20 MiB file reaches the chooser quickly.
async function importFiles(page, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-samples-'));
  const paths = files.map((file) => {
    const target = path.join(dir, file.name);
    fs.writeFileSync(target, file.bytes);
    return target;
  });
  await page.setInputFiles('#sample-files', paths);
}

// The page's decoder is the reference for what the samples are (it maps 16-bit values to floats
// its own way); returns the channels as Float32Arrays.
async function decodeInPage(page, bytes) {
  const channels = await page.evaluate(async ([base64, sampleRate]) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const context = new OfflineAudioContext(1, 1, sampleRate);
    const buffer = await context.decodeAudioData(data.buffer);
    return Array.from({ length: buffer.numberOfChannels }, (_, c) => Array.from(buffer.getChannelData(c)));
  }, [Buffer.from(bytes).toString('base64'), rate]);
  return channels.map((channel) => Float32Array.from(channel));
}

async function openDuel(options = {}) {
  const opened = await session.open({ hash: 'duel', before: spyOnAudio, ...options });
  const toasts = await watchToasts(opened.page);
  return { ...opened, toasts };
}

async function waitForStatus(page, pattern) {
  await until(async () => pattern.test(await text(page, '#import-status')));
}

test('import keeps usable files and counts the rest as skipped', async () => {
  const { page, toasts, errors } = await openDuel();
  const good = tones(4);
  const corrupt = { name: 'broken.wav', bytes: Buffer.from('RIFF this is not really audio at all, just text') };
  const tooLong = { name: 'long.wav', ...makeWav({ rate: 8000, frames: 31 * 8000, channels: [(i) => Math.sin(i / 9) * 0.3] }) };
  const tooShort = { name: 'tick.wav', ...makeWav({ rate, frames: Math.floor(rate * 0.004), channels: [() => 0.5] }) };
  const tooBig = { name: 'huge.wav', bytes: Buffer.alloc(20 * 1024 * 1024 + 1) };
  await importFiles(page, [good[0], corrupt, good[1], tooLong, good[2], tooShort, tooBig, good[3]]);
  await waitForStatus(page, /已载入/);
  assert.equal(await text(page, '#import-status'), '已载入 4 个采样。文件只在本机处理。');
  assert.ok((await toasts()).includes('已导入 4 个，跳过 4 个不支持或过长的文件。'));
  assert.equal(await page.evaluate(() => window.__decodes), 7, 'the oversized file is refused before decoding');
  assert.equal(await visible(page, '#duel-arena'), true);
  assert.equal(await visible(page, '#drop-zone'), false);
  assert.equal(await visible(page, '#duel-results'), false);
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 02');
  assert.equal(await page.inputValue('#sample-files'), '', 'the chooser is cleared for the same files again');
  // Both contenders are drawn in their colours.
  const drawn = await page.evaluate(() => ['#wave-a', '#wave-b'].map((id) => {
    const canvas = document.querySelector(id);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0;
    let sample = null;
    for (let i = 3; i < pixels.length; i += 4) {
      if (pixels[i] === 255) {
        painted += 1;
        sample = sample || [pixels[i - 3], pixels[i - 2], pixels[i - 1]];
      }
    }
    return { painted, sample };
  }));
  assert.ok(drawn[0].painted > 100 && drawn[1].painted > 100);
  assert.deepEqual(drawn[0].sample, [0x90, 0xa3, 0x6f]);
  assert.deepEqual(drawn[1].sample, [0xb0, 0x95, 0x76]);
  assert.deepEqual(errors, []);
});

test('the drop zone opens the chooser and imports dropped files', async () => {
  const { page } = await openDuel();
  for (const open of [() => page.click('#drop-zone .drop-title'), () => page.click('#import-samples'), async () => {
    await page.focus('#drop-zone');
    await page.keyboard.press('Enter');
  }]) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), open()]);
    assert.equal(chooser.isMultiple(), true);
  }
  assert.equal(await page.getAttribute('#sample-files', 'accept'), 'audio/*,.wav,.mp3,.ogg,.flac,.aiff,.aif');

  const files = tones(3).map((file) => [file.name, file.bytes.toString('base64')]);
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: 'audio/wav' }));
    }
    window.__transfer = transfer;
    const zone = document.querySelector('#drop-zone');
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
  assert.equal(await page.$eval('#drop-zone', (el) => el.classList.contains('dragover')), true);
  const prevented = await page.evaluate(() => !document.querySelector('#drop-zone')
    .dispatchEvent(new DragEvent('drop', { dataTransfer: window.__transfer, bubbles: true, cancelable: true })));
  assert.equal(prevented, true, 'the browser does not open the dropped file');
  assert.equal(await page.$eval('#drop-zone', (el) => el.classList.contains('dragover')), false);
  await waitForStatus(page, /已载入 3/);
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 01');
});

test('too few files, or too few usable ones, keep the previous duel', async () => {
  const { page, toasts } = await openDuel();
  await importFiles(page, tones(1));
  assert.equal((await toasts()).at(-1), '请一次选择至少 2 个采样文件。');
  assert.equal(await visible(page, '#drop-zone'), true);

  await importFiles(page, tones(3));
  await waitForStatus(page, /已载入 3/);
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 01');
  await page.click('[data-pick="0"]');
  assert.equal(await visible(page, '#duel-results'), true);

  const bad = [{ name: 'a.wav', bytes: Buffer.from('nope') }, { name: 'b.wav', bytes: Buffer.from('also nope') }, tones(1)[0]];
  await importFiles(page, bad);
  await waitForStatus(page, /有效采样不足/);
  assert.equal(await text(page, '#import-status'), '有效采样不足，请重新导入。');
  assert.equal((await toasts()).at(-1), '至少需要 2 个可读取的短采样（每个 ≤30 秒、20 MB）。');
  assert.equal(await visible(page, '#duel-results'), true, 'the finished duel is still there');
  assert.equal(await page.$$eval('#winner-list .winner-row', (rows) => rows.length), 2);
});

test('judging to the results, undo from the results and in the arena', async () => {
  const { page } = await openDuel();
  await importFiles(page, tones(5));
  await waitForStatus(page, /已载入 5/);
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 02');
  assert.equal(await page.$eval('#undo-duel', (el) => el.disabled), true);
  await page.click('[data-pick="1"]');
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 02 / 02');
  assert.equal(await page.$eval('#undo-duel', (el) => el.disabled), false);
  await page.click('#keep-both');
  assert.equal(await visible(page, '#duel-results'), true);
  assert.equal(await visible(page, '#duel-arena'), false);
  assert.equal(await text(page, '#duel-results .eyebrow'), 'THE WINNERS, CHOSEN BY YOU.');
  assert.equal(await text(page, '.results-title'), '这次，耳朵选中了它们。');
  // One from the first pair, both of the second, and the odd sample out that was never paired.
  const winners = await page.$$eval('#winner-list .winner-name', (els) => els.map((el) => el.textContent));
  assert.equal(winners.length, 4);
  assert.equal(new Set(winners).size, 4);
  assert.deepEqual(await page.$$eval('#winner-list .winner-row button', (els) => els.map((el) => el.textContent)), ['▶', '加入候选箱', '下载 ↗', '▶', '加入候选箱', '下载 ↗', '▶', '加入候选箱', '下载 ↗', '▶', '加入候选箱', '下载 ↗']);
  assert.equal(await page.getAttribute('#winner-list .winner-play', 'aria-label'), `试听 ${winners[0]}`);

  await page.click('#winner-undo button');
  assert.equal(await visible(page, '#duel-arena'), true);
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 02 / 02');
  await page.click('#undo-duel');
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 02');
  assert.equal(await page.$eval('#undo-duel', (el) => el.disabled), true);

  await page.click('#reject-both');
  await page.click('#reject-both');
  assert.equal(await page.$$eval('#winner-list .winner-row', (rows) => rows.length), 1, 'only the unpaired sample is left');

  await page.click('#duel-again');
  assert.equal(await visible(page, '#drop-zone'), true);
  assert.equal(await text(page, '#import-status'), '文件只在本机处理，不会上传。');
});

test('rejecting every pair ends with no winners', async () => {
  const { page } = await openDuel();
  await importFiles(page, tones(4));
  await waitForStatus(page, /已载入 4/);
  await page.click('#reject-both');
  await page.click('#reject-both');
  assert.equal(await text(page, '#winner-list'), '这次没有合适的声音，换一组试试。');
  assert.equal(await page.$$eval('#winner-undo button', (els) => els.map((el) => el.textContent).join()), '撤销上一轮 ↶');
});

test('a downloaded winner is byte-identical to the imported file', async () => {
  const { page } = await openDuel();
  const files = tones(2, { stereo: true });
  await importFiles(page, files);
  await waitForStatus(page, /已载入 2/);
  await page.click('#keep-both');
  const rows = await page.$$eval('#winner-list .winner-name', (els) => els.map((el) => el.textContent));
  for (const [index, name] of rows.entries()) {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.click(`#winner-list .winner-row:nth-child(${index + 1}) .winner-download`),
    ]);
    assert.equal(download.suggestedFilename(), name);
    const original = files.find((file) => file.name === name).bytes;
    assert.ok(fs.readFileSync(await download.path()).equals(original), name);
  }
});

test('importing 70 files decodes only the first 64', async () => {
  const { page } = await openDuel();
  await importFiles(page, tones(70, { seconds: 0.02 }));
  await waitForStatus(page, /已载入/);
  assert.equal(await page.evaluate(() => window.__decodes), 64);
  assert.equal(await text(page, '#import-status'), '已载入 64 个采样。文件只在本机处理。');
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 32');
});

test('the demo kicks come with their WAV files', async () => {
  const { page, toasts } = await openDuel();
  await page.click('#demo-samples');
  assert.equal((await toasts()).at(-1), '已载入 4 个本机合成的示例 Kick。');
  assert.equal(await text(page, '#duel-round-label'), 'ROUND 01 / 02');
  await page.click('#keep-both');
  await page.click('#keep-both');
  const names = await page.$$eval('#winner-list .winner-name', (els) => els.map((el) => el.textContent).sort());
  assert.deepEqual(names, ['Deep Room Kick.wav', 'Short Tape Kick.wav', 'Soft Analog Kick.wav', 'Warm Felt Kick.wav']);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#winner-list .winner-row .winner-download')]);
  const bytes = fs.readFileSync(await download.path());
  const frames = Math.floor(0.65 * rate);
  assert.equal(bytes.length, 44 + 2 * frames);
  assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
  assert.equal(bytes.readUInt32LE(4), 36 + 2 * frames);
  assert.equal(bytes.toString('ascii', 8, 16), 'WAVEfmt ');
  assert.deepEqual([bytes.readUInt32LE(16), bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24), bytes.readUInt32LE(28), bytes.readUInt16LE(32), bytes.readUInt16LE(34)],
    [16, 1, 1, rate, rate * 2, 2, 16]);
  assert.equal(bytes.toString('ascii', 36, 40), 'data');
  assert.equal(bytes.readUInt32LE(40), 2 * frames);
  let peak = 0;
  for (let i = 44; i < bytes.length; i += 2) peak = Math.max(peak, Math.abs(bytes.readInt16LE(i)));
  assert.ok(peak > 10000 && peak <= 32767, `a kick, not silence (peak ${peak})`);
});

test('standalone auditions switch slots, loop on every quarter note and stop', async () => {
  const { page } = await openDuel({ clock: START });
  await importFiles(page, tones(2));
  await waitForStatus(page, /已载入 2/);
  const labels = () => page.$$eval('[data-slot]', (els) => els.map((el) => el.textContent));
  assert.deepEqual(await labels(), ['试听 A', '试听 B']);
  await page.click('[data-slot="0"]');
  assert.deepEqual(await labels(), ['停止 A ■', '试听 B']);
  assert.equal(await page.evaluate(() => window.__starts), 1);
  await page.clock.runFor(1000);
  assert.equal(await page.evaluate(() => window.__starts), 3, 'retriggered every 500 ms at 120 BPM');
  await page.click('[data-slot="1"]');
  assert.deepEqual(await labels(), ['试听 A', '停止 B ■']);
  await page.click('[data-slot="1"]');
  assert.deepEqual(await labels(), ['试听 A', '试听 B']);
  const afterStop = await page.evaluate(() => window.__starts);
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => window.__starts), afterStop, 'a stopped loop stays stopped');

  await page.uncheck('#loop-audition');
  await page.click('[data-slot="0"]');
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => window.__starts), afterStop + 1, 'without the loop it plays once');
  await page.click('#stop-audition');
  assert.deepEqual(await labels(), ['试听 A', '试听 B']);
});

function decodeFloat32(base64) {
  const bytes = Buffer.from(base64, 'base64');
  const values = new Float32Array(bytes.length / 4);
  for (let i = 0; i < values.length; i += 1) values[i] = bytes.readFloatLE(i * 4);
  return values;
}

function assertPreview(event, file, { gain, loop, bpm }) {
  const { payload } = event;
  const channels = Math.min(2, file.decoded.length);
  const frames = file.decoded[0].length;
  assert.equal(payload.frames, frames);
  assert.equal(payload.channels, channels);
  assert.equal(payload.sampleRate, rate);
  assert.equal(payload.loop, loop);
  assert.equal(payload.bpm, bpm);
  const values = decodeFloat32(payload.data);
  assert.equal(values.length, frames * channels);
  for (let i = 0; i < frames; i += 1) {
    for (let c = 0; c < channels; c += 1) {
      const expected = Math.fround(file.decoded[c][i] * gain);
      const actual = values[i * channels + c];
      if (Math.abs(actual - expected) > 1e-6) assert.fail(`frame ${i} channel ${c}: ${actual} != ${expected}`);
    }
  }
}

test('hosted auditions send the clip as float32 PCM scaled by the audition gain', async () => {
  const { page } = await openDuel({ hosted: true });
  const stereo = tones(1, { stereo: true, seconds: 0.15 })[0];
  const threeChannel = {
    name: 'surround.wav',
    ...makeWav({ rate, frames: Math.floor(rate * 0.12), channels: [(i) => Math.sin(i / 7) * 0.3, (i) => Math.cos(i / 5) * 0.6, () => 0.9] }),
  };
  const files = [stereo, threeChannel];
  await importFiles(page, files);
  await waitForStatus(page, /已载入 2/);
  await dispatch(page, 'hostState', { bpm: 132, playing: true, connected: true });

  const before = (await sentEvents(page)).length;
  await page.click('[data-slot="0"]');
  const emitted = (await sentEvents(page)).slice(before);
  assert.deepEqual(emitted.map((event) => event.name), ['stopPreview', 'previewSample']);
  for (const file of files) file.decoded = await decodeInPage(page, file.bytes);
  const fileOf = (event) => files.find((file) => file.decoded[0].length === event.payload.frames);
  const first = fileOf(emitted[1]);
  assert.ok(first, 'the preview is one of the imported clips');
  assertPreview(emitted[1], first, { gain: previewGain(first.decoded, true), loop: true, bpm: 132 });

  // Changing the match switch restarts the playing slot at the unmatched level.
  await page.uncheck('#match-gain');
  const restarted = (await sentEvents(page, 'previewSample')).at(-1);
  assertPreview(restarted, first, { gain: 0.65, loop: true, bpm: 132 });

  const beforeStop = (await sentEvents(page)).length;
  await page.click('#stop-audition');
  assert.deepEqual((await sentEvents(page)).slice(beforeStop).map((event) => [event.name, event.payload]), [['stopPreview', {}]]);
  assert.deepEqual(await page.$$eval('[data-slot]', (els) => els.map((el) => el.textContent)), ['试听 A', '试听 B']);

  await page.check('#match-gain');
  await dispatch(page, 'hostState', { bpm: 0, playing: false, connected: true });
  await page.click('[data-slot="1"]');
  const second = (await sentEvents(page, 'previewSample')).at(-1);
  const secondFile = fileOf(second);
  assert.notEqual(secondFile, first);
  assertPreview(second, secondFile, { gain: previewGain(secondFile.decoded, true), loop: true, bpm: 120 });

  await page.click('#keep-both');
  await page.click('#winner-list .winner-row:nth-child(1) .winner-play');
  const once = (await sentEvents(page, 'previewSample')).at(-1);
  assert.equal(once.payload.loop, false);
});

test('hosted downloads send the original bytes as exportSample', async () => {
  const { page } = await openDuel({ hosted: true });
  const files = tones(2);
  await importFiles(page, files);
  await waitForStatus(page, /已载入 2/);
  await page.click('#keep-both');
  const name = await text(page, '#winner-list .winner-row:nth-child(2) .winner-name');
  await page.click('#winner-list .winner-row:nth-child(2) .winner-download');
  await until(async () => (await sentEvents(page, 'exportSample')).length === 1);
  const [event] = await sentEvents(page, 'exportSample');
  assert.equal(event.payload.name, name);
  assert.ok(Buffer.from(event.payload.data, 'base64').equals(files.find((file) => file.name === name).bytes));
});

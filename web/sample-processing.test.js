import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sampleKernel, normalizeProcessing, normalizeGranular, SAMPLE_PRESETS, nextGrainSeed,
  createSampleRenderer, sampleWorkerSource,
} from './sample-processing.js';
import { fixtureChannels, checksum, GOLDEN, nodeWorker } from '../tests/page/support/sample-fixtures.js';

const RATE = 48000;
const fixture = fixtureChannels();

function render(overrides = {}) {
  return sampleKernel({ channels: fixture, rate: RATE, edit: {}, processing: {}, granular: {}, ...overrides });
}

function constant(frames, value, count = 1) {
  return Array.from({ length: count }, () => new Float32Array(frames).fill(value));
}

test('pinned checksums: one refactor that moves one sample fails here', () => {
  for (const golden of GOLDEN) {
    const out = render({ edit: golden.edit, processing: golden.processing, granular: golden.granular });
    assert.equal(out.frames, golden.frames, golden.name);
    assert.equal(checksum(out.channels), golden.checksum, golden.name);
  }
});

test('normalisers fill every key, clamp numbers and read booleans strictly', () => {
  assert.deepEqual(normalizeProcessing(), {
    mode: 'source', gainDb: 0, pitch: 0, reverse: false, normalize: false, highpass: 0, lowpass: 0, drive: 0, width: 1,
  });
  assert.deepEqual(normalizeGranular(), {
    size: 100, density: 20, position: 0.5, spray: 0.2, pitch: 0, jitter: 3, spread: 0.5, freeze: true, seed: 1741,
  });
  const cases = [
    [normalizeProcessing({ mode: 'magic' }).mode, 'source'],
    [normalizeProcessing({ mode: 'granular' }).mode, 'granular'],
    [normalizeProcessing({ reverse: 'true', normalize: 1 }).reverse, false],
    [normalizeProcessing({ normalize: 1 }).normalize, false],
    [normalizeProcessing({ gainDb: 40 }).gainDb, 18],
    [normalizeProcessing({ pitch: -99 }).pitch, -24],
    [normalizeProcessing({ lowpass: '500' }).lowpass, 0],
    [normalizeProcessing({ width: NaN }).width, 1],
    [normalizeProcessing({ highpass: Infinity }).highpass, 0],
    [normalizeProcessing(null).mode, 'source'],
    [normalizeGranular({ freeze: 0 }).freeze, true],
    [normalizeGranular({ freeze: false }).freeze, false],
    [normalizeGranular({ size: 1 }).size, 10],
    [normalizeGranular({ density: 100 }).density, 60],
    [normalizeGranular({ seed: 1741.5 }).seed, 1742],
    [normalizeGranular({ seed: 1741.4 }).seed, 1741],
    [normalizeGranular({ seed: 0 }).seed, 1],
    [normalizeGranular({ seed: -5 }).seed, 1],
    [normalizeGranular({ seed: 2 ** 40 }).seed, 2147483647],
    [normalizeGranular('junk').seed, 1741],
  ];
  cases.forEach(([actual, expected], index) => assert.equal(actual, expected, `case ${index}`));
});

test('the kernel reads the seed by the normaliser\'s rule: 1741.6 renders as 1742', () => {
  const grains = (seed) => checksum(render({ processing: { mode: 'granular' }, granular: { seed, freeze: false } }).channels);
  assert.equal(grains(1741.6), grains(1742));
  assert.notEqual(grains(1741.6), grains(1741));
});

test('presets go through the normalisers: unlisted keys take their defaults', () => {
  assert.deepEqual(SAMPLE_PRESETS.map((p) => [p.id, p.name]), [
    ['clean', '柔和清理'], ['tape', '暖色倒放'], ['cloud', '雾面颗粒云'], ['shards', '碎片节奏'], ['crystal', '冰晶长音'],
  ]);
  const tape = SAMPLE_PRESETS[1];
  assert.deepEqual(tape.processing, {
    mode: 'process', gainDb: 0, pitch: -5, reverse: true, normalize: true, highpass: 0, lowpass: 8500, drive: 0.12, width: 1,
  });
  assert.deepEqual(tape.granular, normalizeGranular());
  const shards = SAMPLE_PRESETS[3];
  assert.equal(shards.granular.freeze, false);
  assert.equal(shards.granular.seed, 1741);
  assert.equal(shards.granular.position, 0.5);
  assert.ok(Object.isFrozen(shards.processing));
});

test('the grain seed steps by 7919 modulo 2^31 − 1 and never lands on 0', () => {
  assert.equal(nextGrainSeed(1741), 9660);
  assert.equal(nextGrainSeed(2147476000), 272);
  assert.equal(nextGrainSeed(2147483647 - 7919), 1);
});

test('source mode is the plain selection, apart from the 3 ms fades and the clamp', () => {
  const channels = [Float32Array.from({ length: 4800 }, (_, i) => (i === 2000 ? 1.5 : Math.sin(i / 9) * 0.5))];
  const out = sampleKernel({
    channels,
    rate: RATE,
    edit: {},
    processing: { mode: 'source', pitch: 12, gainDb: 12, reverse: true, highpass: 900, drive: 1, normalize: true },
    granular: {},
  });
  const fade = Math.round(0.003 * RATE);
  assert.equal(out.frames, 4800);
  for (let i = fade; i < 4800 - fade; i += 1) {
    assert.equal(out.channels[0][i], Math.min(1, channels[0][i]), `frame ${i}`);
  }
  assert.equal(out.channels[0][0], 0);
  assert.equal(out.peak, 1.5);
  assert.equal(out.clipped, 1);
});

test('process pitch is varispeed: +12 halves the length and reads every second frame, −12 doubles it', () => {
  const channels = [Float32Array.from({ length: 4801 }, (_, i) => Math.sin(i / 40) * 0.5)];
  const edit = { fadeIn: 0, fadeOut: 0 };
  const up = sampleKernel({ channels, rate: RATE, edit, processing: { mode: 'process', pitch: 12 } });
  assert.equal(up.frames, Math.round(4801 / 2));
  for (let i = 0; i < up.frames; i += 1) assert.equal(up.channels[0][i], channels[0][2 * i]);
  const down = sampleKernel({ channels, rate: RATE, edit, processing: { mode: 'process', pitch: -12 } });
  assert.equal(down.frames, 4801 * 2);
  assert.equal(down.channels[0][10], channels[0][5]);
  assert.equal(down.channels[0][11], Math.fround((channels[0][5] + channels[0][6]) / 2));
});

test('reverse plays the selection backwards in process mode', () => {
  const channels = [Float32Array.from({ length: 1000 }, (_, i) => i / 1000)];
  const out = sampleKernel({ channels, rate: 8000, edit: { fadeIn: 0, fadeOut: 0 }, processing: { mode: 'process', reverse: true } });
  assert.equal(out.channels[0][0], channels[0][999]);
  assert.equal(out.channels[0][999], channels[0][0]);
});

test('the same recipe renders the same samples; only the seed changes the grains', () => {
  for (const mode of ['source', 'process', 'granular']) {
    const recipe = { processing: { mode, pitch: 3, lowpass: 5000 }, granular: { freeze: false, seed: 7 } };
    assert.equal(checksum(render(recipe).channels), checksum(render(recipe).channels), mode);
  }
  const seeded = (seed) => checksum(render({ processing: { mode: 'granular' }, granular: { seed } }).channels);
  assert.notEqual(seeded(7), seeded(8));
});

test('granular output is stereo only when spread is above 0', () => {
  const mono = [fixture[0]];
  const cases = [[0, 1], [0.5, 2]];
  for (const [spread, channels] of cases) {
    const out = sampleKernel({ channels: mono, rate: RATE, processing: { mode: 'granular' }, granular: { spread } });
    assert.equal(out.channels.length, channels, `spread ${spread}`);
  }
  const stereoIn = render({ processing: { mode: 'granular' }, granular: { spread: 0 } });
  assert.equal(stereoIn.channels.length, 2);
});

test('grains of a steady input add up to that input where the windows overlap fully', () => {
  const out = sampleKernel({
    channels: constant(24000, 0.5),
    rate: RATE,
    edit: { fadeIn: 0, fadeOut: 0 },
    processing: { mode: 'granular' },
    granular: { spread: 0, jitter: 0, spray: 0, size: 100, density: 40 },
  });
  for (const i of [6000, 12000, 18000]) assert.ok(Math.abs(out.channels[0][i] - 0.5) < 1e-6, `frame ${i}`);
});

test('effects: filters, drive, width, gain and normalising', () => {
  const dc = constant(9600, 0.5);
  const tail = (out) => out.channels[0][9000];
  const fx = (processing, channels = dc) => sampleKernel({ channels, rate: RATE, edit: { fadeIn: 0, fadeOut: 0 }, processing: { mode: 'process', ...processing } });
  assert.ok(Math.abs(tail(fx({ highpass: 200 }))) < 1e-4, 'a high-pass removes a steady level');
  assert.ok(Math.abs(tail(fx({ lowpass: 2000 })) - 0.5) < 1e-4, 'a low-pass keeps it');
  const nyquist = [Float32Array.from({ length: 9600 }, (_, i) => (i % 2 ? 0.5 : -0.5))];
  assert.ok(Math.abs(tail(fx({ lowpass: 1000 }, nyquist))) < 1e-3, 'a low-pass removes the highest tone');
  assert.equal(fx({ drive: 0.5 }, constant(10, 1)).channels[0][5], 1, 'drive keeps full scale at full scale');
  assert.equal(fx({ drive: 1 }).channels[0][5], Math.fround(Math.tanh(6.5) / Math.tanh(13)));
  const wide = fx({ width: 0 }, [new Float32Array(10).fill(0.8), new Float32Array(10).fill(0.2)]);
  assert.deepEqual([wide.channels[0][3], wide.channels[1][3]], [0.5, 0.5]);
  assert.equal(fx({ gainDb: 6 }).channels[0][100], Math.fround(0.5 * 10 ** (6 / 20)));
  const normalised = fx({ normalize: true, gainDb: -12 });
  assert.equal(normalised.peak, Math.fround(0.891250938));
  const silent = fx({ normalize: true }, constant(100, 0));
  assert.equal(silent.peak, 0);
  assert.ok(silent.channels[0].every((v) => v === 0), 'normalising silence leaves silence');
});

test('over full scale: peak before the clamp, clipped count, samples clamped', () => {
  const out = sampleKernel({ channels: constant(100, 0.9, 2), rate: 8000, edit: { fadeIn: 0, fadeOut: 0 }, processing: { mode: 'process', gainDb: 6 } });
  assert.ok(out.peak > 1.7);
  assert.equal(out.clipped, 200);
  assert.ok(out.channels.every((c) => c.every((v) => v === 1)));
});

test('selections and fades: a one-frame selection with 1 s fades is one silent frame', () => {
  const one = render({ edit: { start: 0.1, end: 0.1, fadeIn: 1, fadeOut: 1 } });
  assert.equal(one.frames, 1);
  assert.ok(one.channels.every((c) => c[0] === 0), 'silent');
  const tail = render({ edit: { start: 99, end: 100 } });
  assert.equal(tail.frames, 1, 'a start past the end takes the last frame');
  const text = render({ edit: { start: '0.1' } });
  assert.equal(text.frames, fixture[0].length, 'a start that is not a number is the default');
  const fades = render({ edit: { fadeIn: 0.01, fadeOut: 0, start: 0, end: 0.1 } });
  const ramp = Math.round(0.01 * RATE);
  assert.equal(fades.channels[0][ramp / 2], Math.fround(fixture[0][ramp / 2] * 0.5));
  assert.equal(fades.channels[0][4799], fixture[0][4799], 'no fade-out');
});

test('bad input and an oversized result are refused with the user\'s message', () => {
  const invalid = [
    { channels: [], rate: RATE },
    { channels: [new Float32Array(0)], rate: RATE },
    { channels: [new Float32Array(4), new Float32Array(4), new Float32Array(4)], rate: RATE },
    { channels: [new Float32Array(4), new Float32Array(3)], rate: RATE },
    { channels: [new Float32Array(4)], rate: 7999 },
    { channels: [new Float32Array(4)], rate: 192001 },
    { channels: [new Float32Array(4)], rate: NaN },
    { channels: 'pcm', rate: RATE },
    null,
  ];
  for (const input of invalid) assert.throws(() => sampleKernel(input), { message: '音频数据无效。' });
  const long = [new Float32Array(3200000), new Float32Array(3200000)];
  assert.throws(() => sampleKernel({ channels: long, rate: RATE, processing: { mode: 'process', pitch: -24 } }),
    { message: '处理后的音频超出内存预算，请缩短片段或减少降调。' });
});

test('a non-finite input sample reads as 0', () => {
  const channels = [Float32Array.from([0.5, NaN, Infinity, 0.25])];
  const out = sampleKernel({ channels, rate: 8000, edit: { fadeIn: 0, fadeOut: 0 } });
  assert.deepEqual(Array.from(out.channels[0]), [0.5, 0, 0, 0.25]);
});

function nodeRenderer() {
  const workers = [];
  const renderer = createSampleRenderer({
    createWorker() {
      const worker = nodeWorker(sampleWorkerSource());
      workers.push(worker);
      return worker;
    },
  });
  return { renderer, workers };
}

test('the worker, built from the kernel\'s source, renders the pinned bytes and is ended after each render', async () => {
  const { renderer, workers } = nodeRenderer();
  const channels = fixtureChannels();
  for (const golden of GOLDEN) {
    const out = await renderer.render({ channels, rate: RATE, edit: golden.edit, processing: golden.processing, granular: golden.granular });
    assert.equal(checksum(out.channels), golden.checksum, golden.name);
    assert.ok(out.channels[0] instanceof Float32Array);
  }
  assert.equal(workers.length, GOLDEN.length);
  assert.ok(workers.every((w) => w.terminated));
  assert.equal(checksum(channels), checksum(fixture), 'the caller\'s channels stay whole');
});

test('a new render cancels the one in flight; cancel rejects with render-cancelled', async () => {
  const { renderer, workers } = nodeRenderer();
  const input = { channels: fixture, rate: RATE, processing: { mode: 'granular' } };
  const first = renderer.render(input);
  const second = renderer.render(input);
  await assert.rejects(first, { message: 'render-cancelled' });
  assert.ok(workers[0].terminated);
  assert.equal((await second).frames, fixture[0].length);
  const third = renderer.render(input);
  renderer.cancel();
  await assert.rejects(third, { message: 'render-cancelled' });
  renderer.cancel();
});

test('renderer failures: the kernel\'s message, a broken worker, no workers at all', async () => {
  const { renderer } = nodeRenderer();
  await assert.rejects(renderer.render({ channels: [new Float32Array(4)], rate: 100 }), { message: '音频数据无效。' });

  const broken = createSampleRenderer({ createWorker: () => nodeWorker('throw new Error("boom");') });
  await assert.rejects(broken.render({ channels: fixture, rate: RATE }), { message: '音频处理失败，请重新尝试。' });

  const none = createSampleRenderer();
  await assert.rejects(none.render({ channels: fixture, rate: RATE }), { message: '音频处理需要支持 Worker 的 WebView2。' });
});

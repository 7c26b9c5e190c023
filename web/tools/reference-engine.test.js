import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LIMITS, formatSeconds, formatDb, formatBytes, clampNumber, describeDecodedAudio, checkAudioFile,
  checkCacheBudget, estimateSegmentBytes, planTrim, trimSegment, resolveComparePlan, analyzeSegment,
  computeMatchGains, applyGain, filterReferenceBand, preparePlaybackSegments, computeWaveform,
  wrapPosition, clampPosition,
} from './reference-engine.js';

const MIB = 1024 * 1024;

/** A canonical segment from plain arrays (one per channel). */
function segment(channels, sampleRate = 48000, extra = {}) {
  const data = channels.map((values) => Float32Array.from(values));
  return { channels: data, frames: data[0] ? data[0].length : 0, sampleRate, ...extra };
}

/** A square wave of ±level: peak and RMS are both `level`. */
function square(level, frames = 1000) {
  return Array.from({ length: frames }, (_, i) => (i % 2 ? -level : level));
}

function sine(frequency, rate, seconds, level = 0.5) {
  return Array.from({ length: Math.round(rate * seconds) }, (_, i) => level * Math.sin((2 * Math.PI * frequency * i) / rate));
}

/** Looks like a decoded audio buffer, with channel data. */
function audioBuffer(channels, sampleRate) {
  const data = channels.map((values) => Float32Array.from(values));
  return {
    numberOfChannels: data.length,
    length: data[0].length,
    sampleRate,
    getChannelData: (c) => data[c],
  };
}

const rms = (values, from = 0) => {
  let sum = 0;
  for (let i = from; i < values.length; i += 1) sum += values[i] * values[i];
  return Math.sqrt(sum / (values.length - from));
};

test('formats: seconds, dB, bytes and number clamping', () => {
  const seconds = [
    [65.5, '1:05.50'], [59.999, '1:00.00'], [119.996, '2:00.00'], [0, '0:00.00'], [12.344, '0:12.34'],
    [3600, '60:00.00'], ['7.5', '0:07.50'], [-1, '0:00.00'], [undefined, '0:00.00'], [null, '0:00.00'],
    [Number.NaN, '0:00.00'], [Infinity, '0:00.00'],
  ];
  for (const [value, text] of seconds) assert.equal(formatSeconds(value), text, String(value));
  const db = [
    [0.06, '+0.1 dB'], [-3.24, '-3.2 dB'], [20, '+20.0 dB'], [0, '0.0 dB'], [-0.04, '0.0 dB'],
    [undefined, '0.0 dB'], [null, '0.0 dB'], [-Infinity, '0.0 dB'],
  ];
  for (const [value, text] of db) assert.equal(formatDb(value), text, String(value));
  const bytes = [
    [50 * MIB, '50 MB'], [40 * MIB, '40 MB'], [10 * MIB, '10 MB'], [5 * MIB, '5.0 MB'], [1.55 * MIB, '1.6 MB'],
    [0, '0 MB'], [-4, '0 MB'], ['x', '0 MB'], [undefined, '0 MB'],
  ];
  for (const [value, text] of bytes) assert.equal(formatBytes(value), text, String(value));
  const clamps = [
    [5, 5], ['5', 5], [' 2.5 ', 2.5], [-3, 0], [12, 10], ['', 7], [' ', 7], ['abc', 7], [Number.NaN, 7],
    [Infinity, 7], [null, 7], [true, 7], [[3], 7],
  ];
  for (const [value, expected] of clamps) assert.equal(clampNumber(value, 0, 10, 7), expected, String(value));
});

test('reading sources: every refusal in its order, then the description', () => {
  const cases = [
    [null, 'unsupported-audio', '没有可用的音频数据。'],
    [42, 'unsupported-audio', '没有可用的音频数据。'],
    [{}, 'unsupported-audio', '无法识别的音频数据格式。'],
    [{ numberOfChannels: 1, length: 0, sampleRate: 48000 }, 'empty-audio', '这段音频没有可读取的采样。'],
    [{ channels: [], frames: 10, sampleRate: 48000 }, 'empty-audio', '这段音频没有声道数据。'],
    [segment([[]]), 'empty-audio', '这段音频没有可读取的采样。'],
    [{ numberOfChannels: 0, length: 10, sampleRate: 48000 }, 'too-many-channels', '声道数量无效。'],
    [segment([[0], [0], [0]]), 'too-many-channels', '本版只比较单声道或立体声音频，当前文件有 3 个声道。'],
    [segment([[0]], 7999), 'invalid-sample-rate', '采样率需在 8000–192000 Hz 之间。'],
    [segment([[0]], 192001), 'invalid-sample-rate', '采样率需在 8000–192000 Hz 之间。'],
    [{ channels: [new Float32Array(4)], frames: 4 }, 'invalid-sample-rate', '采样率需在 8000–192000 Hz 之间。'],
    [{ numberOfChannels: 2, length: 300 * 8000 + 1, sampleRate: 8000 }, 'source-too-long',
      '这段音频约 300 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。'],
    [{ numberOfChannels: 2, length: 2400 * 44100, sampleRate: 44100 }, 'source-too-long',
      '这段音频约 2400 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。'],
  ];
  for (const [audio, code, message] of cases) {
    const result = describeDecodedAudio(audio);
    assert.equal(result.ok, false, message);
    assert.equal(result.code, code, message);
    assert.equal(result.message, message);
  }

  assert.deepEqual(describeDecodedAudio({ numberOfChannels: 2, length: 544194, sampleRate: 44100 }), {
    ok: true, frames: 544194, sampleRate: 44100, channelCount: 2, duration: 12.34, estimatedBytes: 544194 * 8,
  });
  assert.equal(describeDecodedAudio({ numberOfChannels: 1, length: 300 * 48000, sampleRate: 48000 }).ok, true);
  // The usable frames of a segment are the shortest channel and the declared count.
  const uneven = { channels: [new Float32Array(100), new Float32Array(80)], frames: 90, sampleRate: 8000 };
  assert.equal(describeDecodedAudio(uneven).frames, 80);
  assert.equal(describeDecodedAudio({ ...uneven, frames: 50 }).frames, 50);
  // The engine's own description passes again, so plans can work from descriptions alone.
  assert.equal(describeDecodedAudio({ frames: 48000, sampleRate: 48000, channelCount: 2 }).duration, 1);
});

test('file check: names, sizes and the 40 MB limit', () => {
  const cases = [
    [null, 'missing-file', '还没有选择这个位置的文件。'],
    [{ name: '   ', size: 10 }, 'missing-file', '还没有选择这个位置的文件。'],
    [{ name: 'a.wav' }, 'missing-file', '缺少文件大小信息，请重新选择文件。'],
    [{ name: 'a.wav', size: 'big' }, 'missing-file', '缺少文件大小信息，请重新选择文件。'],
    [{ name: 'a.wav', size: 0 }, 'empty-file', '文件是空的，请重新选择。'],
    [{ name: 'a.wav', size: 50 * MIB }, 'file-too-large', '文件 50 MB，超过本版 40 MB 的单文件上限。'],
    [{ name: 'a.wav', size: 40 * MIB + 1 }, 'file-too-large', '文件 40 MB，超过本版 40 MB 的单文件上限。'],
  ];
  for (const [file, code, message] of cases) {
    assert.deepEqual(checkAudioFile(file), { ok: false, code, message }, message);
  }
  assert.deepEqual(checkAudioFile({ name: 'a.wav', size: 40 * MIB }), { ok: true, bytes: 40 * MIB });
  assert.deepEqual(checkAudioFile({ name: 'a.wav', size: '12' }), { ok: true, bytes: 12 });
});

test('memory budget: float bytes of at most two channels per segment', () => {
  const stereo = { channels: [new Float32Array(10), new Float32Array(10)], frames: 10, sampleRate: 8000 };
  assert.equal(estimateSegmentBytes(stereo), 80);
  assert.equal(estimateSegmentBytes({ numberOfChannels: 6, length: 10, sampleRate: 8000 }), 80);
  assert.equal(estimateSegmentBytes(null), 0);
  assert.deepEqual(checkCacheBudget([stereo, stereo], 160), { ok: true, bytes: 160, limit: 160 });
  const big = { frames: 30 * 192000, channelCount: 2, sampleRate: 192000 };
  assert.deepEqual(checkCacheBudget([big, big]), {
    ok: false,
    code: 'cache-limit',
    message: '裁剪后的两段音频共 88 MB，超过本版 64 MB 的解码缓存上限。请缩短片段或改用低采样率文件。',
    bytes: 2 * 30 * 192000 * 8,
    limit: LIMITS.maxCachedBytes,
  });
});

test('trim plan: starts, lengths and the shortest listening range', () => {
  const tenSeconds = { frames: 441000, sampleRate: 44100 };
  const refusals = [
    [{ frames: 0, sampleRate: 44100 }, {}, 'invalid-audio', '音频数据无效，无法裁剪。'],
    [{ frames: 10, sampleRate: 4000 }, {}, 'invalid-audio', '音频数据无效，无法裁剪。'],
    [tenSeconds, { duration: 0.2 }, 'invalid-duration', '试听长度需在 0.25–30 秒之间。'],
    [tenSeconds, { duration: 30.01 }, 'invalid-duration', '试听长度需在 0.25–30 秒之间。'],
    [tenSeconds, { duration: 'long' }, 'invalid-duration', '试听长度需在 0.25–30 秒之间。'],
    [tenSeconds, { start: 'soon' }, 'invalid-start', '起点必须是数字。'],
    [tenSeconds, { start: 10 }, 'no-valid-range', '起点已经超过文件末尾，没有可试听的区间。'],
    [tenSeconds, { start: 9.8 }, 'no-valid-range', '从该起点只剩 0:00.20，不足最短 0.25 秒的试听区间。'],
  ];
  for (const [source, options, code, message] of refusals) {
    assert.deepEqual(planTrim(source, options), { ok: false, code, message }, message);
  }
  assert.deepEqual(planTrim(tenSeconds, { start: 9.75 }), {
    ok: true, start: 9.75, startFrame: 429975, frames: 11025, sampleRate: 44100, duration: 0.25,
    requestedDuration: 8, clampedStart: false, clampedLength: true,
  });
  const clampedStart = planTrim(tenSeconds, { start: -2, duration: 4 });
  assert.equal(clampedStart.clampedStart, true);
  assert.equal(clampedStart.startFrame, 0);
  assert.equal(clampedStart.frames, 176400);
  assert.equal(clampedStart.clampedLength, false);
  // Options may come as typed text from a form.
  assert.equal(planTrim(tenSeconds, { start: '1.5', duration: '2' }).startFrame, 66150);
});

test('trimming copies the planned frames and zeroes what is not finite', () => {
  const left = [0, 0.1, Number.NaN, 0.3, Infinity, 0.5, 0.6, 0.7];
  const right = [1, 0.9, 0.8, -Infinity, 0.6, 0.5, 0.4, 0.3];
  const source = audioBuffer([left, right], 8000);
  // 8000 frames minimum would be 2000, so plan in a source long enough: pad to 4000 frames.
  const long = audioBuffer([[...left, ...new Array(3992).fill(0.25)], [...right, ...new Array(3992).fill(0.25)]], 8000);
  const result = trimSegment(long, { start: 0, duration: 0.25 });
  assert.equal(result.ok, true);
  assert.equal(result.segment.frames, 2000);
  assert.equal(result.nonFinite, 3);
  assert.equal(result.bytes, 2000 * 2 * 4);
  assert.deepEqual(Array.from(result.segment.channels[0].subarray(0, 6)).map((v) => Math.round(v * 10) / 10), [0, 0.1, 0, 0.3, 0, 0.5]);
  assert.equal(result.segment.channels[1][3], 0);
  // A copy, never a view: changing either side leaves the other alone.
  result.segment.channels[0][1] = 0.9;
  assert.equal(long.getChannelData(0)[1], Math.fround(0.1));
  long.getChannelData(1)[0] = -1;
  assert.equal(result.segment.channels[1][0], 1);
  assert.notEqual(result.segment.channels[0].buffer, long.getChannelData(0).buffer);

  assert.equal(trimSegment(source, { duration: 0.25 }).code, 'no-valid-range');
  assert.equal(trimSegment({ frames: 8000, sampleRate: 8000 }, { duration: 0.5 }).code, 'unsupported-audio');
  assert.equal(trimSegment(segment([[0], [0], [0]])).code, 'too-many-channels');
  const offset = trimSegment(long, { start: 0.125, duration: 0.25 });
  assert.equal(offset.segment.start, 0.125);
  assert.equal(offset.plan.startFrame, 1000);
});

test('common plan: one length, independent starts, and which file shortened it', () => {
  const describe = (seconds, sampleRate = 48000) => ({ frames: Math.round(seconds * sampleRate), sampleRate, channelCount: 2 });
  const cases = [
    {
      a: describe(5), b: describe(20), options: { length: 8 },
      length: 5, clamped: true, limitedBy: ['a'], message: '共同试听长度已缩短到 5.00 秒（受 A 文件剩余长度限制）。',
    },
    {
      a: describe(20), b: describe(12), options: { length: 8, startB: 6 },
      length: 6, clamped: true, limitedBy: ['b'], message: '共同试听长度已缩短到 6.00 秒（受 B 文件剩余长度限制）。',
    },
    {
      a: describe(3), b: describe(4), options: { length: 8 },
      length: 3, clamped: true, limitedBy: ['a', 'b'], message: '共同试听长度已缩短到 3.00 秒（两个文件都较短）。',
    },
    {
      a: describe(20, 44100), b: describe(20), options: { length: 8, startA: 2.5, startB: 0 },
      length: 8, clamped: false, limitedBy: [], message: 'A / B 各取 8.00 秒，起点独立。',
    },
  ];
  for (const { a, b, options, ...expected } of cases) {
    const plan = resolveComparePlan(a, b, options);
    assert.equal(plan.ok, true, expected.message);
    assert.equal(plan.length, expected.length, expected.message);
    assert.equal(plan.clamped, expected.clamped, expected.message);
    assert.deepEqual(plan.limitedBy, expected.limitedBy, expected.message);
    assert.equal(plan.message, expected.message);
  }
  const mixed = resolveComparePlan(describe(20, 44100), describe(20), { length: 8, startA: 2.5 });
  assert.equal(mixed.plans.a.startFrame, 110250);
  assert.equal(mixed.plans.a.frames, 352800);
  assert.equal(mixed.plans.b.frames, 384000);
  assert.equal(mixed.requestedLength, 8);

  const refusals = [
    [null, describe(5), {}, { code: 'unsupported-audio', message: 'A 文件：没有可用的音频数据。', slot: 'a' }],
    [describe(5), describe(5, 4000), {}, { code: 'invalid-sample-rate', message: 'B 文件：采样率需在 8000–192000 Hz 之间。', slot: 'b' }],
    [describe(5), describe(5), { length: 0.1 }, { code: 'invalid-length', message: '共同试听长度需在 0.25–30 秒之间。' }],
    [describe(5), describe(5), { startA: 'x' }, { code: 'invalid-start', message: 'A 文件：起点必须是数字。', slot: 'a' }],
    [describe(5), describe(10), { startB: 9.9 }, {
      code: 'no-valid-range', message: 'B 文件从 0:09.90 起只剩 0:00.10，不足 0.25 秒。', slot: 'b',
    }],
    [describe(5), describe(10), { startA: 12 }, {
      code: 'no-valid-range', message: 'A 文件从 0:12.00 起只剩 0:00.00，不足 0.25 秒。', slot: 'a',
    }],
    // 2000 frames at 8001 Hz pass the frame minimum but fall just short of 0.25 s.
    [{ frames: 2000, sampleRate: 8001, channelCount: 1 }, describe(5), {}, {
      code: 'no-valid-range', message: '没有同时满足两个文件的最短试听区间。',
    }],
  ];
  for (const [a, b, options, expected] of refusals) {
    const plan = resolveComparePlan(a, b, options);
    assert.equal(plan.ok, false);
    for (const [key, value] of Object.entries(expected)) assert.equal(plan[key], value, `${expected.message}: ${key}`);
  }
});

test('analysis: peak, RMS, silence, quietness and non-finite samples', () => {
  const loud = analyzeSegment(segment([square(0.5)]));
  assert.equal(loud.peak, 0.5);
  assert.ok(Math.abs(loud.rms - 0.5) < 1e-9);
  assert.ok(Math.abs(loud.rmsDb - -6.0206) < 1e-3);
  assert.deepEqual([loud.silent, loud.quiet, loud.overFullScale, loud.nonFinite], [false, false, false, 0]);
  assert.equal(loud.duration, 0.020833);

  const silent = analyzeSegment(segment([new Array(100).fill(0)]));
  assert.deepEqual([silent.silent, silent.quiet, silent.peakDb, silent.rmsDb], [true, false, -Infinity, -Infinity]);
  assert.equal(analyzeSegment(segment([square(0.0005)])).quiet, true);
  assert.equal(analyzeSegment(segment([[1.5, -0.2]])).overFullScale, true);
  const broken = analyzeSegment(segment([[Number.NaN, 0.5, Infinity, -0.5]]));
  assert.equal(broken.nonFinite, 2);
  assert.equal(broken.peak, 0.5);
  assert.ok(Math.abs(broken.rms - Math.sqrt(0.5 / 4)) < 1e-9, 'non-finite samples count as zeros in the mean');
  assert.equal(analyzeSegment({}).code, 'unsupported-audio');
});

test('match: only B moves, within the boost limit and the peak ceiling, with its message', () => {
  const a = segment([square(0.5)]);
  // RMS 0.05 with a single 0.2 peak.
  const spiky = square(Math.sqrt(2.46 / 999), 999).concat([0.2]);
  const cases = [
    {
      name: 'a tenth', b: segment([square(0.05)]), code: 'matched', gain: 10, limited: [false, false, false],
      message: 'RMS 近似匹配：仅调整 B，B 增益 +20.0 dB，保留 -1 dBFS 峰值余量。', residual: 0,
    },
    {
      name: 'peak', b: segment([spiky]), code: 'matched-limited', gain: 0.8913 / 0.2, limited: [true, false, false],
      message: 'RMS 近似匹配：B 的峰值较高，增益受 -1 dBFS 峰值余量限制，残余响度差 -7.0 dB。', residual: -7,
    },
    {
      name: 'a hundredth', b: segment([square(0.005)]), code: 'matched-limited', gain: 10 ** (24 / 20), limited: [false, true, false],
      message: 'RMS 近似匹配：B 选区电平很低，提升限制在 +24 dB 以内，残余响度差 -16.0 dB。', residual: -16,
    },
    {
      name: 'quiet', a: segment([square(0.005)]), b: segment([square(0.0005)]), code: 'matched', gain: 10, limited: [false, false, true],
      message: 'RMS 近似匹配：B 选区电平很低，已按选区 RMS 匹配。', residual: 0,
    },
    {
      name: 'louder B', b: segment([square(0.8)]), code: 'matched', gain: 0.625, limited: [false, false, false],
      message: 'RMS 近似匹配：仅调整 B，B 增益 -4.1 dB，保留 -1 dBFS 峰值余量。', residual: 0,
    },
  ];
  for (const { name, a: reference = a, b, code, gain, limited, message, residual } of cases) {
    const match = computeMatchGains(reference, b);
    assert.equal(match.code, code, name);
    assert.equal(match.ok, true);
    assert.equal(match.aGain, 1);
    assert.ok(Math.abs(match.bGain - gain) < 1e-6, `${name}: ${match.bGain}`);
    assert.deepEqual([match.limited.peak, match.limited.boost, match.limited.quiet], limited, name);
    assert.equal(match.message, message);
    assert.ok(Math.abs(match.residualDb - residual) < 0.05, `${name}: residual ${match.residualDb}`);
  }
  const custom = computeMatchGains(a, segment([square(0.005)]), { maxBoostDb: 6, peakCeiling: 5 });
  assert.ok(Math.abs(custom.bGain - 10 ** (6 / 20)) < 1e-9);
  assert.equal(custom.message, 'RMS 近似匹配：B 选区电平很低，提升限制在 +6 dB 以内，残余响度差 -34.0 dB。');
  const peaky = segment([[0.9, ...square(0.01, 999)]]);
  assert.ok(Math.abs(computeMatchGains(a, peaky, { peakCeiling: 5 }).bGain - 0.999 / 0.9) < 1e-6);
});

test('match off and silent selections keep both gains at 1; the residual has one sign convention', () => {
  const a = segment([square(0.5)]);
  const quieter = segment([square(0.25)]);
  const off = computeMatchGains(a, quieter, { match: false });
  assert.deepEqual([off.code, off.aGain, off.bGain, off.message], ['original', 1, 1, '原始电平：不做响度补偿。']);
  // B 6 dB below A reads negative, matched (limited) or not.
  assert.equal(off.residualDb, -6.02);
  const limited = computeMatchGains(a, quieter, { maxBoostDb: 3 });
  assert.equal(limited.residualDb, -3.02);
  assert.equal(computeMatchGains(a, segment([new Array(10).fill(0)]), { match: false }).residualDb, null);

  const zero = segment([new Array(100).fill(0)]);
  const silences = [
    [a, zero, 'silent-b', 'B 选区几乎无声，无法进行 RMS 匹配，已保留原始电平。'],
    [zero, a, 'silent-a', 'A 选区几乎无声，无法进行 RMS 匹配，已保留原始电平。'],
    [zero, zero, 'both-silent', '两个选区都几乎无声，无法进行 RMS 匹配，已保留原始电平。'],
  ];
  for (const [first, second, code, message] of silences) {
    const match = computeMatchGains(first, second);
    assert.deepEqual([match.ok, match.code, match.aGain, match.bGain, match.limited.quiet, match.residualDb, match.message],
      [true, code, 1, 1, true, null, message]);
  }
  assert.deepEqual(computeMatchGains(a, null), {
    ok: false, code: 'unsupported-audio', message: 'B 文件：没有可用的音频数据。', slot: 'b',
  });
});

test('gain: a new segment, limited to full scale, clipped samples counted', () => {
  const source = segment([[0.2, -0.6, Number.NaN, 0.9]], 8000, { start: 1.5 });
  const result = applyGain(source, 2);
  assert.deepEqual(Array.from(result.segment.channels[0]), [Math.fround(0.4), -1, 0, 1]);
  assert.deepEqual([result.clipped, result.peak, result.segment.start, result.segment.frames], [2, 1, 1.5, 4]);
  assert.equal(source.channels[0][0], Math.fround(0.2));
  assert.equal(applyGain(segment([[0.5]]), '0.5').segment.channels[0][0], 0.25);
  assert.equal(applyGain(segment([[0.5]], 8000), 1).segment.start, 0);
  for (const gain of [-1, 'loud', Number.NaN, null]) {
    assert.deepEqual(applyGain(source, gain), { ok: false, code: 'invalid-gain', message: '增益无效。' }, String(gain));
  }
});

test('band filter: Butterworth low, mid and high bands; full passes the segment itself', () => {
  const rate = 48000;
  const level = (band, frequency) => {
    const filtered = filterReferenceBand(segment([sine(frequency, rate, 0.5)], rate), band);
    return rms(filtered.channels[0], rate * 0.1) / (0.5 / Math.SQRT2);
  };
  // Passband near 1, stopband well down (second order: 12 dB per octave past the edge).
  const expected = {
    low: [[60, 'pass'], [1000, 'stop'], [10000, 'stop']],
    mid: [[60, 'stop'], [1000, 'pass'], [10000, 'stop']],
    high: [[60, 'stop'], [1000, 'stop'], [10000, 'pass']],
  };
  for (const [band, list] of Object.entries(expected)) {
    for (const [frequency, kind] of list) {
      const gain = level(band, frequency);
      if (kind === 'pass') assert.ok(gain > 0.8 && gain < 1.05, `${band} ${frequency} Hz: ${gain}`);
      else assert.ok(gain < 0.12, `${band} ${frequency} Hz: ${gain}`);
    }
  }
  const source = segment([sine(1000, rate, 0.05)], rate);
  for (const band of ['full', 'treble', undefined, '__proto__']) assert.equal(filterReferenceBand(source, band), source);
  const copy = filterReferenceBand(source, 'low');
  assert.notEqual(copy.channels[0], source.channels[0]);
  assert.equal(copy.frames, source.frames);
  // At the cut-off a Butterworth stage is 3 dB down.
  const edge = filterReferenceBand(segment([sine(300, rate, 0.5)], rate), 'low');
  assert.ok(Math.abs(rms(edge.channels[0], rate * 0.1) / (0.5 / Math.SQRT2) - Math.SQRT1_2) < 0.02);
});

test('playback preparation: gain baked into B, budget checked, band applied last', () => {
  const a = segment([square(0.5, 24000)], 48000);
  const b = segment([square(0.05, 36000)], 48000);
  const prepared = preparePlaybackSegments(a, b, {});
  assert.equal(prepared.ok, true);
  assert.equal(prepared.duration, 0.5);
  assert.equal(prepared.match.code, 'matched');
  assert.equal(prepared.gains, prepared.match);
  assert.ok(Math.abs(prepared.b.channels[0][0] - 0.5) < 1e-6);
  assert.equal(prepared.a.channels[0][0], 0.5);
  assert.notEqual(prepared.a.channels[0], a.channels[0]);
  assert.equal(prepared.bytes, (24000 + 36000) * 4);
  assert.deepEqual(prepared.clipped, { a: 0, b: 0 });
  assert.ok(Math.abs(prepared.peaks.b - 0.5) < 1e-6);

  const off = preparePlaybackSegments(a, b, { match: false });
  assert.equal(off.match.code, 'original');
  assert.equal(off.b.channels[0][0], Math.fround(0.05));

  // The match is measured on the full band whatever is heard.
  const low = preparePlaybackSegments(a, b, { band: 'low' });
  assert.equal(low.match.bGain, prepared.match.bGain);
  assert.notEqual(low.b.channels[0][100], prepared.b.channels[0][100]);

  assert.deepEqual(preparePlaybackSegments(a, null), { ok: false, code: 'invalid-audio', message: '两段音频都需要先完成裁剪。' });
  assert.equal(preparePlaybackSegments(a, b, { maxCachedBytes: 1000 }).code, 'cache-limit');
  const short = segment([square(0.5, 100)], 48000);
  assert.deepEqual(preparePlaybackSegments(short, b), { ok: false, code: 'invalid-duration', message: '试听长度需在 0.25–30 秒之间。' });
});

test('waveform: bucket count limits, ranges and non-finite samples', () => {
  const values = Array.from({ length: 1000 }, (_, i) => (i === 500 ? -0.9 : 0.1));
  const wave = computeWaveform(segment([values, new Array(1000).fill(0.2)]), 10);
  assert.deepEqual([wave.buckets, wave.frames, wave.sampleRate], [10, 1000, 48000]);
  assert.equal(wave.peaks[5], Math.fround(0.9));
  assert.equal(wave.peaks[0], Math.fround(0.2));
  assert.equal(computeWaveform(segment([values])).buckets, 160);
  assert.equal(computeWaveform(segment([values]), 2).buckets, 8);
  assert.equal(computeWaveform(segment([values]), 5000).buckets, 1024);
  // Fewer frames than buckets: every bucket still covers at least one frame.
  const tiny = computeWaveform(segment([[0.5, 2, Number.NaN, -Infinity, 0.25]]), 8);
  assert.deepEqual(tiny.peaks, [0.5, 0.5, 1, 1, 0, 0, 0, 0.25]);
  assert.equal(computeWaveform(null).ok, false);
});

test('positions wrap or clamp into the duration', () => {
  const cases = [
    [3.2, 8, 3.2, 3.2], [9, 8, 1, 8], [-1, 8, 7, 0], [16, 8, 0, 8], ['2', 8, 2, 2],
    [Number.NaN, 8, 0, 0], [3, 0, 0, 0], [3, -4, 0, 0], [undefined, 8, 0, 0], [3, null, 0, 0],
  ];
  for (const [position, duration, wrapped, clamped] of cases) {
    assert.equal(wrapPosition(position, duration), wrapped, `wrap ${position} ${duration}`);
    assert.equal(clampPosition(position, duration), clamped, `clamp ${position} ${duration}`);
  }
});

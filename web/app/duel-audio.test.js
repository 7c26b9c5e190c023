import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  shuffle, roundLabel, synthKick, encodeDemoWav, interleaveFloat32, waveformPeaks, IMPORT_LIMITS, DEMO_NAMES,
} from './duel-audio.js';

// A fixed sequence of "random" numbers, repeated.
function sequence(values) {
  let i = 0;
  return () => values[i++ % values.length];
}

test('the shuffle swaps each position from the last down with one at or below it', () => {
  const list = ['a', 'b', 'c', 'd'];
  // i = 3: j = floor(0.99 × 4) = 3; i = 2: j = floor(0 × 3) = 0; i = 1: j = floor(0.5 × 2) = 1
  assert.deepEqual(shuffle(list, sequence([0.99, 0, 0.5])), ['c', 'b', 'a', 'd']);
  // Always taking position 0 rotates the list.
  assert.deepEqual(shuffle(list, () => 0), ['b', 'c', 'd', 'a']);
  assert.deepEqual(list, ['a', 'b', 'c', 'd'], 'the input is untouched');
  assert.deepEqual(shuffle([], Math.random), []);
  const counts = new Map();
  for (let n = 0; n < 6000; n += 1) {
    const key = shuffle(['x', 'y', 'z']).join('');
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  assert.equal(counts.size, 6, 'every order can come out');
  for (const count of counts.values()) assert.ok(count > 700 && count < 1300, `uniform enough: ${count}`);
});

test('the round label counts judged pairs over floor(samples / 2)', () => {
  const cases = [[0, 5, 'ROUND 01 / 02'], [2, 10, 'ROUND 03 / 05'], [0, 2, 'ROUND 01 / 01'], [31, 64, 'ROUND 32 / 32'], [99, 220, 'ROUND 100 / 110']];
  for (const [round, count, label] of cases) assert.equal(roundLabel(round, count), label);
});

test('demo kicks: 0.65 s, starting at zero, decaying, different per kick', () => {
  const rate = 48000;
  const kicks = [0, 1, 2, 3].map((n) => synthKick(n, rate, () => 0.5));
  for (const kick of kicks) {
    assert.equal(kick.length, Math.floor(0.65 * rate));
    assert.equal(kick[0], 0, 'with the noise at its centre the first sample is sin(0)');
    const early = Math.max(...kick.slice(0, 4800).map(Math.abs));
    const late = Math.max(...kick.slice(-4800).map(Math.abs));
    assert.ok(early > 0.3 && late < early / 20, `decays (${early} → ${late})`);
  }
  assert.notDeepEqual(kicks[0].slice(0, 500), kicks[1].slice(0, 500));
  // Kick 0 at t = 1 / rate: phase = 2π × (42 + 100) / rate, envelope e^(−9 / rate) × 0.7.
  const expected = Math.sin((2 * Math.PI * 142) / rate) * Math.exp(-9 / rate) * 0.7;
  assert.ok(Math.abs(kicks[0][1] - expected) < 1e-6);
  assert.equal(DEMO_NAMES.length, 4);
});

test('the demo WAV has the 44-byte header and truncated 16-bit samples', () => {
  const samples = Float32Array.from([0, 0.5, -0.5, 1, -1, 2, -2, 0.99999, Number.NaN]);
  const bytes = encodeDemoWav(samples, 44100);
  const view = new DataView(bytes.buffer);
  const ascii = (from, to) => String.fromCharCode(...bytes.slice(from, to));
  assert.equal(bytes.length, 44 + 2 * samples.length);
  assert.equal(ascii(0, 4), 'RIFF');
  assert.equal(view.getUint32(4, true), 36 + 2 * samples.length);
  assert.equal(ascii(8, 16), 'WAVEfmt ');
  assert.deepEqual([view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true), view.getUint32(24, true),
    view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)], [16, 1, 1, 44100, 88200, 2, 16]);
  assert.equal(ascii(36, 40), 'data');
  assert.equal(view.getUint32(40, true), 2 * samples.length);
  const values = Array.from({ length: samples.length }, (_, i) => view.getInt16(44 + 2 * i, true));
  assert.deepEqual(values, [0, 16383, -16383, 32767, -32767, 32767, -32767, 32766, 0]);
});

test('preview PCM is little-endian float32, interleaved by frame and scaled by the gain', () => {
  const left = Float32Array.from([0.5, -0.25, 1]);
  const right = Float32Array.from([0.1, 0.2, -1]);
  const bytes = interleaveFloat32([left, right], 0.5);
  assert.equal(bytes.length, 3 * 2 * 4);
  const view = new DataView(bytes.buffer);
  const values = Array.from({ length: 6 }, (_, i) => view.getFloat32(i * 4, true));
  assert.deepEqual(values, [0.25, Math.fround(0.05), -0.125, Math.fround(0.1), 0.5, -0.5]);
  assert.deepEqual(Array.from(bytes.slice(0, 4)), [0, 0, 0x80, 0x3e], '0.25 little-endian');
  assert.equal(interleaveFloat32([], 1).length, 0);
  assert.equal(interleaveFloat32([left], 0).length, 12);
});

test('waveform peaks: every third column over its share of the samples', () => {
  const data = Float32Array.from({ length: 12 }, (_, i) => (i % 2 ? -i / 12 : i / 24));
  const peaks = waveformPeaks(data, 6);
  assert.deepEqual(peaks.map((p) => p.x), [0, 3]);
  // x = 0 covers samples 0..5, x = 3 covers 6..11.
  assert.equal(peaks[0].peak, Math.fround(5 / 12));
  assert.equal(peaks[1].peak, Math.fround(11 / 12));
  assert.equal(waveformPeaks(new Float32Array(0), 360).every((p) => p.peak === 0), true);
  assert.equal(waveformPeaks(new Float32Array(100), 360).length, 120);
});

test('the import limits', () => {
  assert.deepEqual({ ...IMPORT_LIMITS }, { maxFiles: 64, minFiles: 2, maxBytes: 20971520, maxSeconds: 30, minSeconds: 0.005 });
});

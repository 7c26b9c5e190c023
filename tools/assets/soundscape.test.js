import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  COURTYARD_MIX, SOUNDSCAPE_CROSSFADE, SOUNDSCAPE_DECODED_FRAMES, SOUNDSCAPE_FRAMES, SOUNDSCAPE_PERIOD,
  SOUNDSCAPE_RATE, renderCourtyard,
} from './soundscape.js';

const RATE = SOUNDSCAPE_RATE;

function only(layer) {
  return Object.fromEntries(Object.keys(COURTYARD_MIX).map((name) => [name, name === layer ? COURTYARD_MIX[name] : -400]));
}

test('the loop period is the decoded length less the player\'s cross-fade', () => {
  // The player cross-fades min(frames × 0.25, rate × 0.15) frames and resumes after them.
  assert.equal(SOUNDSCAPE_CROSSFADE, Math.min(SOUNDSCAPE_DECODED_FRAMES * 0.25, Math.round(RATE * 0.15)));
  assert.equal(SOUNDSCAPE_PERIOD, SOUNDSCAPE_DECODED_FRAMES - SOUNDSCAPE_CROSSFADE);
  // The encoder's 576-sample delay plus the input fill the decoded frames up to less than one
  // frame of padding, so the loop's tail is music, not silence.
  const padding = SOUNDSCAPE_DECODED_FRAMES - 576 - SOUNDSCAPE_FRAMES;
  assert.ok(padding > 0 && padding < 1152, `padding ${padding}`);
});

test('a render past one lap repeats the lap sample for sample', () => {
  const period = RATE * 2;
  const [left, right] = renderCourtyard({ seed: 11, period, frames: period + 5000 });
  for (let i = period; i < period + 5000; i += 1) {
    assert.equal(left[i], left[i - period]);
    assert.equal(right[i], right[i - period]);
  }
  assert.ok(left.some((value) => value !== right[left.indexOf(value)]), 'the sides differ');
});

test('the resonances are already sounding when the lap starts, so the seam does not restart them', () => {
  const period = RATE * 3;
  const [left] = renderCourtyard({ seed: 5, period, frames: period, level: null, mix: only('hum') });
  const window = Math.round(RATE * 0.02);
  const rms = (from) => {
    let sum = 0;
    for (let i = from; i < from + window; i += 1) {
      const value = left[(i + period) % period];
      sum += value * value;
    }
    return Math.sqrt(sum / window);
  };
  const change = (from) => Math.abs(20 * Math.log10(rms(from) / rms(from - window)));
  let largest = 0;
  for (let from = window; from + window <= period; from += window) largest = Math.max(largest, change(from));
  assert.ok(rms(0) > 0);
  assert.ok(change(0) <= largest, `level jumps ${change(0).toFixed(2)} dB at the seam, at most ${largest.toFixed(2)} dB elsewhere`);
});

test('the finished lap is levelled to the asked loudness and each side is distinct', () => {
  const period = RATE * 2;
  const [left, right] = renderCourtyard({ seed: 3, period, frames: period, level: -20 });
  let power = 0;
  let difference = 0;
  for (let i = 0; i < period; i += 1) {
    power += left[i] * left[i] + right[i] * right[i];
    difference += (left[i] - right[i]) ** 2;
  }
  assert.ok(Math.abs(10 * Math.log10(power / (2 * period)) + 20) < 1e-9);
  assert.ok(difference / period > 1e-4, 'the two sides are not the same signal');
});

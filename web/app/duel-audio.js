// Sample duel arithmetic that needs no document: shuffling, the round label, the demo kicks and
// their WAV files, the PCM layout of a preview and the waveform peaks.
import { pcm16WavHeader } from '../library-engine.js';

export const IMPORT_LIMITS = Object.freeze({
  maxFiles: 64,
  minFiles: 2,
  maxBytes: 20 * 1024 * 1024,
  maxSeconds: 30,
  minSeconds: 0.005,
});

export const DEMO_NAMES = Object.freeze([
  'Warm Felt Kick.wav', 'Short Tape Kick.wav', 'Deep Room Kick.wav', 'Soft Analog Kick.wav',
]);

/** A shuffled copy (Fisher–Yates: each position from the last down swaps with one at or below it). */
export function shuffle(list, random = Math.random) {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

/** "ROUND 03 / 05": judged pairs + 1 over floor(samples / 2), both at least two digits. */
export function roundLabel(round, sampleCount) {
  const two = (n) => String(n).padStart(2, '0');
  return `ROUND ${two(round + 1)} / ${two(Math.floor(sampleCount / 2))}`;
}

/** Demo kick n (0–3): a falling sine with a short noise click, 0.65 s at `rate`. */
export function synthKick(n, rate, random = Math.random) {
  const frames = Math.floor(0.65 * rate);
  const data = new Float32Array(frames);
  let phase = 0;
  for (let i = 0; i < frames; i += 1) {
    const t = i / rate;
    data[i] = Math.sin(phase) * Math.exp(-t * (9 + 3 * n)) * 0.7
      + (random() * 2 - 1) * Math.exp(-120 * t) * 0.09;
    phase += 2 * Math.PI * (42 + 8 * n + (100 + 14 * n) * Math.exp(-t * (30 - 4 * n))) / rate;
  }
  return data;
}

/** A 16-bit mono PCM WAV of the samples (limited to −1..1, × 32767, truncated toward zero). */
export function encodeDemoWav(samples, rate) {
  const frames = samples.length;
  const bytes = new Uint8Array(44 + 2 * frames);
  const view = pcm16WavHeader(bytes, 1, rate);
  for (let i = 0; i < frames; i += 1) {
    const value = Math.min(1, Math.max(-1, samples[i]));
    view.setInt16(44 + 2 * i, Math.trunc(value * 32767) || 0, true);
  }
  return bytes;
}

/**
 * The preview's PCM: little-endian 32-bit floats, interleaved by frame, each sample multiplied by
 * the gain. `channels` are the channel arrays to send (the caller keeps at most two).
 */
export function interleaveFloat32(channels, gain) {
  const frames = channels.length ? channels[0].length : 0;
  const count = channels.length;
  const bytes = new Uint8Array(frames * count * 4);
  const view = new DataView(bytes.buffer);
  let offset = 0;
  for (let i = 0; i < frames; i += 1) {
    for (let c = 0; c < count; c += 1) {
      view.setFloat32(offset, channels[c][i] * gain, true);
      offset += 4;
    }
  }
  return bytes;
}

/** Peak per drawn column: every third pixel x of `width`, over its share of the samples. */
export function waveformPeaks(data, width) {
  const peaks = [];
  const length = data.length;
  for (let x = 0; x < width; x += 3) {
    const start = Math.floor((x / width) * length);
    const end = Math.floor(((x + 3) / width) * length);
    let peak = 0;
    for (let i = start; i < end && i < length; i += 1) {
      const magnitude = Math.abs(data[i]);
      if (magnitude > peak) peak = magnitude;
    }
    peaks.push({ x, peak });
  }
  return peaks;
}

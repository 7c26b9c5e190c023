import { Worker } from 'node:worker_threads';

// Fixed input and pinned results of the sample kernel, shared by its Node tests, the page tests
// (main thread and worker) and the benchmark: a change to the kernel's numeric model changes a
// checksum here.

/** Deterministic test audio: two detuned sines, a decaying click and seeded noise. */
export function fixtureChannels({ rate = 48000, seconds = 0.25, stereo = true } = {}) {
  const frames = Math.round(rate * seconds);
  let state = 12345;
  const noise = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296 - 0.5;
  };
  const channels = Array.from({ length: stereo ? 2 : 1 }, () => new Float32Array(frames));
  for (let i = 0; i < frames; i += 1) {
    const t = i / rate;
    const click = Math.exp(-t * 40) * 0.6;
    channels[0][i] = Math.sin(2 * Math.PI * 220 * t) * 0.4 + click * noise();
    if (stereo) channels[1][i] = Math.sin(2 * Math.PI * 331 * t) * 0.3 + click * noise() * 0.5;
  }
  return channels;
}

/** FNV-1a over the 32-bit float bytes of every channel in order, as 8 hex digits. */
export function checksum(channels) {
  let hash = 0x811c9dc5;
  for (const channel of channels) {
    const bytes = new Uint8Array(channel.buffer, channel.byteOffset, channel.byteLength);
    for (let i = 0; i < bytes.length; i += 1) {
      hash ^= bytes[i];
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
  }
  return hash.toString(16).padStart(8, '0');
}

const EDIT = { start: 0.02, end: 0.22, fadeIn: 0.005, fadeOut: 0.01 };

/** One recipe per path of the kernel, with the checksum of its output for fixtureChannels(). */
export const GOLDEN = Object.freeze([
  { name: 'source', edit: EDIT, processing: { mode: 'source' }, granular: {}, frames: 9600, checksum: '2d96c4c4' },
  {
    name: 'process',
    edit: EDIT,
    processing: { mode: 'process', pitch: -5, reverse: true, highpass: 120, lowpass: 6000, drive: 0.3, width: 1.4, gainDb: 3 },
    granular: {},
    frames: 12814,
    checksum: 'a674a4db',
  },
  {
    name: 'granular',
    edit: EDIT,
    processing: { mode: 'granular', lowpass: 9000, normalize: true },
    granular: { size: 40, density: 30, spray: 0.4, jitter: 5, spread: 0.7, freeze: false, pitch: 3, seed: 99 },
    frames: 9600,
    checksum: '3802bb94',
  },
]);

/**
 * A Node worker thread dressed as a Web Worker (postMessage, terminate, onmessage, onerror)
 * running the given worker script, so the renderer's own worker text runs under Node too.
 */
export function nodeWorker(script) {
  const shim = "const { parentPort } = require('node:worker_threads');\n"
    + 'const self = { postMessage: (m, t) => parentPort.postMessage(m, t),'
    + " set onmessage(handler) { parentPort.on('message', (data) => handler({ data })); } };\n";
  const worker = new Worker(shim + script, { eval: true });
  const adapter = {
    onmessage: null,
    onerror: null,
    terminated: false,
    postMessage: (message, transfer) => worker.postMessage(message, transfer),
    terminate() {
      adapter.terminated = true;
      worker.terminate();
    },
  };
  worker.on('message', (data) => adapter.onmessage?.({ data }));
  worker.on('error', (error) => adapter.onerror?.({ message: error.message }));
  return adapter;
}

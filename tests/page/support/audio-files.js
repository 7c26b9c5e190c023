// Small audio files made by the tests themselves.

/**
 * A 16-bit PCM WAV. `channels` is a list of functions (frame index → sample in -1..1), one per
 * channel. Returns the bytes and the samples as the decoder will see them (int16 / 32768).
 */
export function makeWav({ rate, frames, channels }) {
  const count = channels.length;
  const bytes = Buffer.alloc(44 + frames * count * 2);
  bytes.write('RIFF', 0, 'ascii');
  bytes.writeUInt32LE(36 + frames * count * 2, 4);
  bytes.write('WAVE', 8, 'ascii');
  bytes.write('fmt ', 12, 'ascii');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(count, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * count * 2, 28);
  bytes.writeUInt16LE(count * 2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'ascii');
  bytes.writeUInt32LE(frames * count * 2, 40);
  const decoded = channels.map(() => new Float32Array(frames));
  for (let i = 0; i < frames; i += 1) {
    channels.forEach((fn, c) => {
      const value = Math.max(-32768, Math.min(32767, Math.round(fn(i) * 32767)));
      bytes.writeInt16LE(value, 44 + (i * count + c) * 2);
      decoded[c][i] = value / 32768;
    });
  }
  return { bytes, decoded };
}

/** A short sine tone WAV. */
export function toneWav({ rate = 48000, seconds = 0.2, frequency = 220, level = 0.5, stereo = false } = {}) {
  const frames = Math.round(seconds * rate);
  const left = (i) => Math.sin((2 * Math.PI * frequency * i) / rate) * level * Math.exp(-i / frames);
  const right = (i) => Math.sin((2 * Math.PI * frequency * 1.5 * i) / rate) * level * 0.5;
  return makeWav({ rate, frames, channels: stereo ? [left, right] : [left] });
}

/** A file for Playwright's setInputFiles. */
export function upload(name, bytes, mimeType = 'audio/wav') {
  return { name, mimeType, buffer: Buffer.from(bytes) };
}

/** Runs in the page before its scripts: counts decodes and audio source starts. */
export function spyOnAudio() {
  const decode = BaseAudioContext.prototype.decodeAudioData;
  const start = AudioBufferSourceNode.prototype.start;
  window.__decodes = 0;
  window.__starts = 0;
  BaseAudioContext.prototype.decodeAudioData = function decodeAudioData(...args) {
    window.__decodes += 1;
    return decode.apply(this, args);
  };
  AudioBufferSourceNode.prototype.start = function startSource(...args) {
    window.__starts += 1;
    return start.apply(this, args);
  };
}

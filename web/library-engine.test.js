import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LIBRARY_LIMITS, normalizeEdit, validateAudio, sourceSampleRate, waveformPeaks, encodeWav,
  audioChannels, base64, unbase64,
} from './library-engine.js';
import { makeWav } from '../tests/page/support/audio-files.js';

test('limits: 52 MiB of file, 96 MiB decoded', () => {
  assert.deepEqual(LIBRARY_LIMITS, { fileBytes: 54525952, decodedBytes: 100663296 });
  assert.ok(Object.isFrozen(LIBRARY_LIMITS));
});

test('normalizeEdit keeps a selection of at least one sample on sample boundaries', () => {
  const R = 48000;
  const cases = [
    ['defaults: the whole sound, 3 ms fades', [{}, 3, R], { start: 0, end: 3, fadeIn: 0.003, fadeOut: 0.003 }],
    ['no arguments', [], { start: 0, end: 1, fadeIn: 0.003, fadeOut: 0.003 }],
    ['numeric text counts', [{ start: '0.5', end: ' 1.25 ', fadeIn: '0.01' }, 3, R], { start: 0.5, end: 1.25, fadeIn: 0.01, fadeOut: 0.003 }],
    ['empty text and null fall back', [{ start: '', end: null, fadeIn: 'x' }, 2, R], { start: 0, end: 2, fadeIn: 0.003, fadeOut: 0.003 }],
    ['a start past the end takes the last sample', [{ start: 5, end: 2 }, 3, R], { start: 143999 / R, end: 3, fadeIn: 0.5 / R, fadeOut: 0.5 / R }],
    ['an end before the start moves to one sample after it', [{ start: 1, end: 0.5 }, 3, R], { start: 1, end: 48001 / R, fadeIn: 0.5 / R, fadeOut: 0.5 / R }],
    ['times snap to samples', [{ start: 0.10001, end: 0.2 }, 1, 10], { start: 0.1, end: 0.2, fadeIn: 0.003, fadeOut: 0.003 }],
    ['fades are at most 1 s', [{ fadeIn: 5, fadeOut: -1 }, 10, R], { start: 0, end: 10, fadeIn: 1, fadeOut: 0 }],
    ['fades are at most half the selection', [{ start: 0, end: 0.01, fadeIn: 1, fadeOut: 1 }, 1, R], { start: 0, end: 0.01, fadeIn: 0.005, fadeOut: 0.005 }],
    ['not an object', ['junk', 1, R], { start: 0, end: 1, fadeIn: 0.003, fadeOut: 0.003 }],
  ];
  for (const [name, args, expected] of cases) assert.deepEqual(normalizeEdit(...args), expected, name);
});

test('validateAudio checks channels, then memory, then rate and length', () => {
  const cases = [
    [{ numberOfChannels: 3, length: 1e9, sampleRate: 1 }, '请选择单声道或立体声音频。'],
    [{ numberOfChannels: 0, length: 10, sampleRate: 48000 }, '请选择单声道或立体声音频。'],
    [{ numberOfChannels: 2, length: 12582913, sampleRate: 1 }, '素材解码后超出 96 MB 内存预算，请使用较低采样率或较短的素材。'],
    [{ numberOfChannels: 1, length: 10, sampleRate: 7999 }, '这个音频的格式暂不支持。'],
    [{ numberOfChannels: 1, length: 10, sampleRate: 192001 }, '这个音频的格式暂不支持。'],
    [{ numberOfChannels: 1, length: 0, sampleRate: 48000 }, '这个音频的格式暂不支持。'],
  ];
  for (const [buffer, message] of cases) assert.throws(() => validateAudio(buffer), { message }, JSON.stringify(buffer));
  const fine = { numberOfChannels: 2, length: 12582912, sampleRate: 8000 };
  assert.equal(validateAudio(fine), fine, 'exactly 96 MiB passes');
});

function wav(rate, { before = [], frames = 64, fill = 0 } = {}) {
  const { bytes } = makeWav({ rate, frames, channels: [() => fill] });
  if (!before.length) return new Uint8Array(bytes);
  // Extra chunks between "WAVE" and "fmt ".
  const extra = Buffer.concat(before);
  const out = Buffer.concat([bytes.subarray(0, 12), extra, bytes.subarray(12)]);
  out.writeUInt32LE(out.length - 8, 4);
  return new Uint8Array(out);
}

function chunk(id, size) {
  const head = Buffer.alloc(8 + size + (size % 2));
  head.write(id, 0, 'ascii');
  head.writeUInt32LE(size, 4);
  return head;
}

function mp3(frameHeader, { id3 = 0, junk = 0 } = {}) {
  const parts = [];
  if (id3) {
    const tag = Buffer.alloc(10 + id3);
    tag.write('ID3', 0, 'ascii');
    // Sync-safe size with a byte that would look like a frame sync inside the tag body.
    tag[6] = (id3 >> 21) & 0x7f; tag[7] = (id3 >> 14) & 0x7f; tag[8] = (id3 >> 7) & 0x7f; tag[9] = id3 & 0x7f;
    tag[12] = 0xff; tag[13] = 0xfb; tag[14] = 0x94;
    parts.push(tag);
  }
  parts.push(Buffer.alloc(junk), Buffer.from(frameHeader), Buffer.alloc(64));
  return new Uint8Array(Buffer.concat(parts));
}

test('sourceSampleRate: the WAV\'s own rate, the first MP3 frame\'s, else 48000', () => {
  const cases = [
    ['WAV 44.1 kHz', wav(44100), 44100],
    ['WAV 8 kHz', wav(8000), 8000],
    ['WAV after a chunk of odd size', wav(22050, { before: [chunk('LIST', 7)] }), 22050],
    // PCM bytes that look like an MP3 frame must not be read as one.
    ['WAV with a rate out of range goes to the fallback', wav(4000, { fill: -0.0001 }), 48000],
    ['RIFF shorter than 44 bytes', new Uint8Array(Buffer.from('RIFF\0\0\0\0WAVEfmt \xff\xfb\x90\x00', 'latin1')), 48000],
    ['MPEG-1 layer III, 44.1 kHz', mp3([0xff, 0xfb, 0x90, 0x00]), 44100],
    ['MPEG-1, 48 kHz', mp3([0xff, 0xfb, 0x94, 0x00]), 48000],
    ['MPEG-2, 24 kHz', mp3([0xff, 0xf3, 0x94, 0x00]), 24000],
    ['MPEG-2.5, 8 kHz', mp3([0xff, 0xe3, 0x98, 0x00]), 8000],
    ['reserved version, layer, rate or bitrate are skipped', mp3([0xff, 0xeb, 0x90, 0xff, 0xf9, 0x90, 0xff, 0xfb, 0x9c, 0xff, 0xfb, 0xf0, 0xff, 0xfb, 0x00, 0xff, 0xfb, 0x98]), 32000],
    ['the ID3 tag is skipped', mp3([0xff, 0xfb, 0x98, 0x00], { id3: 300 }), 32000],
    ['no frame in the first 64 KiB after the tag', mp3([0xff, 0xfb, 0x90, 0x00], { junk: 65536 }), 48000],
    ['nothing recognisable', new Uint8Array(100), 48000],
    ['empty', new Uint8Array(0), 48000],
  ];
  for (const [name, bytes, rate] of cases) assert.equal(sourceSampleRate(bytes), rate, name);
  assert.equal(sourceSampleRate(wav(32000).buffer), 32000, 'an ArrayBuffer works too');
});

test('waveformPeaks: min and max over every channel per bucket, from 0, finite samples only', () => {
  const left = Float32Array.from([0.5, -0.25, 0.1, NaN, 0.2, Infinity, -Infinity, 0.3]);
  const right = Float32Array.from([0, -0.75, 0, 0, 0.9, 0, 0, 0.3]);
  assert.deepEqual(waveformPeaks([left, right], 4), [
    [-0.75, 0.5], [0, Math.fround(0.1)], [0, Math.fround(0.9)], [0, Math.fround(0.3)],
  ]);
  assert.equal(waveformPeaks([left], 700).length, 8, 'at most one bucket per frame');
  assert.deepEqual(waveformPeaks([Float32Array.from([0.2, 0.4])], 0), [[0, Math.fround(0.4)]]);
  assert.deepEqual(waveformPeaks([Float32Array.from([-0.2, -0.4])], 1), [[Math.fround(-0.4), 0]]);
  assert.deepEqual(waveformPeaks([new Float32Array(0)]), []);
  const buckets = waveformPeaks([new Float32Array(1000).fill(0.1)], 3);
  assert.equal(buckets.length, 3);
});

test('encodeWav writes a canonical 16-bit PCM WAV, rounding half up', () => {
  const left = Float32Array.from([1, -1, 0.5, -0.5, NaN, 2, -3, 0]);
  const right = Float32Array.from([0, 0, 0, 0, 0, 0, 0, -1.5 / 32768]);
  const bytes = Buffer.from(encodeWav([left, right], 44100));
  assert.equal(bytes.length, 44 + 8 * 4);
  assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
  assert.equal(bytes.readUInt32LE(4), bytes.length - 8);
  assert.equal(bytes.toString('ascii', 8, 16), 'WAVEfmt ');
  assert.deepEqual([bytes.readUInt32LE(16), bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24),
    bytes.readUInt32LE(28), bytes.readUInt16LE(32), bytes.readUInt16LE(34)], [16, 1, 2, 44100, 176400, 4, 16]);
  assert.equal(bytes.toString('ascii', 36, 40), 'data');
  assert.equal(bytes.readUInt32LE(40), 32);
  const samples = Array.from({ length: 16 }, (_, i) => bytes.readInt16LE(44 + i * 2));
  assert.deepEqual(samples.filter((_, i) => i % 2 === 0), [32767, -32768, 16384, -16384, 0, 32767, -32768, 0]);
  assert.equal(samples[15], -1, '−1.5 rounds half up to −1');
  const mono = Buffer.from(encodeWav([Float32Array.from([0.25])], 8000));
  assert.deepEqual([mono.readUInt16LE(22), mono.readUInt32LE(28), mono.readUInt16LE(32), mono.readInt16LE(44)], [1, 16000, 2, 8192]);
});

test('encodeWav refuses what is not one or two channels of equal, non-zero length', () => {
  const bad = [
    [[], 48000],
    [[new Float32Array(0)], 48000],
    [[new Float32Array(2), new Float32Array(2), new Float32Array(2)], 48000],
    [[new Float32Array(2), new Float32Array(3)], 48000],
    [[new Float32Array(2)], NaN],
    ['pcm', 48000],
  ];
  for (const [channels, rate] of bad) assert.throws(() => encodeWav(channels, rate), { message: '音频数据无效。' });
});

test('audioChannels lists the buffer\'s channel arrays', () => {
  const data = [new Float32Array(2), new Float32Array(2)];
  const buffer = { numberOfChannels: 2, getChannelData: (c) => data[c] };
  assert.deepEqual(audioChannels(buffer), data);
});

test('base64 and unbase64 are the standard encoding, also across chunk boundaries', () => {
  for (const length of [0, 1, 2, 3, 16384, 16385, 50000]) {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
    const text = base64(bytes);
    assert.equal(text, Buffer.from(bytes).toString('base64'), `length ${length}`);
    assert.deepEqual(unbase64(text), bytes);
    // Engines without their own encoder take the chunked path to the same text.
    const plain = Uint8Array.from(bytes);
    Object.defineProperty(plain, 'toBase64', { value: undefined });
    assert.equal(base64(plain), text, `chunked, length ${length}`);
  }
  const view = new Uint16Array([0x4241]);
  assert.equal(base64(view), 'QUI=');
  assert.equal(base64(view.buffer), 'QUI=');
  assert.throws(() => unbase64('***'));
});

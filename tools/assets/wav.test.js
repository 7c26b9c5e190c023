import { test } from 'node:test';
import assert from 'node:assert/strict';
import { WAV_HEADER_BYTES, encodeWav16, parseWav16, toInt16 } from './wav.js';

test('toInt16 rounds to 16 bits and limits instead of wrapping', () => {
  const cases = [
    [0, 0], [1, 32767], [-1, -32767], [0.5, 16384], [-0.5, -16384], [1.5, 32767], [-7, -32767],
    [1 / 32767, 1], [0.4 / 32767, 0], [-0.6 / 32767, -1],
  ];
  for (const [input, expected] of cases) assert.equal(toInt16(input), expected, `toInt16(${input})`);
});

test('a stereo clip round-trips through the plain 44-byte form', () => {
  const left = [0, 0.25, -0.25, 1, -1];
  const right = [0.5, -0.5, 0, 0.001, 2];
  const bytes = encodeWav16({ sampleRate: 44100, channels: [left, right] });
  assert.equal(bytes.length, WAV_HEADER_BYTES + 5 * 4);
  assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
  assert.equal(bytes.readUInt32LE(4), bytes.length - 8);
  assert.equal(bytes.readUInt32LE(16), 16, 'fmt chunk size');
  assert.equal(bytes.readUInt32LE(28), 44100 * 4, 'byte rate');
  assert.equal(bytes.readUInt16LE(32), 4, 'block align');
  const parsed = parseWav16(bytes);
  assert.equal(parsed.format, 1);
  assert.equal(parsed.channelCount, 2);
  assert.equal(parsed.sampleRate, 44100);
  assert.equal(parsed.bitsPerSample, 16);
  assert.equal(parsed.frames, 5);
  assert.deepEqual([...parsed.channels[0]], left.map(toInt16));
  assert.deepEqual([...parsed.channels[1]], right.map(toInt16));
  // Interleaved by frame: left then right.
  assert.equal(bytes.readInt16LE(WAV_HEADER_BYTES + 4), toInt16(0.25));
  assert.equal(bytes.readInt16LE(WAV_HEADER_BYTES + 6), toInt16(-0.5));
});

test('mono and empty clips keep their header consistent', () => {
  const mono = parseWav16(encodeWav16({ sampleRate: 48000, channels: [[0.1, 0.2, 0.3]] }));
  assert.equal(mono.channelCount, 1);
  assert.equal(mono.blockAlign, 2);
  assert.equal(mono.dataSize, 6);
  const empty = encodeWav16({ sampleRate: 44100, channels: [[], []] });
  assert.equal(empty.length, WAV_HEADER_BYTES);
  assert.equal(parseWav16(empty).frames, 0);
});

test('channels of different lengths and foreign files are refused', () => {
  assert.throws(() => encodeWav16({ sampleRate: 44100, channels: [[0, 0], [0]] }), /same number of frames/);
  for (const bad of [NaN, Infinity, -Infinity]) {
    assert.throws(() => encodeWav16({ sampleRate: 44100, channels: [[0, bad]] }), /not a number/, String(bad));
  }
  const good = encodeWav16({ sampleRate: 44100, channels: [[0, 0], [0, 0]] });
  const broken = (offset, write) => {
    const copy = Buffer.from(good);
    write(copy, offset);
    return copy;
  };
  const cases = [
    ['too short', good.subarray(0, 40), /shorter than a WAV header/],
    ['not RIFF', broken(0, (b) => b.write('RIFX', 0, 'ascii')), /plain RIFF/],
    ['float samples', broken(20, (b) => b.writeUInt16LE(3, 20)), /16-bit PCM/],
    ['24-bit samples', broken(34, (b) => b.writeUInt16LE(24, 34)), /16-bit PCM/],
    ['data past the end', broken(40, (b) => b.writeUInt32LE(64, 40)), /past the end/],
  ];
  for (const [name, bytes, message] of cases) assert.throws(() => parseWav16(bytes), message, name);
});

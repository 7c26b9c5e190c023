// Checks the committed sound files the plug-in embeds, as they are on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkMp3Stream } from './mp3-stream-check.js';
import { parseWav16 } from './wav.js';

const RESOURCES = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'native', 'resources');

// The effect bank's table: file and the length in frames each sound is made to.
const EFFECT_FILES = [
  ['footstep.wav', 5986],
  ['turn-red.wav', 75738],
  ['turn-orange.wav', 75845],
  ['bell-one.wav', 119385],
  ['bell-two.wav', 126258],
];

function dbfs(sample) {
  return 20 * Math.log10(Math.max(Math.abs(sample), 1e-9) / 32768);
}

for (const [file, frames] of EFFECT_FILES) {
  test(`${file} is a plain 16-bit stereo 44.1 kHz WAV of the right length`, () => {
    const bytes = readFileSync(join(RESOURCES, file));
    const wav = parseWav16(bytes);
    assert.equal(bytes.length, 44 + wav.dataSize, 'no chunk after the data');
    assert.equal(wav.riffSize, bytes.length - 8);
    assert.equal(wav.fmtSize, 16);
    assert.equal(wav.format, 1);
    assert.equal(wav.channelCount, 2);
    assert.equal(wav.sampleRate, 44100);
    assert.equal(wav.bitsPerSample, 16);
    assert.equal(wav.blockAlign, 4);
    assert.equal(wav.byteRate, 44100 * 4);
    assert.equal(wav.dataSize % 4, 0);
    assert.ok(Math.abs(wav.frames - frames) <= frames * 0.03, `${wav.frames} frames, table says ${frames}`);
  });

  test(`${file} peaks a few dB below full scale, starts and ends in silence and has width`, () => {
    const wav = parseWav16(readFileSync(join(RESOURCES, file)));
    let peak = 0;
    let difference = 0;
    const [left, right] = wav.channels;
    for (let i = 0; i < wav.frames; i += 1) {
      peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
      difference += Math.abs(left[i] - right[i]);
    }
    assert.ok(peak < 32767, 'no sample at full scale');
    assert.ok(dbfs(peak) <= -3 && dbfs(peak) >= -6, `peak ${dbfs(peak).toFixed(2)} dBFS`);
    // No click: the outermost samples are silent and the first and last 0.2 ms stay quiet.
    for (const channel of wav.channels) {
      assert.ok(Math.abs(channel[0]) <= 1 && Math.abs(channel[wav.frames - 1]) <= 1, 'edges are silent');
      const edge = Math.round(44100 * 0.0002);
      for (let i = 0; i < edge; i += 1) {
        assert.ok(dbfs(channel[i]) < -40, `sample ${i} jumps in at ${dbfs(channel[i]).toFixed(1)} dBFS`);
        assert.ok(dbfs(channel[wav.frames - 1 - i]) < -40, `sample ${wav.frames - 1 - i} stops at ${dbfs(channel[wav.frames - 1 - i]).toFixed(1)} dBFS`);
      }
    }
    assert.ok(difference / wav.frames > 5, 'the sides are not identical');
  });
}

test('soundscape.mp3 passes the stream check as a 44.1 kHz stereo MPEG-1 Layer III stream of about 90 s', () => {
  const bytes = readFileSync(join(RESOURCES, 'soundscape.mp3'));
  const stream = checkMp3Stream(bytes);
  assert.equal(stream.valid, true, stream.reason);
  assert.equal(stream.version, 'MPEG-1');
  assert.equal(stream.sampleRate, 44100);
  assert.equal(stream.channels, 2);
  assert.equal(stream.totalSamples, stream.frames * 1152);
  const seconds = stream.totalSamples / 44100;
  assert.ok(seconds > 88 && seconds < 93, `${seconds.toFixed(2)} s`);
  assert.equal(stream.id3v1, false, 'no ID3v1 tag');
  assert.notEqual(bytes.toString('latin1', bytes.length - 128, bytes.length - 125), 'TAG');
  // Size near a 192 kbit/s constant bitrate stream of that length.
  const kbps = ((bytes.length - stream.audioOffset) * 8) / seconds / 1000;
  assert.ok(Math.abs(kbps - 192) < 1, `${kbps.toFixed(1)} kbit/s`);
});

test('soundscape.mp3 starts with one ID3v2.3 tag that names our title and artist', () => {
  const bytes = readFileSync(join(RESOURCES, 'soundscape.mp3'));
  assert.equal(bytes.toString('latin1', 0, 3), 'ID3');
  assert.equal(bytes[3], 3, 'major version 3');
  assert.equal(bytes[4], 0, 'revision 0');
  assert.equal(bytes[5], 0, 'no flags');
  const stream = checkMp3Stream(bytes);
  assert.equal(stream.id3v2Tags, 1);
  const tag = bytes.toString('latin1', 10, stream.audioOffset);
  assert.ok(tag.includes('TIT2') && tag.includes('Kibbo Courtyard'), 'title frame');
  assert.ok(tag.includes('TPE1') && tag.includes('Kibbo Studio'), 'artist frame');
  assert.equal(bytes[stream.audioOffset], 0xff, 'audio right after the tag');
});

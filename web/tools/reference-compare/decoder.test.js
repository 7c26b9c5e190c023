import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReferenceDecoder } from './decoder.js';
import { makeWav } from '../../../tests/page/support/audio-files.js';

/** A 16-bit WAV whose first channel ramps; `code` 0x11 makes it a compressed (ADPCM) file. */
function wav({ rate, channels, frames, code = 1 }) {
  const { bytes } = makeWav({ rate, frames, channels: Array.from({ length: channels }, () => (i) => (i % 100) / 200) });
  if (code !== 1) {
    bytes.writeUInt16LE(code, 20);
    // The fact chunk compressed files carry, squeezed in place of the first samples' bytes.
    const fact = Buffer.concat([Buffer.from('fact'), Buffer.from([4, 0, 0, 0]), Buffer.alloc(4)]);
    fact.writeUInt32LE(frames, 8);
    return Buffer.concat([bytes.subarray(0, 36), fact, bytes.subarray(36)]);
  }
  return bytes;
}

const asFile = (bytes) => ({ arrayBuffer: async () => Uint8Array.from(bytes).buffer });

function fakeContexts(made, unsupported = []) {
  return (rate) => {
    if (unsupported.includes(rate)) throw new Error('unsupported rate');
    const context = { rate, decodes: 0 };
    context.decodeAudioData = (bytes, resolve) => {
      context.decodes += 1;
      resolve({ sampleRate: rate, length: bytes.byteLength });
    };
    made.push(context);
    return context;
  };
}

test('plain WAV files are read in place, nothing decoded', async () => {
  const made = [];
  const decode = createReferenceDecoder({ createContext: fakeContexts(made) });
  const source = await decode(asFile(wav({ rate: 44100, channels: 2, frames: 300 })));
  assert.deepEqual([source.numberOfChannels, source.length, source.sampleRate], [2, 300, 44100]);
  const range = new Float32Array(3);
  source.copyFromChannel(range, 1, 99);
  assert.deepEqual(Array.from(range), [Math.round(0.495 * 32767) / 32768, 0, Math.round(0.005 * 32767) / 32768].map(Math.fround));
  assert.equal(made.length, 0);
});

test('other files decode at the rate the header declares, one context per rate; refusals come from the header', async () => {
  const made = [];
  const decode = createReferenceDecoder({ createContext: fakeContexts(made, [96000]) });
  const adpcm = (rate) => asFile(wav({ rate, channels: 1, frames: 10, code: 0x11 }));
  assert.equal((await decode(adpcm(44100))).sampleRate, 44100);
  assert.equal((await decode(adpcm(44100))).sampleRate, 44100);
  assert.equal((await decode(adpcm(22050))).sampleRate, 22050);
  // Unknown formats decode at the fallback rate; a rate the engine cannot make falls back too.
  assert.equal((await decode(asFile(Buffer.from('not an audio header at all')))).sampleRate, 48000);
  assert.equal((await decode(adpcm(96000))).sampleRate, 48000);
  assert.deepEqual(made.map((c) => [c.rate, c.decodes]), [[44100, 2], [22050, 1], [48000, 2]]);

  const refused = await decode(asFile(wav({ rate: 8000, channels: 1, frames: 8000 * 301, code: 0x11 })));
  assert.deepEqual(refused, {
    ok: false, code: 'source-too-long', message: '这段音频约 301 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。',
  });
  assert.equal(made.reduce((sum, c) => sum + c.decodes, 0), 5, 'the refused file was never decoded');
});

test('a decoder failure rejects', async () => {
  const decode = createReferenceDecoder({
    createContext: () => ({ decodeAudioData: (bytes, resolve, reject) => reject(new Error('Unable to decode audio data')) }),
  });
  await assert.rejects(decode(asFile(wav({ rate: 48000, channels: 1, frames: 4, code: 0x11 }))), /Unable to decode/);
});

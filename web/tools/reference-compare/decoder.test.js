import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReferenceDecoder } from './decoder.js';
import { makeWav } from '../../../tests/page/support/audio-files.js';

/** A silent 16-bit WAV of the given layout. */
function wav({ rate, channels, frames }) {
  return makeWav({ rate, frames, channels: Array.from({ length: channels }, () => () => 0) }).bytes;
}

const asFile = (bytes) => ({ arrayBuffer: async () => Uint8Array.from(bytes).buffer });

test('decodes at the rate the header declares, one context per rate; refuses from the header alone', async () => {
  const made = [];
  const decode = createReferenceDecoder({
    createContext(rate) {
      if (rate === 96000) throw new Error('unsupported rate');
      const context = { rate, decodes: 0 };
      context.decodeAudioData = (bytes, resolve) => {
        context.decodes += 1;
        resolve({ sampleRate: rate, length: bytes.byteLength });
      };
      made.push(context);
      return context;
    },
  });
  assert.equal((await decode(asFile(wav({ rate: 44100, channels: 2, frames: 10 })))).sampleRate, 44100);
  assert.equal((await decode(asFile(wav({ rate: 44100, channels: 1, frames: 10 })))).sampleRate, 44100);
  assert.equal((await decode(asFile(wav({ rate: 22050, channels: 1, frames: 10 })))).sampleRate, 22050);
  // Unknown formats decode at the fallback rate; a rate the engine cannot make falls back too.
  assert.equal((await decode(asFile(Buffer.from('not an audio header at all')))).sampleRate, 48000);
  assert.equal((await decode(asFile(wav({ rate: 96000, channels: 1, frames: 10 })))).sampleRate, 48000);
  assert.deepEqual(made.map((c) => [c.rate, c.decodes]), [[44100, 2], [22050, 1], [48000, 2]]);

  const refused = await decode(asFile(wav({ rate: 8000, channels: 1, frames: 8000 * 301 })));
  assert.deepEqual(refused, {
    ok: false, code: 'source-too-long', message: '这段音频约 301 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。',
  });
  assert.equal(made.reduce((sum, c) => sum + c.decodes, 0), 5, 'the refused file was never decoded');
});

test('a decoder failure rejects', async () => {
  const decode = createReferenceDecoder({
    createContext: () => ({ decodeAudioData: (bytes, resolve, reject) => reject(new Error('Unable to decode audio data')) }),
  });
  await assert.rejects(decode(asFile(wav({ rate: 48000, channels: 1, frames: 4 }))), /Unable to decode/);
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { EXPEDITION_SOUNDS, expeditionPCM, expeditionWav } from './expedition-sounds.js';

const ROWS = `felt-kick|Felt Kick|impact|毡面底鼓|0.48|54|3|1||鼓组, 柔和, 短促
glass-snap|Glass Snap|impact|玻璃击打|0.24|710|2|3||打击, 明亮, 短促
wood-knock|Wood Knock|impact|木质敲击|0.32|190|2|2||打击, 木质, 干燥
metal-pluck|Metal Pluck|impact|金属拨弦|0.8|330|4|0||拨弦, 金属, 共鸣
tape-pad|Tape Pad|sustain|磁带和弦|3.2|130.8128|4|0||氛围, 和弦, 温暖
air-drone|Air Drone|sustain|空气长音|3.6|98|3|2||氛围, 持续, 低沉
bell-cloud|Bell Cloud|sustain|钟声云层|2.8|261.6256|3|1||氛围, 明亮, 钟声
low-orbit|Low Orbit|sustain|低轨脉动|3.2|65.4064|2|3||氛围, 低频, 脉动
soft-hiss|Soft Hiss|noise|柔和底噪|1.8|400|3|0|5|纹理, 底噪, 柔和
broken-radio|Broken Radio|noise|破碎电台|1.2|1100|2|1|3|纹理, 故障, 颗粒
sea-static|Sea Static|noise|海面静电|2.2|800|4|0|7|纹理, 海浪, 宽松
dust-pulse|Dust Pulse|noise|尘埃脉冲|1.4|600|2|2|4|纹理, 脉冲, 干燥`;

test('the twelve example sounds, as listed, mask only on the noises', () => {
  const expected = ROWS.split('\n').map((row) => {
    const [id, name, type, label, duration, freq, cost, heat, mask, tags] = row.split('|');
    const sound = { id, name, type, label, duration: Number(duration), freq: Number(freq), cost: Number(cost), heat: Number(heat) };
    if (mask) sound.mask = Number(mask);
    sound.tags = tags.split(', ');
    return sound;
  });
  assert.deepEqual(JSON.parse(JSON.stringify(EXPEDITION_SOUNDS)), expected);
  assert.ok(Object.isFrozen(EXPEDITION_SOUNDS) && Object.isFrozen(EXPEDITION_SOUNDS[0].tags));
});

test('every sound fills its length, stays within ±0.75, starts and ends quietly, and is not silent', () => {
  for (const { id, duration, type } of EXPEDITION_SOUNDS) {
    for (const rate of [44100, 22050]) {
      const pcm = expeditionPCM(id, rate);
      assert.ok(pcm instanceof Float32Array);
      assert.equal(pcm.length, Math.ceil(duration * rate), `${id} @ ${rate}`);
      let peak = 0;
      for (const v of pcm) peak = Math.max(peak, Math.abs(v));
      assert.ok(peak <= 0.75 && peak > 0.05, `${id} peak ${peak}`);
      assert.ok(Math.abs(pcm[0]) < 0.02, `${id} starts at ${pcm[0]}`);
      assert.ok(Math.abs(pcm.at(-1)) < 0.02, `${id} ends at ${pcm.at(-1)}`);
      if (type === 'impact') {
        const tail = pcm.subarray(Math.floor(pcm.length * 0.9));
        assert.ok(tail.every((v) => Math.abs(v) < peak * 0.5), `${id} decays`);
      }
    }
  }
  assert.equal(expeditionPCM('felt-kick').length, 21168);
});

test('the same id renders the same samples; sounds differ from one another', () => {
  const hashes = new Set();
  for (const { id } of EXPEDITION_SOUNDS) {
    const a = expeditionWav(id);
    const b = expeditionWav(id);
    assert.deepEqual(a, b, id);
    hashes.add(createHash('sha256').update(a).digest('hex'));
  }
  assert.equal(hashes.size, 12);
});

test('WAV: 44-byte header, mono 16-bit at the rate, samples rounded to the nearest step', () => {
  const rate = 22050;
  const bytes = expeditionWav('glass-snap', rate);
  const pcm = expeditionPCM('glass-snap', rate);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (at, n) => String.fromCharCode(...bytes.subarray(at, at + n));
  assert.deepEqual(
    [text(0, 4), view.getUint32(4, true), text(8, 4), text(12, 4), view.getUint32(16, true), view.getUint16(20, true),
      view.getUint16(22, true), view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true),
      view.getUint16(34, true), text(36, 4), view.getUint32(40, true)],
    ['RIFF', bytes.length - 8, 'WAVE', 'fmt ', 16, 1, 1, rate, rate * 2, 2, 16, 'data', pcm.length * 2],
  );
  assert.equal(bytes.length, 44 + pcm.length * 2);
  for (let i = 0; i < pcm.length; i += 97) assert.equal(view.getInt16(44 + i * 2, true), Math.round(pcm[i] * 32767));
  assert.equal(expeditionWav('felt-kick').length, 44 + 21168 * 2);
});

test('an unknown id is refused', () => {
  for (const id of ['nope', 'Felt-Kick', '', undefined]) {
    assert.throws(() => expeditionPCM(id), { message: 'Unknown expedition sound' });
    assert.throws(() => expeditionWav(id), { message: 'Unknown expedition sound' });
  }
});

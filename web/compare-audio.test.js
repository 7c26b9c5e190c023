import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeCompareSegments, createComparePlayer, COMPARE_REFUSAL } from './compare-audio.js';

const seg = (channels, sampleRate = 48000, frames) => ({
  channels: channels.map((values) => Float32Array.from(values)),
  frames: frames ?? channels[0].length,
  sampleRate,
});

const decode = (slot) => {
  const bytes = Buffer.from(slot.data, 'base64');
  return Array.from({ length: bytes.length / 2 }, (_, i) => bytes.readInt16LE(i * 2));
};

test('encoding: interleaved 16-bit little-endian PCM, limited and rounded', () => {
  const a = seg([[0, 0.5, 1.5, -1, Number.NaN], [1, -0.5, -2, 0.25, Infinity]]);
  const b = seg([[0.1, 0.2, 0.3]], 44100);
  const payload = encodeCompareSegments({ a, b, duration: 0.5 });
  assert.equal(payload.duration, 0.5);
  assert.deepEqual(payload.slots.map(({ data, ...rest }) => rest), [
    { frames: 5, channels: 2, sampleRate: 48000 },
    { frames: 3, channels: 1, sampleRate: 44100 },
  ]);
  assert.deepEqual(decode(payload.slots[0]), [0, 32767, 16384, -16383, 32767, -32767, -32767, 8192, 0, 0]);
  assert.deepEqual(decode(payload.slots[1]), [3277, 6553, 9830]);

  // Declared frames and channel lengths: the smallest wins; a third channel is left out.
  const uneven = { channels: [new Float32Array(10), new Float32Array(8), new Float32Array(10)], frames: 9, sampleRate: 8000 };
  const cut = encodeCompareSegments({ a: uneven, b, duration: 1 }).slots[0];
  assert.deepEqual([cut.frames, cut.channels, Buffer.from(cut.data, 'base64').length], [8, 2, 32]);
});

test('encoding refuses what the plug-in would refuse', () => {
  const fine = seg([[0.1, 0.2]]);
  const cases = [
    ['duration short', { a: fine, b: fine, duration: 0.2 }],
    ['duration long', { a: fine, b: fine, duration: 30.01 }],
    ['duration text', { a: fine, b: fine, duration: '8' }],
    ['no slot', { a: fine, duration: 1 }],
    ['no channels', { a: { channels: [], frames: 2, sampleRate: 48000 }, b: fine, duration: 1 }],
    ['no frames', { a: seg([[]]), b: fine, duration: 1 }],
    ['low rate', { a: fine, b: seg([[0]], 7999), duration: 1 }],
    ['high rate', { a: seg([[0]], 192001), b: fine, duration: 1 }],
    ['over 30.5 s of frames', { a: { channels: [new Float32Array(8000 * 31)], sampleRate: 8000 }, b: fine, duration: 30 }],
  ];
  for (const [name, input] of cases) assert.equal(encodeCompareSegments(input), null, name);
  assert.ok(encodeCompareSegments({ a: { channels: [new Float32Array(8000 * 30.5)], sampleRate: 8000 }, b: fine, duration: 30 }));
});

test('hosted player: the six compare events and their payloads', () => {
  const sent = [];
  const player = createComparePlayer({ native: (name, payload) => sent.push([name, payload]), getAudio: () => assert.fail('no audio') });
  assert.equal(player.isNative(), true);
  assert.equal(player.getPosition(), null);
  assert.equal(player.play(0, 1), false, 'nothing loaded yet');
  assert.equal(player.loadSegments({ a: seg([[0.1]]), b: seg([[0.1]]), duration: 0.1 }), false);
  assert.deepEqual(sent, []);

  const a = seg([new Array(12000).fill(0.25)]);
  assert.equal(player.loadSegments({ a, b: a, duration: 0.25 }), true);
  assert.equal(player.setVolume(1.5), 1);
  assert.equal(player.setVolume('x'), 0);
  assert.equal(player.setVolume(0.6), 0.6);
  assert.equal(player.play('a', 3.2), true);
  assert.equal(player.select('b'), true);
  player.play(1, -4);
  for (const source of ['track', 'reference', 'both', undefined]) player.setLiveSource(source);
  player.stop();
  assert.deepEqual(sent.slice(1), [
    ['compareVolume', { volume: 1 }],
    ['compareVolume', { volume: 0 }],
    ['compareVolume', { volume: 0.6 }],
    ['comparePlay', { slot: 0, position: 3.2, volume: 0.6 }],
    ['compareSelect', { slot: 1 }],
    ['comparePlay', { slot: 1, position: 0, volume: 0.6 }],
    ['compareLive', { mode: 1 }],
    ['compareLive', { mode: 2 }],
    ['compareLive', { mode: 0 }],
    ['compareLive', { mode: 0 }],
    ['compareStop', {}],
  ]);
  assert.equal(sent[0][0], 'compareLoad');
  assert.equal(sent[0][1].slots.length, 2);
});

test('hosted player: a refusal from the plug-in stops the kept pair and unloads', () => {
  const sent = [];
  const player = createComparePlayer({ native: (name) => sent.push(name) });
  const a = seg([new Array(12000).fill(0.25)]);
  player.loadSegments({ a, b: a, duration: 0.25 });
  let told = 0;
  const unsubscribe = player.onRefusal(() => { told += 1; });
  assert.equal(player.handleNativeMessage('便签未保存：数据格式无效或内容过长。'), false);
  assert.equal(told, 0);
  assert.equal(player.handleNativeMessage(COMPARE_REFUSAL), true);
  assert.equal(told, 1);
  assert.deepEqual(sent, ['compareLoad', 'compareStop']);
  assert.equal(player.play(0, 0), false, 'the refused pair cannot be played');
  unsubscribe();
  player.handleNativeMessage(COMPARE_REFUSAL);
  assert.equal(told, 1);
});

/** A Web Audio stand-in that records gain automation and source starts and stops. */
function fakeAudio() {
  const events = [];
  const context = {
    currentTime: 10,
    destination: {},
    createBuffer: (channels, frames, rate) => ({
      numberOfChannels: channels, length: frames, sampleRate: rate, duration: frames / rate,
      copyToChannel: (data, c) => events.push(['copy', c, data.length]),
    }),
    createGain() {
      const param = {
        value: 0,
        setValueAtTime: (v, t) => { param.value = v; events.push(['set', v, t]); },
        linearRampToValueAtTime: (v, t) => events.push(['ramp', v, Math.round(t * 1000) / 1000]),
        setTargetAtTime: (v, t, c) => events.push(['target', v, t, c]),
        cancelScheduledValues: () => {},
      };
      return { gain: param, connect: () => {}, disconnect: () => {} };
    },
    createBufferSource() {
      return {
        connect: () => {},
        addEventListener: () => {},
        start: (t, offset) => events.push(['start', t, offset]),
        stop: (t) => events.push(['stop', Math.round(t * 1000) / 1000]),
      };
    },
  };
  return { context, events };
}

test('standalone player: looping sources with 12 ms fades, switching at the same position', () => {
  const { context, events } = fakeAudio();
  let made = 0;
  const player = createComparePlayer({ getAudio: () => { made += 1; return context; } });
  assert.equal(player.isNative(), false);
  const a = seg([new Array(48000).fill(0.1), new Array(48000).fill(0.1)]);
  const b = seg([new Array(44100).fill(0.2)], 44100);
  assert.equal(player.loadSegments({ a, b, duration: 1 }), true);
  assert.equal(made, 0, 'the audio context waits for the first play');
  player.setVolume(0.5);
  assert.equal(player.play('a', 1.25), true);
  assert.deepEqual(events.splice(0), [['copy', 0, 48000], ['copy', 1, 48000], ['set', 0, 10], ['ramp', 0.5, 10.012], ['start', 10, 0.25]]);

  context.currentTime = 10.5;
  assert.equal(player.getPosition(), 0.75);
  player.select('b');
  // B starts fading in where A was; A holds its level and fades out, stopping 10 ms after.
  assert.deepEqual(events.splice(0), [['copy', 0, 44100], ['set', 0, 10.5], ['ramp', 0.5, 10.512], ['start', 10.5, 0.75],
    ['set', 0, 10.5], ['ramp', 0, 10.512], ['stop', 10.522]]);
  player.setVolume(0.9);
  assert.deepEqual(events.splice(0), [['target', 0.9, 10.5, 0.02]]);
  context.currentTime = 11.7;
  assert.ok(Math.abs(player.getPosition() - 0.95) < 1e-9);
  player.stop();
  assert.deepEqual(events.splice(0).slice(-2), [['ramp', 0, 11.712], ['stop', 11.722]]);
  assert.equal(player.getPosition(), null);
  assert.equal(player.select('a'), false, 'nothing is playing to switch from');
  player.destroy();
  assert.equal(player.play('a', 0), false);
});

// The court soundscape and effect sounds away from a browser: the parameter mapping, the hosted
// events, and the standalone players driven through a small stand-in for Web Audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { courtMusicParameters, courtVolume, createCourtAudio, crossfadeLoop } from './court-audio.js';
import { COURT_SFX, createCourtSfx } from './court-sfx.js';

function param(value = 1) {
  const events = [];
  return {
    value,
    events,
    setTargetAtTime(target, at, constant) { events.push(['target', target, at, constant]); this.value = target; },
    setValueAtTime(target, at) { events.push(['set', target, at]); this.value = target; },
    linearRampToValueAtTime(target, at) { events.push(['ramp', target, at]); this.value = target; },
    cancelScheduledValues(at) { events.push(['cancel', at]); },
  };
}

function fakeBuffer(channels, length, sampleRate) {
  const data = Array.from({ length: channels }, () => Float32Array.from({ length }, (_, i) => i));
  return { numberOfChannels: channels, length, sampleRate, duration: length / sampleRate, getChannelData: (c) => data[c] };
}

/** A stand-in audio context: nodes record what they were told; time moves by hand. */
function fakeAudio() {
  const audio = {
    currentTime: 0,
    destination: {},
    sources: [],
    gains: [],
    decoded: 0,
    createGain() {
      const node = { gain: param(1), connect() {}, disconnect() {} };
      audio.gains.push(node);
      return node;
    },
    createStereoPanner() {
      return { pan: param(0), connect() {}, disconnect() {} };
    },
    createBufferSource() {
      const listeners = [];
      const source = {
        started: null,
        stopped: null,
        connect() {},
        start(at, offset = 0) { this.started = [at, offset]; },
        stop(at) { this.stopped = at; },
        addEventListener(name, handler) { listeners.push(handler); },
        end() { for (const handler of listeners) handler(); },
      };
      audio.sources.push(source);
      return source;
    },
    decodeAudioData(bytes) {
      audio.decoded += 1;
      return Promise.resolve(fakeBuffer(2, bytes.byteLength, 1000));
    },
  };
  return audio;
}

/** A fetch whose answers wait until the test lets them through. */
function gatedFetch({ fail = () => false } = {}) {
  const waiting = [];
  const calls = [];
  const fetchFile = (url) => {
    calls.push(url);
    const answer = fail(url) ? { ok: false } : { ok: true, arrayBuffer: async () => new ArrayBuffer(4000) };
    return new Promise((resolve) => waiting.push(() => resolve(answer)));
  };
  const settle = async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  };
  const flush = async () => {
    await settle();
    while (waiting.length) {
      while (waiting.length) waiting.shift()();
      await settle();
    }
  };
  return { fetchFile, calls, flush };
}

test('court parameters: the report and the stored settings, limited', () => {
  const report = { active: true, root: 146.8324, turn: 1.25, view: 2.5, echo: true, power: false, bells: 5 };
  assert.deepEqual(courtMusicParameters(report, 2, 0.8), {
    active: true, mode: 2, volume: 0.8, root: 146.8324, turn: 1.25, view: 2.5, motion: 0, echo: 1, power: 0, bells: 3,
  });
  const cases = [
    [[report, 0, 0.5], { active: false, mode: 1 }],
    [[report, undefined, 0.5], { active: false, mode: 1 }],
    [[report, 1, 0.5], { active: true, mode: 1 }],
    [[report, 3, 0.5], { active: true, mode: 1 }],
    [[{ ...report, active: false }, 2, 0.5], { active: false, mode: 2 }],
    [[report, 2, 'x'], { volume: 0.35 }],
    [[report, 2, -1], { volume: 0 }],
    [[report, 2, 7], { volume: 1 }],
    [[report, 2, 0], { volume: 0, active: true }],
    [[{ active: true, root: 20 }, 2, 1], { root: 80, turn: 0, view: 0, echo: 0, power: 0, bells: 0 }],
    [[{ active: true, root: 999, bells: -2, power: 1 }, 2, 1], { root: 300, bells: 0, power: 1 }],
    [[{ active: true }, 2, 1], { root: 130.8128 }],
    [[null, 2, 1], { active: false, root: 130.8128, motion: 0 }],
  ];
  for (const [args, expected] of cases) {
    const result = courtMusicParameters(...args);
    for (const [key, value] of Object.entries(expected)) assert.equal(result[key], value, `${JSON.stringify(args)} ${key}`);
  }
  assert.deepEqual([courtVolume(0.2), courtVolume(NaN), courtVolume(null)], [0.2, 0.35, 0.35]);
});

test('hosted: every update goes out as courtAudio, stop sends only active false; effects go by id while active', () => {
  const sent = [];
  const native = (event, payload) => sent.push([event, payload]);
  const noAudio = () => { throw new Error('hosted pages never touch Web Audio'); };
  const music = createCourtAudio(native, noAudio);
  const on = courtMusicParameters({ active: true }, 2, 0.5);
  const off = courtMusicParameters({ active: true }, 0, 0.5);
  music.update(on);
  music.update(off);
  music.stop();
  assert.deepEqual(sent, [['courtAudio', on], ['courtAudio', off], ['courtAudio', { active: false }]]);

  sent.length = 0;
  const sfx = createCourtSfx(native, noAudio);
  assert.equal(sfx.play('footstep'), false, 'nothing before the game is active');
  sfx.configure(on);
  assert.deepEqual(['footstep', 'bell-two', 'Footstep', 'drum', undefined].map((id) => sfx.play(id)), [true, true, false, false, false]);
  sfx.configure(off);
  assert.equal(sfx.play('bell-one'), false);
  assert.deepEqual(sent, [['courtSfx', { id: 'footstep' }], ['courtSfx', { id: 'bell-two' }]]);
});

test('the loop is cross-faded over min(0.15 s, a quarter of the file) and starts after the overlap', () => {
  const buffer = fakeBuffer(2, 4000, 1000);
  assert.equal(crossfadeLoop(buffer), 0.15);
  const data = buffer.getChannelData(1);
  // Sample n of the tail: tail × (1 − n/150) + head × n/150.
  for (const n of [0, 1, 75, 149]) {
    assert.ok(Math.abs(data[3850 + n] - ((3850 + n) * (1 - n / 150) + n * (n / 150))) < 1e-3, `tail ${n}`);
  }
  assert.equal(data[3849], 3849);
  const short = fakeBuffer(1, 400, 1000);
  assert.equal(crossfadeLoop(short), 0.1);
});

test('standalone soundscape: mode 2 loops the recording, a stop mid-decode prevents a stale start, the loop resumes where it stopped', async () => {
  const audio = fakeAudio();
  const net = gatedFetch();
  const music = createCourtAudio(null, () => audio, net.fetchFile);
  music.update(courtMusicParameters({ active: true }, 1, 0.5));
  await net.flush();
  assert.deepEqual(net.calls, [], 'mode 1 plays no soundscape');

  music.update(courtMusicParameters({ active: true }, 2, 0.5));
  music.update(courtMusicParameters({ active: true }, 1, 0.5));
  await net.flush();
  assert.deepEqual(net.calls, ['soundscape.mp3']);
  assert.equal(audio.sources.length, 0, 'switching to mode 1 while decoding never starts it');

  music.update(courtMusicParameters({ active: true, view: 1 }, 2, 0.5));
  await net.flush();
  assert.equal(net.calls.length, 1, 'decoded once');
  const [loop] = audio.sources;
  assert.deepEqual([loop.loop, loop.loopStart, loop.loopEnd, loop.started], [true, 0.15, 4, [0, 0]]);

  audio.currentTime = 5;
  music.stop();
  assert.ok(Math.abs(loop.stopped - 5.2) < 1e-9);
  music.update(courtMusicParameters({ active: true }, 2, 0.5));
  const resumed = audio.sources[1];
  // 5 s into a 4 s file whose loop runs from 0.15 s: 0.15 + 1.
  assert.ok(Math.abs(resumed.started[1] - 1.15) < 1e-9, `${resumed.started[1]}`);
});

test('standalone soundscape: a failed fetch is forgotten and tried again; a missing context stays silent', async () => {
  let failing = true;
  const audio = fakeAudio();
  const net = gatedFetch({ fail: () => failing });
  const music = createCourtAudio(null, () => audio, net.fetchFile);
  music.update(courtMusicParameters({ active: true }, 2, 0.5));
  await net.flush();
  assert.equal(audio.sources.length, 0);
  failing = false;
  music.update(courtMusicParameters({ active: true }, 2, 0.5));
  await net.flush();
  assert.deepEqual([net.calls.length, audio.sources.length], [2, 1]);

  const silent = createCourtAudio(null, () => { throw new Error('no audio'); }, net.fetchFile);
  assert.doesNotThrow(() => silent.update(courtMusicParameters({ active: true }, 2, 0.5)));
  assert.doesNotThrow(() => silent.stop());
});

test('standalone effects: loaded ahead on activation, dropped when late, inactive or from an earlier activation', async () => {
  let clock = 0;
  const audio = fakeAudio();
  const net = gatedFetch();
  const sfx = createCourtSfx(null, () => audio, net.fetchFile, () => clock);
  assert.equal(sfx.play('footstep'), false);
  sfx.configure(courtMusicParameters({ active: true }, 1, 0.5));
  assert.equal(sfx.play('footstep'), true);
  await Promise.resolve();
  assert.deepEqual(net.calls, Object.values(COURT_SFX).map((sound) => sound.file));
  clock = 181;
  await net.flush();
  assert.equal(audio.sources.length, 0, 'a sound 181 ms late is dropped');

  assert.equal(sfx.play('bell-one'), true);
  await net.flush();
  assert.equal(audio.sources.length, 1);
  const voice = audio.sources[0];
  assert.deepEqual(voice.started, [0, 0]);

  // Off and on again before a loaded sound could start: it belongs to the old activation.
  const lateNet = gatedFetch();
  const late = createCourtSfx(null, () => audio, lateNet.fetchFile, () => clock);
  late.configure(courtMusicParameters({ active: true }, 1, 0.5));
  assert.equal(late.play('footstep'), true);
  late.configure(courtMusicParameters({ active: false }, 1, 0.5));
  late.configure(courtMusicParameters({ active: true }, 1, 0.5));
  await lateNet.flush();
  assert.equal(audio.sources.length, 1);

  sfx.configure(courtMusicParameters({ active: false }, 1, 0.5));
  assert.ok(Math.abs(voice.stopped - 0.025) < 1e-9, 'going inactive releases every voice');
});

test('standalone effects: twelve sounding, the oldest is released first; sixteen not yet drained, the new one is dropped', async () => {
  const audio = fakeAudio();
  const net = gatedFetch();
  const sfx = createCourtSfx(null, () => audio, net.fetchFile, () => 0);
  sfx.configure(courtMusicParameters({ active: true }, 1, 1));
  await net.flush();
  const ring = async (count) => {
    for (let i = 0; i < count; i += 1) sfx.play('footstep');
    await net.flush();
  };
  await ring(12);
  assert.equal(audio.sources.length, 12);
  assert.ok(audio.sources.every((source) => source.stopped === null));
  await ring(1);
  assert.equal(audio.sources.length, 13);
  assert.notEqual(audio.sources[0].stopped, null, 'the thirteenth released the oldest');
  assert.ok(audio.sources.slice(1).every((source) => source.stopped === null));
  await ring(3);
  assert.equal(audio.sources.length, 16);
  await ring(1);
  assert.equal(audio.sources.length, 16, 'sixteen voices still draining: the new sound is dropped');
  audio.sources[0].end();
  await ring(1);
  assert.equal(audio.sources.length, 17, 'once a released voice has drained there is room again');

  // A voice rises to volume × its gain in 2 ms; a volume change glides the live voices.
  const gain = audio.gains.at(-1).gain;
  assert.deepEqual(gain.events, [['set', 0, 0], ['ramp', 0.3, 0.002]]);
  sfx.configure(courtMusicParameters({ active: true }, 1, 0.5));
  assert.deepEqual(gain.events.at(-1), ['target', 0.15, 0, 0.01]);
  const released = audio.gains[1].gain;
  assert.deepEqual(released.events.at(-1), ['ramp', 0, 0.02], 'a released voice is not brought back');
});

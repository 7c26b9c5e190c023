import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  validBpm, beatTimes, clamp, createDuel, pickDuel, undoDuel, duelWinners, previewGain,
} from './engine.js';

function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}

function plain(state) {
  return JSON.parse(JSON.stringify(state));
}

test('validBpm keeps tempi in 20..400 and refuses the rest', () => {
  const cases = [
    [120, 120],
    [20, 20],
    [400, 400],
    [127.5, 127.5],
    [33.333, 33.333],
    ['98', 98],
    ['  140.25 ', 140.25],
    [19.99, null],
    [400.01, null],
    [0, null],
    [-120, null],
    [NaN, null],
    [Infinity, null],
    [-Infinity, null],
    [null, null],
    [undefined, null],
    ['', null],
    ['fast', null],
    [{}, null],
    [[], null],
    [Symbol('bpm'), null],
    [{ valueOf() { throw new Error('no'); } }, null],
  ];
  for (const [input, expected] of cases) {
    assert.equal(validBpm(input), expected, `validBpm(${String(input)})`);
  }
});

test('beatTimes at 120 BPM gives straight, dotted and triplet lengths', () => {
  const rows = beatTimes(120);
  const straight = [
    ['1/1', 2000], ['1/2', 1000], ['1/4', 500], ['1/8', 250], ['1/16', 125], ['1/32', 62.5],
  ];
  assert.equal(rows.length, straight.length);
  straight.forEach(([label, ms], index) => {
    const row = rows[index];
    assert.equal(row.label, label);
    assert.equal(row.straight, ms);
    assert.equal(row.dotted, ms * 1.5);
    assert.ok(Math.abs(row.triplet - (ms * 2) / 3) < 1e-9, `${label} triplet`);
  });
  assert.equal(rows[2].dotted, 750);
  assert.ok(Math.abs(rows[2].triplet - 333.3333333333) < 1e-6);
});

test('beatTimes takes converted and fractional tempi and refuses bad ones', () => {
  assert.equal(beatTimes('60')[2].straight, 1000);
  assert.ok(Math.abs(beatTimes(90.5)[2].straight - 60000 / 90.5) < 1e-9);
  for (const bad of [19.99, 400.01, NaN, Infinity, null, 'x']) {
    assert.throws(() => beatTimes(bad), (error) => error instanceof RangeError
      && error.message === 'BPM must be 20–400', `beatTimes(${String(bad)})`);
  }
});

test('clamp limits to the range', () => {
  const cases = [[5, 0, 10, 5], [-1, 0, 10, 0], [11, 0, 10, 10], [0, 0, 10, 0], [10, 0, 10, 10],
    [-3.5, -24, 24, -3.5], [30, -24, 24, 24]];
  for (const [value, min, max, expected] of cases) assert.equal(clamp(value, min, max), expected);
});

test('createDuel starts with every id pending', () => {
  const ids = deepFreeze(['a', 'b', 'c']);
  const state = createDuel(ids);
  assert.deepEqual(plain(state), { pending: ['a', 'b', 'c'], kept: [], rejected: [], round: 0,
    history: [] });
  assert.notEqual(state.pending, ids);
});

test('engine misuse throws the documented errors', () => {
  const cases = [
    [() => createDuel([]), RangeError, 'Import at least two samples'],
    [() => createDuel(['only']), RangeError, 'Import at least two samples'],
    [() => createDuel(undefined), RangeError, 'Import at least two samples'],
    [() => createDuel(['a', 'b', 'a']), Error, 'Sample IDs must be unique'],
    [() => pickDuel(createDuel(['a', 'b']), [2]), RangeError, 'Invalid selection'],
    [() => pickDuel(createDuel(['a', 'b']), [-1]), RangeError, 'Invalid selection'],
    [() => pickDuel(createDuel(['a', 'b']), ['0']), RangeError, 'Invalid selection'],
    [() => pickDuel(createDuel(['a', 'b']), [0, 0.5]), RangeError, 'Invalid selection'],
    [() => pickDuel(createDuel(['a', 'b']), null), RangeError, 'Invalid selection'],
  ];
  for (const [run, type, message] of cases) {
    assert.throws(run, (error) => error instanceof type && error.message === message, message);
  }
});

test('pickDuel sorts the pair into kept and rejected, A before B', () => {
  const cases = [
    // picks, kept, rejected
    [[0], ['a'], ['b']],
    [[1], ['b'], ['a']],
    [[0, 1], ['a', 'b'], []],
    [[1, 0], ['a', 'b'], []],
    [[], [], ['a', 'b']],
    [[1, 1], ['b'], ['a']],
  ];
  for (const [picks, kept, rejected] of cases) {
    const state = pickDuel(deepFreeze(createDuel(['a', 'b', 'c', 'd'])), deepFreeze(picks));
    assert.deepEqual([...state.kept], kept, `picks ${JSON.stringify(picks)}`);
    assert.deepEqual([...state.rejected], rejected, `picks ${JSON.stringify(picks)}`);
    assert.deepEqual([...state.pending], ['c', 'd']);
    assert.equal(state.round, 1);
  }
});

test('five samples make two pairs and the fifth wins unjudged', () => {
  const ids = ['s1', 's2', 's3', 's4', 's5'];
  let state = createDuel(ids);
  // The arena label reads ".. / 02": two pairs of five.
  assert.equal(Math.floor(ids.length / 2), 2);
  assert.equal(state.round + 1, 1);
  state = pickDuel(state, [1]);
  assert.equal(state.round + 1, 2);
  assert.equal(state.pending.length >= 2, true, 'second pair is still to come');
  state = pickDuel(state, [0]);
  assert.equal(state.pending.length, 1, 'finished after two pairs');
  assert.deepEqual(duelWinners(state), ['s2', 's3', 's5']);
  assert.deepEqual([...state.rejected], ['s1', 's4']);
  // A finished duel ignores further picks, even invalid ones.
  assert.equal(pickDuel(state, [0]), state);
  assert.equal(pickDuel(state, [7]), state);
});

test('undo from the results returns to the last pair and all the way back', () => {
  const start = createDuel(['a', 'b', 'c', 'd']);
  const first = pickDuel(start, [0]);
  const done = pickDuel(first, [0, 1]);
  assert.equal(done.pending.length, 0);
  const back = undoDuel(done);
  assert.deepEqual(plain(back), plain(first));
  assert.deepEqual([...back.pending.slice(0, 2)], ['c', 'd']);
  const origin = undoDuel(back);
  assert.deepEqual(plain(origin), plain(start));
  assert.equal(undoDuel(origin), origin, 'nothing left to undo');
});

test('history holds flat snapshots of the state before each pair', () => {
  let state = createDuel(['a', 'b', 'c', 'd', 'e', 'f']);
  state = pickDuel(state, [0]);
  state = pickDuel(state, []);
  state = pickDuel(state, [1]);
  assert.equal(state.history.length, 3);
  state.history.forEach((snapshot, index) => {
    assert.deepEqual(Object.keys(snapshot).sort(), ['kept', 'pending', 'rejected', 'round']);
    assert.equal(snapshot.round, index);
  });
  assert.deepEqual(plain(state.history[2]), { pending: ['e', 'f'], kept: ['a'],
    rejected: ['b', 'c', 'd'], round: 2 });
});

test('rejecting both on every pair leaves no winners; keeping both keeps all', () => {
  let rejectAll = createDuel(['a', 'b', 'c', 'd']);
  rejectAll = pickDuel(pickDuel(rejectAll, []), []);
  assert.deepEqual(duelWinners(rejectAll), []);
  let keepAll = createDuel(['a', 'b', 'c', 'd']);
  keepAll = pickDuel(pickDuel(keepAll, [0, 1]), [1, 0]);
  assert.deepEqual(duelWinners(keepAll), ['a', 'b', 'c', 'd']);
});

test('duel operations never change their inputs', () => {
  const ids = deepFreeze(['a', 'b', 'c', 'd', 'e']);
  const start = createDuel(ids);
  const before = plain(start);
  const picked = pickDuel(start, deepFreeze([0]));
  assert.deepEqual(plain(start), before);
  const afterPick = plain(picked);
  const twice = pickDuel(picked, [1]);
  undoDuel(twice);
  duelWinners(twice).push('x');
  assert.deepEqual(plain(picked), afterPick);
  assert.deepEqual([...ids], ['a', 'b', 'c', 'd', 'e']);
  // States are frozen values, so a caller cannot change one in place by accident.
  assert.throws(() => { twice.kept.push('z'); }, TypeError);
});

test('previewGain brings the audible RMS to 0.15 within the peak and boost limits', () => {
  const filled = (length, value) => new Float32Array(length).fill(value);
  // Active samples alternating +-0.05 with one peak at 0.5: RMS stays ~0.05 over many samples.
  const rmsFive = new Float32Array(100000).map((_, i) => (i % 2 ? 0.05 : -0.05));
  rmsFive[0] = 0.5;
  const cases = [
    ['silence matched', [filled(64, 0)], true, 0],
    ['silence unmatched', [filled(64, 0)], false, 0.65],
    ['no channels', [], true, 0],
    ['loud sample unmatched', [filled(64, 0.9)], false, 0.65],
    // 0.001 itself is not above the floor (a Float32Array would round it up, so use plain arrays).
    ['only at the floor', [[0.001, -0.001, 0.0005]], true, 0],
    ['rms 0.05 peak 0.5', [rmsFive], true, 1.6],
    ['quiet capped at 4', [filled(64, 0.01)], true, 4],
    ['peak-limited', [[0.9, ...Array(99).fill(0.05)]], true, 0.8 / 0.9],
    ['rms-limited', [filled(64, 0.3)], true, 0.15 / Math.fround(0.3)],
  ];
  for (const [name, channels, match, expected] of cases) {
    assert.ok(Math.abs(previewGain(channels, match) - expected) < 1e-6,
      `${name}: ${previewGain(channels, match)} vs ${expected}`);
  }
});

test('previewGain ignores near-silent samples for the RMS but not for the peak', () => {
  // Samples at or under 0.001 must not drag the RMS down (0.15 / 0.3 = 0.5, not less).
  const left = [0.3, 0.3, 0.001, 0.001];
  const right = new Float32Array([-0.3, 0.0005, -0.0009, 0]);
  assert.ok(Math.abs(previewGain([left, right]) - 0.5) < 1e-6);
  // ...while a sample just above the floor counts.
  assert.ok(previewGain([[0.3, 0.0011]]) > 0.5);
  assert.equal(previewGain([left, right], true), previewGain([left, right]));
  // Plain arrays work too, and the input stays untouched.
  const plainChannel = deepFreeze([0.2, -0.2]);
  assert.ok(Math.abs(previewGain([plainChannel]) - 0.75) < 1e-9);
});

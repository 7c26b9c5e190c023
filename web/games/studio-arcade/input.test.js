import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyName, createHeldKeys, createRepeat } from './input.js';

test('key names: single letters in lower case, named keys unchanged', () => {
  for (const [key, name] of [['A', 'a'], ['z', 'z'], [' ', ' '], ['ArrowLeft', 'ArrowLeft'], ['Shift', 'Shift'], ['1', '1']]) {
    assert.equal(keyName(key), name);
  }
});

test('a held key acts on its first press only', () => {
  const held = createHeldKeys();
  assert.equal(held.press('a'), true);
  assert.equal(held.press('a'), false);
  assert.equal(held.has('d', 'a'), true);
  held.release('a');
  assert.equal(held.press('a'), true);
  held.clear();
  assert.equal(held.has('a'), false);
});

/** Moves counted at each frame time (seconds since the press) for frames of `dt`. */
function movesAt(repeat, dt, until) {
  const times = [];
  for (let t = dt; t <= until + 1e-12; t += dt) {
    for (let n = repeat.tick(dt); n > 0; n -= 1) times.push(Math.round(t * 1000));
  }
  return times;
}

test('auto-repeat: after 0.16 s, then every 0.05 s, at the first frame each falls due', () => {
  const cases = [
    [0.01, [160, 210, 260, 310]],
    [0.02, [160, 220, 260, 320]],
    [0.04, [160, 240, 280, 320]],
  ];
  for (const [dt, expected] of cases) {
    const repeat = createRepeat();
    repeat.press(-1);
    assert.deepEqual(movesAt(repeat, dt, 0.33), expected, `frames of ${dt}`);
  }
});

test('auto-repeat: changing direction restarts the count; releasing hands over to the other key', () => {
  const repeat = createRepeat();
  repeat.press(-1);
  repeat.tick(0.15);
  repeat.press(1);
  assert.equal(repeat.direction, 1);
  assert.equal(repeat.tick(0.15), 0, 'count restarted');
  assert.equal(repeat.tick(0.01), 1);
  repeat.release(1);
  assert.equal(repeat.direction, -1, 'left is still held');
  assert.equal(repeat.tick(0.159), 0);
  assert.equal(repeat.tick(0.001), 1);
  repeat.release(-1);
  assert.equal(repeat.direction, 0);
  assert.equal(repeat.tick(1), 0);
  repeat.press(1);
  repeat.clear();
  assert.equal(repeat.tick(1), 0);
});

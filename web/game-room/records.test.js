import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyGamePatch, countPlay, addPlayTime } from './records.js';

test('save patches replace keys shallowly, court one level deeper, room keys untouched', () => {
  const record = { sessions: 3, seconds: 40, best: 5, court: { audioMode: 2, audioVolume: 0.6, run: { a: 1 }, unlocked: 1 } };
  const patch = { best: 9, sessions: 0, seconds: 1, court: { run: { b: 2 }, unlocked: 2, completed: [0] } };
  const next = applyGamePatch(record, patch);
  assert.deepEqual(next, {
    sessions: 3, seconds: 40, best: 9,
    court: { audioMode: 2, audioVolume: 0.6, run: { b: 2 }, unlocked: 2, completed: [0] },
  });
  assert.equal(record.best, 5, 'the stored record is not changed in place');
  // What is stored is a copy: the game changing its own value later changes nothing.
  patch.court.completed.push(1);
  assert.deepEqual(next.court.completed, [0]);
  // Other keys that hold objects are replaced whole.
  assert.deepEqual(applyGamePatch({ run: { a: 1, b: 2 } }, { run: { a: 3 } }), { run: { a: 3 } });
  assert.deepEqual(applyGamePatch({ court: 'old' }, { court: { run: 1 } }), { court: { run: 1 } });
  for (const bad of [null, 5, 'x', [1, 2]]) assert.deepEqual(applyGamePatch({ a: 1 }, bad), { a: 1 });
});

test('plays are counted and play time keeps the part below a whole second', () => {
  assert.equal(countPlay({}).sessions, 1);
  assert.equal(countPlay({ sessions: 'x' }).sessions, 1);
  assert.equal(countPlay({ sessions: 4.7 }).sessions, 5);

  // Ten pauses after 1.4 s each record 14 s in all, not 10.
  let record = { seconds: 0 };
  let carry = 0;
  for (let i = 0; i < 10; i += 1) ({ record, carry } = addPlayTime(record, carry + 1.4));
  assert.equal(record.seconds + Math.round(carry), 14);
  assert.ok(Math.abs(record.seconds + carry - 14) < 1e-9);

  const cases = [[0, 0.49, 0, 0.49], [0, 0.5, 1, -0.5], [7, 2.6, 10, -0.4], [-3, 1, 1, 0], [5, Number.NaN, 5, 0], [5, -0.4, 5, -0.4]];
  for (const [seconds, unrecorded, expected, rest] of cases) {
    const result = addPlayTime({ seconds }, unrecorded);
    assert.equal(result.record.seconds, expected, `${seconds} + ${unrecorded}`);
    assert.ok(Math.abs(result.carry - rest) < 1e-9, `carry of ${seconds} + ${unrecorded}`);
  }
});

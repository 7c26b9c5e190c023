import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newCourtRun, courtAction, buildCourt, courtRoom } from './courtyard-engine.js';
import {
  courtStateKey, courtActions, analyseCourt, startCourtAudit, generatedFingerprint, validatedCourt, startCourtSearch,
} from './courtyard-solver.js';

const UNLIMITED = { maxStates: Infinity, maxMs: Infinity };

/** A clock that moves only when the test says so. */
function manualClock() {
  let time = 0;
  const clock = () => time;
  clock.advance = (ms) => {
    time += ms;
  };
  return clock;
}

function replay(start, solution) {
  const state = structuredClone(start);
  for (const action of solution) assert.equal(courtAction(state, action).changed, true, JSON.stringify(action));
  return state;
}

test('the eight chapters and seed 1 are fair, with their reachable states and shortest solutions', () => {
  const cases = [
    ['I', newCourtRun(0), 32, 10],
    ['II', newCourtRun(1), 240, 17],
    ['III', newCourtRun(2), 1552, 34],
    ['IV', newCourtRun(3), 1316, 24],
    ['V', newCourtRun(4), 4880, 44],
    ['VI', newCourtRun(5), 28, 6],
    ['VII', newCourtRun(6), 288, 23],
    ['VIII', newCourtRun(7), 9728, 54],
    ['seed 1', newCourtRun(0, 1), 240, 20],
  ];
  for (const [name, start, states, length] of cases) {
    const audit = analyseCourt(start, UNLIMITED);
    assert.deepEqual(
      { valid: audit.valid, reason: audit.reason, states: audit.states, winning: audit.winning, length: audit.solution.length },
      { valid: true, reason: 'ok', states, winning: states, length },
      name,
    );
    assert.equal(replay(start, audit.solution).solved, true, `${name} solution solves`);
    assert.equal(typeof audit.ms, 'number');
  }
  assert.equal(buildCourt(1).family, 0);
});

test('chapter I is solved by three forward view turns and seven moves', () => {
  const { solution } = analyseCourt(newCourtRun(0));
  assert.deepEqual(solution.slice(0, 3), Array(3).fill({ type: 'view', delta: 1 }));
  assert.deepEqual(solution.slice(3).map((action) => action.to), ['a', 'b', 'seam-low', 'seam-high', 'c', 'd', 'exit']);
});

test('state keys leave out counters; candidate actions come in a fixed order', () => {
  const a = Object.assign(newCourtRun(4), { marks: ['bell-s', 'bell-n'], steps: 3, hints: 1 });
  const b = Object.assign(newCourtRun(4), { marks: ['bell-n', 'bell-s'], steps: 90, solved: true });
  assert.equal(courtStateKey(a), courtStateKey(b));
  assert.equal(courtStateKey(a), JSON.stringify(['start', 1, [0, 0], null, 0, ['bell-n', 'bell-s']]));
  assert.notEqual(courtStateKey(a), courtStateKey({ ...a, echo: 0 }));

  const terrace = Object.assign(newCourtRun(2), { player: 'memory', rings: [1] });
  assert.deepEqual(courtActions(terrace), [{ type: 'view', delta: 1 }, { type: 'echo' }, { type: 'move', to: 'north' }]);
  assert.deepEqual(courtActions(terrace, { view: false, echo: false }), [{ type: 'move', to: 'north' }]);
  const hub = Object.assign(newCourtRun(1), { player: 'a-hub' });
  assert.deepEqual(courtActions(hub).map((action) => action.type + (action.to || '')),
    ['view', 'ring', 'movea-arm--1', 'movea-arm-1']);
  assert.deepEqual(courtActions(hub, { ring: false }).map((action) => action.type), ['view', 'move', 'move']);
  const lift = Object.assign(newCourtRun(5), { player: 'lift-hub' });
  assert.deepEqual(courtActions(lift).map((action) => action.type), ['view', 'lift', 'move']);
  assert.deepEqual(courtActions(lift, { lift: false }).map((action) => action.type), ['view', 'move']);
  assert.deepEqual(courtActions({ ...lift, solved: true }), []);
});

test('audit verdicts: solved at the start, unsolvable, soft lock and budgets', () => {
  const solvedStart = Object.assign(newCourtRun(0), { player: 'exit', solved: true });
  assert.deepEqual({ ...analyseCourt(solvedStart), ms: 0 }, { valid: true, reason: 'ok', states: 1, winning: 1, solution: [], ms: 0 });

  const frozenView = analyseCourt(newCourtRun(0), { view: false });
  assert.deepEqual([frozenView.valid, frozenView.reason, frozenView.states, frozenView.winning], [false, 'unsolvable', 4, 0]);

  // With galleries held still, a kept echo that is taken back can never come back: the start can
  // still win, the state without the echo cannot.
  const held = Object.assign(newCourtRun(2), { player: 'memory', rings: [1], echo: 0 });
  const softlock = analyseCourt(held, { ring: false });
  assert.equal(softlock.reason, 'softlock');
  assert.equal(softlock.valid, false);
  assert.ok(softlock.solution.length > 0 && softlock.winning > 0 && softlock.winning < softlock.states);

  const byStates = analyseCourt(newCourtRun(7), { maxStates: 1000 });
  assert.equal(byStates.reason, 'budget');
  assert.equal(byStates.valid, false);
  assert.ok(byStates.states > 1000 && byStates.states < 1000 + 128 * 12, `${byStates.states} overshoots by at most 128 expansions`);
  assert.deepEqual(Object.keys(byStates), ['valid', 'reason', 'states']);
  assert.equal(analyseCourt(newCourtRun(7), { maxMs: Infinity }).reason, 'ok', 'chapter VIII fits the default state budget');

  // Each look at this clock costs 60 ms: the first check already finds the 50 ms spent.
  let time = 0;
  const slow = startCourtAudit(newCourtRun(4), { maxMs: 50, clock: () => (time += 60) });
  assert.deepEqual(slow.run(), { valid: false, reason: 'budget', states: 1 });
});

test('an audit cut into slices decides exactly as one run, counting only its working time', () => {
  const clock = manualClock();
  const audit = startCourtAudit(newCourtRun(4), { clock, maxMs: 100 });
  let slices = 0;
  let result = null;
  while (!result) {
    result = audit.run(0);
    slices += 1;
    // Time passing between slices is not the audit's.
    clock.advance(1000);
  }
  const whole = analyseCourt(newCourtRun(4));
  assert.ok(slices > 30, `${slices} slices`);
  assert.deepEqual({ ...result, ms: 0 }, { ...whole, ms: 0 });
  assert.equal(audit.run(), result, 'a finished audit keeps its result');
});

test('fingerprints name the structure, not the seed', () => {
  const one = generatedFingerprint(buildCourt(1));
  assert.equal(one, generatedFingerprint(buildCourt(1)));
  assert.deepEqual(JSON.parse(one).slice(0, 1), [0]);
  const seen = new Map();
  let twins = 0;
  for (let seed = 0; seed < 300; seed += 1) {
    const print = generatedFingerprint(buildCourt(seed));
    const room = buildCourt(seed);
    if (seen.has(print)) {
      twins += 1;
      const other = buildCourt(seen.get(print));
      assert.deepEqual([room.tiles, room.rings, room.family], [other.tiles, other.rings, other.family]);
    } else {
      seen.set(print, seed);
    }
  }
  assert.ok(twins > 0, 'different seeds do grow the same courtyard');
});

test('validated courtyards: the first fair candidate, avoided structures skipped, seed 1 as fallback', () => {
  // Budgets in time would make this depend on the machine's load.
  const patient = { maxMs: Infinity, fallbackMs: Infinity, searchMs: Infinity };
  const seed = 77;
  const first = validatedCourt(seed, [], patient);
  assert.equal(first.attempt, 0);
  assert.equal(first.run.seed, seed);
  assert.equal(first.audit.valid, true);
  assert.equal(first.fingerprint, generatedFingerprint(courtRoom(first.run)));
  assert.equal(first.fallback, undefined);

  const second = validatedCourt(seed, [first.fingerprint], patient);
  assert.equal(second.attempt, 1);
  assert.equal(second.run.seed, (seed + 2654435761) % 2 ** 32);

  // Every candidate avoided: twelve attempts spent without an audit, then the fallback.
  const prints = Array.from({ length: 12 }, (_, k) => generatedFingerprint(buildCourt((seed + k * 2654435761) % 2 ** 32)));
  const fallback = validatedCourt(seed, prints, patient);
  assert.equal(fallback.fallback, true);
  assert.equal(fallback.run.seed, 1);
  assert.equal(fallback.audit.states, 240);
  assert.equal(fallback.attempt, undefined);
});

test('candidates that run out of time are rejected; the whole search is bounded before the fallback', () => {
  // Every clock read costs 10 ms here, so each audit outgrows its budget at its first check.
  let time = 0;
  const clock = () => {
    time += 10;
    return time;
  };
  const unbounded = startCourtSearch(5, [], { clock, maxMs: 5, fallbackMs: 1e9, searchMs: Infinity });
  assert.equal(unbounded.run().fallback, true);
  assert.equal(unbounded.progress().attempt, 12);
  const bounded = startCourtSearch(5, [], { clock, maxMs: 5, searchMs: 15, fallbackMs: 1e9 });
  assert.equal(bounded.run().fallback, true);
  assert.equal(bounded.progress().attempt, 1, 'the first candidate used up the search');
});

test('a search cut into slices returns what the one-go search returns, and throws when nothing is fair', () => {
  const clock = manualClock();
  const search = startCourtSearch(123, [], { clock, maxMs: 1e9 });
  let result = null;
  for (let turn = 0; !result && turn < 10000; turn += 1) {
    result = search.run(0);
    clock.advance(5);
  }
  const whole = validatedCourt(123, [], { maxMs: Infinity });
  assert.deepEqual([result.run, result.fingerprint, result.attempt], [whole.run, whole.fingerprint, whole.attempt]);
  assert.deepEqual(search.progress(), { attempt: 0, fallback: false, states: whole.audit.states });
  assert.throws(() => validatedCourt(5, [], { maxMs: -1, fallbackMs: -1 }), { message: 'No verified courtyard available' });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SHAPES, seed32, nextRandom, dailyKey, dailySeed, createBlocks, moveBlock, rotateBlock, ghostY,
  dropBlock, holdBlock, stepBlocks, lockBlock, fits, restoreBlocks, fallInterval,
} from './blocks-engine.js';

const copy = (value) => JSON.parse(JSON.stringify(value));

/** A game whose well holds the given rows (top to bottom, '#' filled, '.' empty) at its bottom. */
function withBoard(rows, mode = 'endless') {
  const state = createBlocks(7, mode);
  const board = new Array(200).fill(0);
  rows.forEach((text, index) => {
    const row = 20 - rows.length + index;
    [...text].forEach((ch, col) => { if (ch === '#') board[row * 10 + col] = 8 - 1; });
  });
  state.board = board;
  return state;
}

const I_VERTICAL = [[1], [1], [1], [1]];
const FOUR_ROWS = ['.#########', '.#########', '.#########', '.#########'];

/** Every piece the game deals, in order, for `count` pieces. */
function dealt(state, count) {
  const ids = [];
  for (let i = 0; i < count; i += 1) {
    ids.push(state.piece.id);
    state.board.fill(0);
    dropBlock(state, true);
  }
  return ids;
}

test('the generator reduces any seed to 32 bits and steps as the linear congruential rule', () => {
  const seeds = [
    [0, 0], [1, 1], [4294967295, 4294967295], [4294967296, 0], [1741512345678, 1741512345678 % 4294967296],
    [-1, 4294967295], [12.9, 12], [NaN, 0], [Infinity, 0], ['42', 42],
  ];
  for (const [input, expected] of seeds) assert.equal(seed32(input), expected, String(input));
  const holder = { rng: 0 };
  assert.equal(nextRandom(holder), 1013904223 / 4294967296);
  assert.equal(holder.rng, 1013904223);
  nextRandom(holder);
  assert.equal(holder.rng, Number((1013904223n * 1664525n + 1013904223n) % 4294967296n));
  const timed = createBlocks(Date.UTC(2026, 0, 1, 12, 30), 'forty');
  assert.ok(Number.isInteger(timed.rng) && timed.rng >= 0 && timed.rng < 4294967296);
  assert.notEqual(restoreBlocks(copy(timed)), null, 'a run seeded from the clock can be restored');
});

test('pieces come in bags: every seven dealt pieces hold each shape once', () => {
  for (const seed of [1, 99, 4000000000]) {
    const ids = dealt(createBlocks(seed, 'endless'), 70);
    for (let bag = 0; bag < 10; bag += 1) {
      assert.deepEqual([...ids.slice(bag * 7, bag * 7 + 7)].sort(), [0, 1, 2, 3, 4, 5, 6], `seed ${seed} bag ${bag}`);
    }
  }
});

test('a piece spawns unrotated and centred; the queue always shows at least seven', () => {
  for (let id = 0; id < 7; id += 1) {
    const state = createBlocks(3, 'forty');
    state.next.unshift(id);
    holdBlock(state);
    assert.deepEqual(state.piece.matrix, SHAPES[id].map((row) => [...row]));
    assert.equal(state.piece.x, Math.floor((10 - SHAPES[id][0].length) / 2));
    assert.equal(state.piece.y, 0);
    assert.ok(state.next.length >= 7);
  }
});

test('fits keeps pieces inside the columns, above the floor and off filled cells', () => {
  const state = withBoard(['#.........']);
  const piece = (x, y, matrix = [[1, 1]]) => ({ id: 1, matrix, x, y });
  const cases = [
    [piece(0, 0), true],
    [piece(-1, 0), false],
    [piece(8, 0), true],
    [piece(9, 0), false],
    [piece(0, 19), false], // onto the filled cell
    [piece(1, 19), true],
    [piece(1, 20), false], // below the floor
    [piece(3, -3), true], // above the top is allowed
    [piece(0, 18, [[0, 1], [0, 1]]), true], // empty matrix cells never collide
  ];
  for (const [candidate, expected] of cases) assert.equal(fits(state, candidate), expected, JSON.stringify(candidate));
});

test('moves happen only where the piece fits', () => {
  const state = createBlocks(5, 'forty');
  const start = state.piece.x;
  let moves = 0;
  while (moveBlock(state, -1)) moves += 1;
  assert.equal(state.piece.x, 0);
  assert.equal(moves, start);
  assert.equal(moveBlock(state, -1), false);
  assert.equal(moveBlock(state, 2), false);
});

test('rotation tries the offsets in order; O never turns; a turn that fits nowhere is refused', () => {
  // T against the right wall: turning it flat there needs the (−1, 0) offset.
  const state = withBoard([]);
  state.piece = { id: 2, matrix: [[1, 0], [1, 1], [1, 0]], x: 8, y: 5 };
  assert.equal(rotateBlock(state, 1), true);
  assert.deepEqual(state.piece, { id: 2, matrix: [[1, 1, 1], [0, 1, 0]], x: 7, y: 5 });

  // I lying flat at the left wall, turned upright at its own x.
  const upright = withBoard([]);
  upright.piece = { id: 0, matrix: [[1, 1, 1, 1]], x: 0, y: 4 };
  assert.equal(rotateBlock(upright, -1), true);
  assert.deepEqual([upright.piece.x, upright.piece.y], [0, 4]);
  assert.deepEqual(upright.piece.matrix, I_VERTICAL);

  // Near the floor the upright I only fits one row higher: the (0, −1) offset.
  const floor = withBoard([]);
  floor.piece = { id: 0, matrix: [[1, 1, 1, 1]], x: 3, y: 17 };
  assert.equal(rotateBlock(floor, 1), true);
  assert.deepEqual([floor.piece.x, floor.piece.y], [3, 16], 'the turned piece may not reach below the floor');
  assert.equal(ghostY(floor), 16);

  const square = withBoard([]);
  const before = copy(square.piece = { id: 1, matrix: [[1, 1], [1, 1]], x: 4, y: 3 });
  assert.equal(rotateBlock(square, 1), false);
  assert.deepEqual(square.piece, before);

  // An I upright in a one-wide shaft cannot lie down anywhere.
  const shaft = withBoard(Array(20).fill('####.#####'));
  shaft.piece = { id: 0, matrix: I_VERTICAL, x: 4, y: 10 };
  const held = copy(shaft.piece);
  assert.equal(rotateBlock(shaft, 1), false);
  assert.equal(rotateBlock(shaft, -1), false);
  assert.deepEqual(shaft.piece, held);
});

test('a clockwise and a counter-clockwise turn undo each other for every shape', () => {
  for (let id = 0; id < 7; id += 1) {
    const state = withBoard([]);
    state.piece = { id, matrix: SHAPES[id].map((row) => [...row]), x: 3, y: 6 };
    const start = copy(state.piece);
    rotateBlock(state, 1);
    rotateBlock(state, -1);
    assert.deepEqual(state.piece, start, `shape ${id}`);
  }
});

test('gravity follows the level; soft drop falls every 0.035 s for a point a row; steps are clamped', () => {
  assert.equal(fallInterval(1), 0.8);
  assert.ok(Math.abs(fallInterval(2) - 0.624) < 1e-12);
  assert.equal(fallInterval(30), 0.08);

  const state = createBlocks(11, 'forty');
  const y0 = state.piece.y;
  for (let i = 0; i < 15; i += 1) stepBlocks(state, 0.05, false);
  assert.equal(state.piece.y, y0, 'not yet 0.8 s');
  stepBlocks(state, 0.05, false);
  assert.equal(state.piece.y, y0 + 1);
  assert.equal(state.fall, 0);

  const huge = createBlocks(11, 'forty');
  stepBlocks(huge, 10, false);
  assert.equal(huge.fall, 0.05, 'a long step counts as 0.05 s');
  stepBlocks(huge, -3, false);
  stepBlocks(huge, NaN, false);
  assert.equal(huge.fall, 0.05);

  const soft = createBlocks(11, 'forty');
  stepBlocks(soft, 0.04, true);
  assert.equal(soft.piece.y, 1);
  assert.equal(soft.score, 1);
});

test('a resting piece locks after 0.4 s; moves restart the lock at most 15 times', () => {
  const state = withBoard([]);
  state.piece = { id: 1, matrix: [[1, 1], [1, 1]], x: 0, y: 18 };
  for (let i = 0; i < 7; i += 1) assert.equal(stepBlocks(state, 0.05, false), false);
  assert.ok(state.lock > 0.34 && state.lock < 0.36);
  assert.equal(stepBlocks(state, 0.05, false), true, 'locked at 0.4 s');
  assert.equal(state.board[19 * 10], 2);

  const stalling = withBoard([]);
  stalling.piece = { id: 1, matrix: [[1, 1], [1, 1]], x: 0, y: 18 };
  let locked = false;
  let steps = 0;
  while (!locked) {
    locked = stepBlocks(stalling, 0.05, false);
    if (!locked) moveBlock(stalling, steps % 2 ? -1 : 1);
    steps += 1;
  }
  assert.equal(steps, 15 + 8, 'fifteen restarts, then the full delay');

  const airborne = createBlocks(2, 'forty');
  moveBlock(airborne, 1);
  moveBlock(airborne, -1);
  assert.equal(airborne.resets, 0, 'moving in the air restarts nothing');
});

test('line scoring: base by rows, combo bonus, back-to-back fours, level from before the lines', () => {
  const cases = [
    // rows cleared by consecutive pieces → score after each
    { name: 'single', clears: [1], scores: [100] },
    { name: 'double', clears: [2], scores: [300] },
    { name: 'triple', clears: [3], scores: [500] },
    { name: 'four then four', clears: [4, 4], scores: [800, 800 + 1250] },
    { name: 'combo of singles', clears: [1, 1, 1], scores: [100, 250, 450] },
    { name: 'four, single, four: no back-to-back', clears: [4, 1, 4], scores: [800, 950, 950 + 900] },
    { name: 'a miss breaks the combo', clears: [1, 0, 1], scores: [100, 100, 200] },
  ];
  for (const { name, clears, scores } of cases) {
    const state = withBoard([]);
    clears.forEach((rows, index) => {
      state.board = withBoard(Array(rows).fill('.#########')).board;
      state.piece = { id: 0, matrix: I_VERTICAL, x: 0, y: 16 };
      assert.equal(lockBlock(state), rows, `${name} #${index}`);
      assert.equal(state.score, scores[index], `${name} #${index}`);
    });
  }

  const levelled = withBoard(['.#########']);
  levelled.lines = 9;
  levelled.level = 1;
  levelled.piece = { id: 0, matrix: I_VERTICAL, x: 0, y: 16 };
  lockBlock(levelled);
  assert.equal(levelled.score, 100, 'paid at level 1');
  assert.equal(levelled.level, 2);
  assert.equal(levelled.lines, 10);
});

test('the 40th line wins forty and daily games; endless goes on', () => {
  for (const [mode, ended] of [['forty', true], ['daily', true], ['endless', false]]) {
    const state = withBoard(FOUR_ROWS, mode);
    state.lines = 36;
    state.level = 4;
    state.piece = { id: 0, matrix: I_VERTICAL, x: 0, y: 16 };
    assert.equal(lockBlock(state), 4);
    assert.equal(state.ended, ended, mode);
    assert.equal(state.won, ended, mode);
    assert.equal(state.lines, 40);
  }
});

test('topping out: a piece that cannot appear, or one locked above the top, ends the game', () => {
  const blocked = withBoard([]);
  blocked.board.fill(1, 0, 9);
  blocked.piece = { id: 1, matrix: [[1, 1], [1, 1]], x: 0, y: 18 };
  lockBlock(blocked);
  assert.equal(blocked.ended, true);
  assert.equal(blocked.won, false);

  const above = withBoard(Array(19).fill('#########.'));
  above.piece = { id: 0, matrix: I_VERTICAL, x: 9, y: -2 };
  assert.equal(lockBlock(above), 0);
  assert.equal(above.ended, true);
  assert.equal(moveBlock(above, 1), false, 'nothing moves once ended');
  assert.equal(stepBlocks(above, 0.05, false), false);
});

test('hard drop lands on the ghost row for two points a row and locks', () => {
  const state = createBlocks(21, 'forty');
  const landing = ghostY(state);
  const id = state.piece.id;
  assert.equal(dropBlock(state, true), true);
  assert.equal(state.score, 2 * landing);
  assert.ok(state.board.some((cell) => cell === id + 1));

  const soft = createBlocks(21, 'forty');
  assert.equal(dropBlock(soft, false), false);
  assert.deepEqual([soft.piece.y, soft.score], [1, 1]);
});

test('hold: once per piece; an empty hold takes the piece and deals the next, else they swap', () => {
  const state = createBlocks(8, 'forty');
  const first = state.piece.id;
  const second = state.next[0];
  assert.equal(holdBlock(state), true);
  assert.deepEqual([state.hold, state.piece.id, state.canHold], [first, second, false]);
  assert.equal(holdBlock(state), false, 'only once per piece');
  dropBlock(state, true);
  const third = state.piece.id;
  assert.equal(holdBlock(state), true);
  assert.deepEqual([state.hold, state.piece.id], [third, first]);
  assert.equal(state.piece.y, 0, 'the held piece spawns fresh');
});

test('daily boards: the date key pads month and day; one date gives everyone the same pieces', () => {
  assert.equal(dailyKey(new Date(2025, 2, 9, 23, 59)), '2025-03-09');
  assert.equal(dailyKey(new Date(2026, 11, 31)), '2026-12-31');
  let expected = 0;
  for (const ch of '2025-03-09') expected = (expected * 31 + ch.charCodeAt(0)) % 4294967296;
  assert.equal(dailySeed('2025-03-09'), expected);
  const one = dealt(createBlocks(dailySeed('2025-03-09'), 'daily'), 21);
  const two = dealt(createBlocks(dailySeed('2025-03-09'), 'daily'), 21);
  const other = dealt(createBlocks(dailySeed('2025-03-10'), 'daily'), 21);
  assert.deepEqual(one, two);
  assert.notDeepEqual(one, other);
});

test('restore accepts a saved run and refuses records that break the rules', () => {
  const good = copy(createBlocks(77, 'endless'));
  const restored = restoreBlocks(good);
  assert.deepEqual(restored, good);
  restored.board[0] = 5;
  restored.piece.matrix[0][0] = 9;
  assert.equal(good.board[0], 0, 'the stored record is not shared');
  assert.deepEqual(restoreBlocks({ ...good, mode: undefined }).mode, 'forty');

  const broken = [
    ['wrong version', (r) => { r.version = 2; }],
    ['ended', (r) => { r.ended = true; }],
    ['unknown mode', (r) => { r.mode = 'zen'; }],
    ['short board', (r) => { r.board.pop(); }],
    ['cell out of range', (r) => { r.board[5] = 8; }],
    ['fractional cell', (r) => { r.board[5] = 1.5; }],
    ['negative score', (r) => { r.score = -1; }],
    ['string lines', (r) => { r.lines = '3'; }],
    ['infinite rng', (r) => { r.rng = Infinity; }],
    ['level does not match lines', (r) => { r.lines = 12; r.level = 1; }],
    ['forty lines outside endless', (r) => { r.mode = 'forty'; r.lines = 40; r.level = 5; }],
    ['too many lines', (r) => { r.lines = 100001; r.level = 10001; }],
    ['fall too long', (r) => { r.fall = 1.2; }],
    ['lock too long', (r) => { r.lock = 0.6; }],
    ['too many resets', (r) => { r.resets = 16; }],
    ['combo below −1', (r) => { r.combo = -2; }],
    ['fractional combo', (r) => { r.combo = 0.5; }],
    ['canHold not boolean', (r) => { r.canHold = 1; }],
    ['backToBack missing', (r) => { delete r.backToBack; }],
    ['empty queue', (r) => { r.next = []; }],
    ['queue too long', (r) => { r.next = Array(15).fill(0); }],
    ['unknown queued piece', (r) => { r.next[0] = 7; }],
    ['unknown hold', (r) => { r.hold = 9; }],
    ['unknown piece', (r) => { r.piece.id = 7; }],
    ['piece too high', (r) => { r.piece.y = -5; }],
    ['fractional x', (r) => { r.piece.x = 3.5; }],
    ['matrix not a rotation', (r) => { r.piece.matrix = [[1, 1, 1, 1, 1]]; }],
    ['piece outside the well', (r) => { r.piece.x = 9; }],
    ['piece overlapping the board', (r) => { r.board.fill(3, 0, 40); }],
  ];
  for (const [name, breakIt] of broken) {
    const record = copy(good);
    breakIt(record);
    assert.equal(restoreBlocks(record), null, name);
  }
  for (const junk of [null, undefined, 3, 'run', [], {}, { version: 1 }]) assert.equal(restoreBlocks(junk), null);
});

test('a restored daily run keeps its date', () => {
  const run = createBlocks(dailySeed('2026-02-03'), 'daily');
  run.dailyDate = '2026-02-03';
  assert.equal(restoreBlocks(copy(run)).dailyDate, '2026-02-03');
  assert.equal(restoreBlocks({ ...copy(run), dailyDate: '<b>' }).dailyDate, undefined);
});

// Where a plain greedy player would put the current piece: turns and column, fewest holes and
// lowest stack, most lines. Random play alone tops out before it ever clears a line.
function plan(state) {
  let best = null;
  for (let turns = 0; turns < 4; turns += 1) {
    for (let column = -2; column < 10; column += 1) {
      const trial = { ...state, board: [...state.board], next: [...state.next] };
      for (let k = 0; k < turns; k += 1) rotateBlock(trial, 1);
      while (trial.piece.x > column && moveBlock(trial, -1));
      while (trial.piece.x < column && moveBlock(trial, 1));
      if (trial.piece.x !== column) continue;
      const lines = trial.lines;
      dropBlock(trial, true);
      let holes = 0;
      let height = 0;
      for (let col = 0; col < 10; col += 1) {
        let top = 20;
        for (let row = 19; row >= 0; row -= 1) if (trial.board[row * 10 + col]) top = row;
        height += 20 - top;
        for (let row = top; row < 20; row += 1) if (!trial.board[row * 10 + col]) holes += 1;
      }
      const value = (trial.lines - lines) * 8 - holes * 6 - height - (trial.ended ? 1000 : 0);
      if (!best || value > best.value) best = { value, turns, column };
    }
  }
  return best;
}

// One frame of play, driven by `draw` in [0, 1): mostly a greedy plan carried out key by key,
// with random presses, holds, soft drops and uneven frame times mixed in.
function playFrame(state, draw, intent) {
  const pick = draw();
  if (intent.fresh) {
    intent.plan = draw() < 0.85 ? plan(state) : null;
    intent.turns = 0;
    intent.fresh = false;
  }
  const { plan: goal } = intent;
  let dealt = false;
  if (pick < 0.05) moveBlock(state, draw() < 0.5 ? -1 : 1);
  else if (pick < 0.06) intent.fresh = rotateBlock(state, draw() < 0.5 ? -1 : 1);
  else if (pick < 0.063) dealt = holdBlock(state);
  else if (goal && intent.turns < goal.turns) {
    rotateBlock(state, 1);
    intent.turns += 1;
  } else if (goal && state.piece.x !== goal.column) {
    if (!moveBlock(state, Math.sign(goal.column - state.piece.x))) intent.plan = null;
  } else if (goal && pick < 0.6) {
    dealt = dropBlock(state, true);
  }
  dealt = stepBlocks(state, 1 / 60 + (draw() < 0.1 ? 0.03 : 0), pick > 0.9) || dealt;
  if (dealt) intent.fresh = true;
}

test('long random runs: every one-second checkpoint restores to the same continuation', () => {
  for (const [seed, mode] of [[1, 'endless'], [2025, 'forty'], [4000000001, 'daily']]) {
    const inputs = { rng: seed ^ 0x5bd1e995 };
    let state = createBlocks(seed, mode);
    let intent = { fresh: true };
    const seen = { games: 1, lines: 0, combos: 0, levels: 1 };
    for (let second = 0; second < 240; second += 1) {
      if (state.ended) {
        seen.lines += state.lines;
        state = createBlocks(seed + seen.games, mode);
        intent = { fresh: true };
        seen.games += 1;
      }
      const restored = restoreBlocks(copy(state));
      assert.notEqual(restored, null, `seed ${seed} second ${second}`);
      const replay = { rng: inputs.rng };
      // The planner's progress is input, not game state: the copy starts from the same intent.
      const replayIntent = { ...intent };
      for (let frame = 0; frame < 60; frame += 1) {
        playFrame(state, () => nextRandom(inputs), intent);
        playFrame(restored, () => nextRandom(replay), replayIntent);
        seen.combos = Math.max(seen.combos, state.combo);
        seen.levels = Math.max(seen.levels, state.level);
      }
      assert.deepEqual(restored, state, `seed ${seed} second ${second}`);
    }
    seen.lines += state.lines;
    assert.ok(seen.lines >= 40 && seen.combos >= 1 && seen.levels >= 2, JSON.stringify(seen));
  }
});

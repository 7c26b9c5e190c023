import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mergeBoard, canMoveMerge, spawnMergeTile, restoreMergeGame, playMergeMove, undoMergeMove, newMergeGame,
  mergeResult, mergeSavePatch, isMergeBoard, MERGE_TOP_TILE,
} from './merge-rules.js';
import { randomJson, lcg } from '../game-test-support.js';

const TOP = MERGE_TOP_TILE;
const HALF = TOP / 2;
const row = (...cells) => [...cells, ...new Array(16 - cells.length).fill(0)];

test('lines pack toward the leading edge and merge each tile at most once', () => {
  const cases = [
    // first row before, direction, first row after, points, merged cells
    [[2, 2, 2, 2], 'left', [4, 4, 0, 0], 8, [0, 1]],
    [[4, 4, 8, 0], 'left', [8, 8, 0, 0], 8, [0]],
    [[2, 0, 0, 2], 'left', [4, 0, 0, 0], 4, [0]],
    [[2, 2, 4, 8], 'left', [4, 4, 8, 0], 4, [0]],
    [[0, 0, 0, 2], 'left', [2, 0, 0, 0], 0, []],
    [[2, 2, 2, 0], 'right', [0, 0, 2, 4], 4, [3]],
    [[8, 8, 8, 8], 'right', [0, 0, 16, 16], 32, [3, 2]],
    [[TOP, TOP, 0, 0], 'left', [TOP, TOP, 0, 0], 0, []],
    [[HALF, HALF, TOP, 0], 'left', [TOP, TOP, 0, 0], TOP, [0]],
    [[TOP, TOP, HALF, HALF], 'right', [0, TOP, TOP, TOP], TOP, [3]],
  ];
  for (const [before, direction, after, points, merged] of cases) {
    const result = mergeBoard(row(...before), direction);
    assert.deepEqual(result.board.slice(0, 4), after, `${before} ${direction}`);
    assert.equal(result.points, points, `${before} ${direction} points`);
    assert.deepEqual(result.merged, merged, `${before} ${direction} merged`);
    assert.equal(result.moved, before.some((v, i) => v !== after[i]));
  }
  // Columns: up packs to row 0, down to row 3.
  const column = [2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0];
  assert.deepEqual(mergeBoard(column, 'up').board.filter((_, i) => i % 4 === 0), [4, 8, 0, 0]);
  assert.deepEqual(mergeBoard(column, 'down').board.filter((_, i) => i % 4 === 0), [0, 0, 4, 8]);
  assert.deepEqual(mergeBoard(column, 'down').merged, [12, 8]);
});

test('two top tiles never merge, so the next move cannot leave the board range', () => {
  const board = [TOP, TOP, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384];
  assert.equal(canMoveMerge(board), false);
  for (const direction of ['left', 'right', 'up', 'down']) assert.equal(mergeBoard(board, direction).moved, false);
  const state = restoreMergeGame({ board, score: 10 }, 1).state;
  assert.deepEqual(playMergeMove(state, 'left'), { state, changed: false, merged: [], message: null, sound: null });
  assert.ok(mergeResult(state));
});

test('malformed boards and directions are refused with their messages', () => {
  const boardError = { message: 'A merge board must contain sixteen powers of two or empty cells' };
  for (const bad of [null, [], new Array(15).fill(0), row(3), row(1), row(TOP * 2), row(-2), row('2'), row(Number.NaN), row(2.5)]) {
    assert.throws(() => mergeBoard(bad, 'left'), boardError, JSON.stringify(bad));
    assert.throws(() => canMoveMerge(bad), boardError);
  }
  assert.throws(() => mergeBoard(row(2), 'diagonal'), { message: 'Unknown merge direction' });
  assert.throws(() => mergeBoard(row(2), 'constructor'), { message: 'Unknown merge direction' });
});

test('a move is possible with an empty cell or equal neighbours', () => {
  const full = [2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2];
  assert.equal(canMoveMerge(full), false);
  assert.equal(canMoveMerge(full.map((v, i) => (i === 5 ? 0 : v))), true);
  assert.equal(canMoveMerge(full.map((v, i) => (i === 1 ? 2 : v))), true, 'horizontal pair');
  assert.equal(canMoveMerge(full.map((v, i) => (i === 4 ? 2 : v))), true, 'vertical pair');
  const wrapOnly = [2, 4, 2, 8, 8, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2];
  assert.equal(canMoveMerge(wrapOnly), false, 'cells 3 and 4 are not neighbours');
});

test('spawning puts a 2 or a 4 on a chosen empty cell without touching the input', () => {
  const board = row(2, 0, 4, 0);
  const frozen = Object.freeze([...board]);
  const low = spawnMergeTile(frozen, () => 0);
  assert.equal(low[1], 2);
  const draws = [0.999, 0.95];
  const high = spawnMergeTile(frozen, () => draws.shift());
  assert.equal(high[15], 4, 'the last empty cell, a 4');
  assert.deepEqual(spawnMergeTile(new Array(16).fill(2), () => 0.5), new Array(16).fill(2));
  assert.deepEqual(frozen, board);
});

test('2048 counts once per board, also after undoing past it', () => {
  let { state } = restoreMergeGame({ board: row(1024, 1024), wins: 3 }, 9);
  let move = playMergeMove(state, 'left');
  assert.equal(move.state.wins, 4);
  assert.equal(move.message, '2048 达成！可以继续挑战 4096。');
  assert.equal(move.sound, 'win');
  state = undoMergeMove(move.state).state;
  assert.deepEqual(state.board.slice(0, 2), [1024, 1024]);
  assert.equal(state.wonThisRun, true);
  move = playMergeMove(state, 'left');
  assert.equal(move.state.wins, 4, 'no second win on the same board');
  assert.equal(move.sound, 'hit');
  state = newMergeGame(move.state).state;
  assert.equal(state.wonThisRun, false);
  assert.equal(state.wins, 4);
  assert.equal(state.best, move.state.best);
  // A stored board that already holds 2048 counts as won.
  assert.equal(restoreMergeGame({ board: row(2048) }, 1).state.wonThisRun, true);
  assert.equal(restoreMergeGame({ board: row(2048) }, 1).message, '已达成 2048，向更高处出发。');
});

test('eight undo steps; a move that changes nothing neither spawns nor counts', () => {
  let { state } = restoreMergeGame({}, 12345);
  const random = lcg(4);
  let moves = 0;
  while (moves < 12) {
    const outcome = playMergeMove(state, ['left', 'up', 'right', 'down'][Math.floor(random() * 4)]);
    if (outcome.changed) moves += 1;
    state = outcome.state;
  }
  assert.equal(state.moves, 12);
  assert.equal(state.undo.length, 8);
  for (let i = 0; i < 8; i += 1) state = undoMergeMove(state).state;
  assert.equal(state.moves, 4);
  assert.equal(undoMergeMove(state), null);

  const still = restoreMergeGame({ board: row(2), moves: 5 }, 3).state;
  const outcome = playMergeMove(still, 'left');
  assert.equal(outcome.changed, false);
  assert.equal(outcome.state, still);
  assert.equal(outcome.message, '这个方向没有空位，换个方向试试。');
});

test('a saved game continues exactly where the running one would', () => {
  let { state } = restoreMergeGame({}, 777);
  const directions = ['left', 'down', 'right', 'up', 'left', 'left', 'down'];
  for (const direction of directions) state = playMergeMove(state, direction).state;
  const resumed = restoreMergeGame(JSON.parse(JSON.stringify(mergeSavePatch(state))), 1).state;
  assert.deepEqual(resumed, state);
  let a = state;
  let b = resumed;
  for (const direction of [...directions].reverse()) {
    a = playMergeMove(a, direction).state;
    b = playMergeMove(b, direction).state;
  }
  assert.deepEqual(b, a);
  // The same seed gives the same new board.
  assert.deepEqual(restoreMergeGame({}, 42).state, restoreMergeGame({}, 42).state);
});

test('any stored value restores to a playable game without throwing', () => {
  const random = lcg(2024);
  for (let i = 0; i < 3000; i += 1) {
    const raw = i % 3 === 0
      ? { board: randomJson(random, 2), score: randomJson(random, 1), undo: randomJson(random, 3), wins: randomJson(random, 1), seed: randomJson(random, 1) }
      : randomJson(random, 4);
    const { state } = restoreMergeGame(raw, i);
    assert.ok(isMergeBoard(state.board) && state.board.some(Boolean));
    assert.ok(state.best >= state.score && state.undo.length <= 8);
    assert.ok(Number.isInteger(state.seed));
  }
  // Score and moves of a board that had to be replaced start over; best and wins stay.
  const repaired = restoreMergeGame({ board: row(3), score: 500, best: 900, moves: 40, wins: 2, undo: [{ board: row(2) }] }, 5).state;
  assert.deepEqual([repaired.score, repaired.best, repaired.moves, repaired.wins, repaired.undo.length], [0, 900, 0, 2, 0]);
});

test('a long run of random input keeps every rule', () => {
  const random = lcg(99);
  let { state } = restoreMergeGame({}, 31337);
  for (let i = 0; i < 5000; i += 1) {
    const pick = random();
    if (pick < 0.85) state = playMergeMove(state, ['left', 'up', 'right', 'down'][Math.floor(random() * 4)]).state;
    else if (pick < 0.97) state = (undoMergeMove(state) || { state }).state;
    else state = newMergeGame(state).state;
    assert.ok(isMergeBoard(state.board));
    assert.ok(state.undo.length <= 8 && state.best >= state.score && state.score >= 0);
    const result = mergeResult(state);
    assert.equal(Boolean(result), !canMoveMerge(state.board));
  }
});

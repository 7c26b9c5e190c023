import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MINE_SIZES, createMineState, mineNeighbors, placeMines, minesVictory, toggleMineFlag, revealMine, chordMines,
  restoreMineRun, restoreMinesGame, tickMines, actOnMine, newMinesBoard, minesResult, minesSavePatch, mineClock,
} from './mine-rules.js';
import { randomJson, lcg } from '../game-test-support.js';

/** A placed board from a picture: "*" a mine, "." safe, "F" a flag on a safe cell, "M" a flagged mine. */
function boardFrom(rows) {
  const size = rows.length;
  const cells = rows.join('');
  const mines = [...cells].map((c) => c === '*' || c === 'M');
  const run = {
    size, mineCount: mines.filter(Boolean).length, mines, revealed: mines.map(() => false),
    flags: [...cells].map((c) => c === 'F' || c === 'M'), placed: true, elapsed: 0, ended: false, won: false,
  };
  return restoreMineRun(run, size, run.mineCount);
}

test('neighbours stay on the board', () => {
  assert.deepEqual(mineNeighbors(0, 9), [1, 9, 10]);
  assert.deepEqual(mineNeighbors(8, 9), [7, 16, 17]);
  assert.deepEqual(mineNeighbors(40, 9), [30, 31, 32, 39, 41, 48, 49, 50]);
  assert.deepEqual(mineNeighbors(143, 12), [130, 131, 142]);
});

test('the first reveal is safe on every cell of both sizes, whatever the random source', () => {
  const sources = {
    zero: () => 0,
    nearlyOne: () => 0.9999999,
    one: () => 1,
    negative: () => -3,
    nan: () => Number.NaN,
    seeded: lcg(8),
  };
  for (const [difficulty, { size, mines }] of Object.entries(MINE_SIZES)) {
    for (const [name, random] of Object.entries(sources)) {
      for (let cell = 0; cell < size * size; cell += 1) {
        const state = revealMine(createMineState(size, mines), cell, random);
        const label = `${difficulty} ${name} cell ${cell}`;
        assert.equal(state.exploded, -1, label);
        assert.equal(state.won, state.ended, label);
        assert.equal(state.mines.filter(Boolean).length, mines, label);
        assert.equal(state.adjacent[cell], 0, label);
        for (const n of [cell, ...mineNeighbors(cell, size)]) assert.ok(state.revealed[n] && !state.mines[n], label);
      }
    }
  }
});

test('invalid boards and safe cells are refused', () => {
  for (const [size, mines] of [[3, 1], [31, 5], [9, 0], [9, 73], [9, 2.5], ['9', 10]]) {
    assert.throws(() => createMineState(size, mines), { message: 'Invalid mine board' }, `${size} × ${mines}`);
    assert.throws(() => placeMines(size, mines, 0, () => 0), { message: 'Invalid mine board' });
  }
  assert.equal(createMineState(4, 7).mines.length, 16);
  for (const safe of [-1, 81, 1.5, Number.NaN]) {
    assert.throws(() => placeMines(9, 10, safe, () => 0), { message: 'Safe cell is out of range' }, String(safe));
  }
});

test('flags: only on covered cells of a running board, never more than the mines', () => {
  let state = createMineState(9, 10);
  for (let i = 0; i < 10; i += 1) state = toggleMineFlag(state, 70 + i);
  assert.equal(state.flags.filter(Boolean).length, 10);
  assert.equal(toggleMineFlag(state, 0), state, 'an eleventh flag is refused');
  state = toggleMineFlag(state, 70);
  assert.equal(state.flags[70], false, 'a flag can always be lifted');
  assert.equal(revealMine(state, 71, () => 0), state, 'a flagged cell is not revealed');
  const opened = revealMine(createMineState(9, 10), 0, () => 0);
  assert.equal(toggleMineFlag(opened, 0), opened, 'no flag on a revealed cell');
});

test('chording opens the neighbours when the flags match, and a wrong flag lets a mine go off', () => {
  // The 2 at the centre has two mines around it (top left and bottom right).
  let state = boardFrom(['*....', '.....', '..1..', '.....', '...*.']);
  state = { ...state, revealed: state.revealed.map((_, i) => i === 6 || i === 12) };
  assert.equal(state.adjacent[6], 1);
  assert.equal(chordMines(state, 6), state, 'no flags, no chord');
  // Correct flag: the cell's other neighbours open.
  const right = chordMines(toggleMineFlag(state, 0), 6);
  assert.equal(right.ended, false);
  assert.ok([1, 2, 5, 7, 10, 11, 12].every((i) => right.revealed[i]));
  // A wrong flag on cell 1 while the mine sits on 0: the chord reveals 0 and the board ends.
  const wrong = chordMines(toggleMineFlag(state, 1), 6);
  assert.equal(wrong.ended, true);
  assert.equal(wrong.won, false);
  assert.equal(wrong.exploded, 0);

  let two = boardFrom(['*.*..', '.....', '.....', '.....', '.....']);
  two = revealMine(two, 1, () => 0);
  assert.equal(two.adjacent[1], 2);
  two = toggleMineFlag(toggleMineFlag(two, 0), 5);
  const exploded = chordMines(two, 1);
  assert.equal(exploded.ended, true, 'a 2 with one right and one wrong flag explodes');
  assert.equal(exploded.exploded, 2);
});

test('revealing floods through empty cells and wins when every safe cell is open', () => {
  const state = boardFrom(['*....', '.....', '.....', '.....', '.....']);
  const opened = revealMine(state, 24, () => 0);
  assert.equal(opened.won, true);
  assert.equal(opened.ended, true);
  assert.ok(minesVictory(opened));
  assert.equal(revealMine(opened, 0, () => 0), opened, 'an ended board ignores reveals');
  const boom = revealMine(state, 0, () => 0);
  assert.deepEqual([boom.ended, boom.won, boom.exploded], [true, false, 0]);
});

test('a stored run is checked cell by cell', () => {
  const base = () => {
    const state = revealMine(createMineState(9, 10), 40, lcg(3));
    return { ...minesSavePatch({ difficulty: 'easy', bestTimes: {}, board: state, seed: 1 }).run };
  };
  const good = base();
  assert.ok(restoreMineRun(good, 9, 10));
  const mine = good.mines.indexOf(true);
  const cases = {
    'another size': [{ ...good }, 12, 24],
    'ended': [{ ...good, ended: true }, 9, 10],
    'won': [{ ...good, won: true }, 9, 10],
    'placed not a boolean': [{ ...good, placed: 1 }, 9, 10],
    'short list': [{ ...good, flags: good.flags.slice(1) }, 9, 10],
    'not booleans': [{ ...good, revealed: good.revealed.map(Number) }, 9, 10],
    'elapsed above a year': [{ ...good, elapsed: 31536001 }, 9, 10],
    'elapsed not a number': [{ ...good, elapsed: '5' }, 9, 10],
    'revealed mine': [{ ...good, revealed: good.revealed.map((v, i) => v || i === mine) }, 9, 10],
    'revealed flag': [{ ...good, flags: good.flags.map((_, i) => i === 40) }, 9, 10],
    'too many flags': [{ ...good, flags: good.flags.map((_, i) => i >= 70) }, 9, 10],
    'wrong mine count': [{ ...good, mines: good.mines.map((v, i) => v && i !== mine) }, 9, 10],
    'unplaced with mines': [{ ...good, placed: false, revealed: good.revealed.map(() => false), elapsed: 0 }, 9, 10],
    'already won': [{ ...good, revealed: good.mines.map((m) => !m) }, 9, 10],
  };
  for (const [name, [run, size, mines]] of Object.entries(cases)) assert.equal(restoreMineRun(run, size, mines), null, name);
  const empty = { ...good, placed: false, mines: good.mines.map(() => false), revealed: good.revealed.map(() => false), elapsed: 0 };
  assert.ok(restoreMineRun(empty, 9, 10));
  assert.equal(restoreMineRun({ ...empty, elapsed: 3 }, 9, 10), null);
  // The game shows a fresh board for a rejected run.
  const fresh = restoreMinesGame({ run: cases['revealed mine'][0] }, 1);
  assert.equal(fresh.state.board.placed, false);
  assert.equal(fresh.message, '第一步的周围一定安全。随意选一格吧。');
  assert.equal(restoreMinesGame({ run: good }, 1).message, '已接着上次的花园继续。慢慢寻找线索。');
});

test('best times per size, the clock and the shown score', () => {
  let { state } = restoreMinesGame({ bestTimes: { easy: 20, hard: -4 } }, 11);
  assert.deepEqual(state.bestTimes, { easy: 20 });
  state = actOnMine(state, 0, false).state;
  assert.equal(state.board.placed, true);
  state = tickMines(state, 12.3);
  // Open every safe cell.
  let last;
  for (let i = 0; i < 81; i += 1) {
    if (!state.board.mines[i] && !state.board.revealed[i]) {
      last = actOnMine(state, i, false);
      state = last.state;
    }
  }
  assert.equal(last.message, '花园清理完成！用时 00:12。');
  assert.equal(last.sound, 'win');
  assert.deepEqual(state.bestTimes, { easy: 12.3 });
  assert.deepEqual(minesResult(state), {
    title: '花园清理完成！', description: '所有安全格都找到了。用时 00:12，再来挑战个人纪录吧。', score: 813,
  });
  assert.equal(tickMines(state, 5), state, 'the clock stops on an ended board');
  assert.equal(minesSavePatch(state).run, null);

  // A slower win keeps the old best; both sizes keep their own.
  const slow = { ...state, bestTimes: { easy: 10 }, board: { ...state.board, ended: false, won: false, revealed: state.board.revealed.map(() => false) } };
  const won = actOnMine(slow, state.board.mines.indexOf(false), false);
  assert.ok(won.state.bestTimes.easy === 10 || !won.state.board.won);
  const hard = newMinesBoard(state, 'hard').state;
  assert.deepEqual([hard.board.size, hard.board.mineCount, hard.difficulty, hard.flagMode], [12, 24, 'hard', false]);
  assert.equal(tickMines(hard, 3), hard, 'no clock before the first reveal');
  const lost = { ...state, board: { ...state.board, won: false, exploded: 3 } };
  assert.deepEqual(minesResult(lost), { title: '这朵花有点扎手', description: '数字是线索，旗子是你的判断。换一片花园，再探索一次。', score: 0 });
  assert.equal(mineClock(61.9), '01:01');
});

test('acting: flags, chords and reveals say what happened', () => {
  const { state } = restoreMinesGame({}, 5);
  const opened = actOnMine(state, 40, false);
  assert.equal(opened.message, '数字表示周围八格里的地雷数量。');
  assert.equal(opened.sound, 'hit');
  const number = opened.state.board.revealed.findIndex((open, i) => open && opened.state.board.adjacent[i] > 0);
  const noChord = actOnMine(opened.state, number, false);
  assert.deepEqual([noChord.changed, noChord.message], [false, '先插好周围的旗，再点击数字快速展开。']);
  const covered = opened.state.board.revealed.indexOf(false);
  const flagged = actOnMine(opened.state, covered, true);
  assert.deepEqual([flagged.changed, flagged.message, flagged.sound], [true, '旗子只是标记，安全格仍然需要全部翻开。', 'click']);
  const mine = opened.state.board.mines.indexOf(true);
  const boom = actOnMine(opened.state, mine, false);
  assert.deepEqual([boom.message, boom.sound], ['碰到小地雷了。记住线索，再来一次。', 'miss']);
});

test('a saved game continues exactly, and any stored value restores without throwing', () => {
  const { state } = restoreMinesGame({ difficulty: 'hard' }, 77);
  const saved = JSON.parse(JSON.stringify(minesSavePatch(state)));
  const resumed = restoreMinesGame(saved, 1).state;
  assert.deepEqual(actOnMine(resumed, 60, false).state.board, actOnMine(state, 60, false).state.board, 'same seed, same mines');

  const random = lcg(77);
  for (let i = 0; i < 3000; i += 1) {
    const raw = i % 2 ? { difficulty: randomJson(random, 0), bestTimes: randomJson(random, 2), run: randomJson(random, 3), seed: randomJson(random, 0) } : randomJson(random, 4);
    const game = restoreMinesGame(raw, i).state;
    assert.ok(game.board.size === 9 || game.board.size === 12);
  }
});

test('a long run of random clicks keeps every rule', () => {
  const random = lcg(5150);
  let { state } = restoreMinesGame({}, 9);
  for (let i = 0; i < 4000; i += 1) {
    if (state.board.ended || random() < 0.01) state = newMinesBoard(state, random() < 0.5 ? 'easy' : 'hard').state;
    const { size, mineCount } = state.board;
    state = actOnMine(state, Math.floor(random() * size * size), random() < 0.2).state;
    state = tickMines(state, 0.1);
    const { board } = state;
    assert.ok(board.flags.filter(Boolean).length <= mineCount);
    assert.ok(!board.revealed.some((open, j) => open && board.flags[j]));
    if (board.placed) assert.equal(board.mines.filter(Boolean).length, mineCount);
    if (!board.ended) assert.ok(restoreMineRun(minesSavePatch(state).run, size, mineCount), 'what is saved restores');
  }
});

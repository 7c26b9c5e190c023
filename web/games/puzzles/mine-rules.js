// Meadow Mines: the rules over a plain board (lists of n² flags for mines, revealed cells and
// planted flags) and the game built on them (two sizes, best times, flag mode), as values in and
// values out. Mines are laid on the first reveal, away from the revealed cell and its neighbours,
// so the first step is always safe and always opens an area.
import { seededRandom, storedSeed } from '../fishing.js';

export const MINE_SIZES = Object.freeze({
  easy: Object.freeze({ size: 9, mines: 10, name: '小花园' }),
  hard: Object.freeze({ size: 12, mines: 24, name: '大花园' }),
});
const MAX_ELAPSED = 31536000; // a year

function validBoard(size, mineCount) {
  return Number.isInteger(size) && size >= 4 && size <= 30
    && Number.isInteger(mineCount) && mineCount >= 1 && mineCount <= size * size - 9;
}

/** An empty board: nothing laid, revealed or flagged. */
export function createMineState(size, mineCount) {
  if (!validBoard(size, mineCount)) throw new RangeError('Invalid mine board');
  const cells = size * size;
  return {
    size,
    mineCount,
    mines: new Array(cells).fill(false),
    revealed: new Array(cells).fill(false),
    flags: new Array(cells).fill(false),
    adjacent: new Array(cells).fill(0),
    placed: false,
    ended: false,
    won: false,
    exploded: -1,
    elapsed: 0,
  };
}

/** The up to eight cells around a cell, in reading order. */
export function mineNeighbors(index, size) {
  const row = Math.floor(index / size);
  const column = index % size;
  const around = [];
  for (let dr = -1; dr <= 1; dr += 1) {
    for (let dc = -1; dc <= 1; dc += 1) {
      const r = row + dr;
      const c = column + dc;
      if ((dr || dc) && r >= 0 && r < size && c >= 0 && c < size) around.push(r * size + c);
    }
  }
  return around;
}

function countAround(mines, size) {
  return mines.map((_, index) => mineNeighbors(index, size).filter((n) => mines[n]).length);
}

/**
 * Where the mines go: a partial Fisher–Yates shuffle over every cell outside the safe cell and
 * its neighbours. A draw outside 0 … 1 (a broken or constant source) is clamped, so the laying
 * always completes. Returns the n² mine flags.
 */
export function placeMines(size, mineCount, safeIndex, random) {
  if (!validBoard(size, mineCount)) throw new RangeError('Invalid mine board');
  if (!Number.isInteger(safeIndex) || safeIndex < 0 || safeIndex >= size * size) throw new RangeError('Safe cell is out of range');
  const excluded = new Set([safeIndex, ...mineNeighbors(safeIndex, size)]);
  const candidates = [];
  for (let i = 0; i < size * size; i += 1) if (!excluded.has(i)) candidates.push(i);
  const remaining = candidates.length;
  for (let n = 0; n < mineCount; n += 1) {
    let j = n + Math.floor(random() * (remaining - n));
    if (!(j >= n)) j = n;
    if (j > remaining - 1) j = remaining - 1;
    [candidates[n], candidates[j]] = [candidates[j], candidates[n]];
  }
  const mines = new Array(size * size).fill(false);
  for (let n = 0; n < mineCount; n += 1) mines[candidates[n]] = true;
  return mines;
}

/** Every cell without a mine is revealed. */
export function minesVictory(state) {
  return state.mines.every((mine, i) => mine || state.revealed[i]);
}

const inBoard = (state, index) => Number.isInteger(index) && index >= 0 && index < state.size * state.size;
const flagCount = (state) => state.flags.reduce((sum, flag) => sum + (flag ? 1 : 0), 0);

/** Plants or lifts a flag on a covered cell of a running board; never more flags than mines. */
export function toggleMineFlag(state, index) {
  if (state.ended || !inBoard(state, index) || state.revealed[index]) return state;
  if (!state.flags[index] && flagCount(state) >= state.mineCount) return state;
  const flags = [...state.flags];
  flags[index] = !flags[index];
  return { ...state, flags };
}

/**
 * Reveals a cell (laying the mines first on a board without them). A mine ends the board; a safe
 * cell floods open through every cell without neighbouring mines.
 */
export function revealMine(state, index, random) {
  if (state.ended || !inBoard(state, index) || state.flags[index] || state.revealed[index]) return state;
  let { mines, adjacent } = state;
  if (!state.placed) {
    mines = placeMines(state.size, state.mineCount, index, random);
    adjacent = countAround(mines, state.size);
  }
  const revealed = [...state.revealed];
  if (mines[index]) {
    revealed[index] = true;
    return { ...state, mines, adjacent, placed: true, revealed, ended: true, won: false, exploded: index };
  }
  const stack = [index];
  revealed[index] = true;
  while (stack.length) {
    const cell = stack.pop();
    if (adjacent[cell] !== 0) continue;
    for (const next of mineNeighbors(cell, state.size)) {
      if (!revealed[next] && !state.flags[next] && !mines[next]) {
        revealed[next] = true;
        stack.push(next);
      }
    }
  }
  const next = { ...state, mines, adjacent, placed: true, revealed };
  return minesVictory(next) ? { ...next, ended: true, won: true } : next;
}

/**
 * Clicking a revealed number whose flagged neighbours match it reveals the rest of its
 * neighbours in turn, stopping when the board ends: a wrong flag lets a mine go off.
 */
export function chordMines(state, index) {
  if (state.ended || !inBoard(state, index) || !state.revealed[index] || state.adjacent[index] === 0) return state;
  const around = mineNeighbors(index, state.size);
  if (around.filter((n) => state.flags[n]).length !== state.adjacent[index]) return state;
  let next = state;
  for (const cell of around) {
    if (next.ended) break;
    next = revealMine(next, cell, () => 0);
  }
  return next;
}

function flagList(value, cells) {
  return Array.isArray(value) && value.length === cells && value.every((v) => typeof v === 'boolean');
}

/**
 * A saved running board for the given size and mine count, checked cell by cell; null when it
 * is not one this game could have saved (wrong size, ended or won, inconsistent lists).
 */
export function restoreMineRun(run, size, mineCount) {
  if (!run || typeof run !== 'object' || !validBoard(size, mineCount)) return null;
  if (run.size !== size || run.mineCount !== mineCount || run.ended === true || run.won === true) return null;
  const cells = size * size;
  const { mines, revealed, flags, placed, elapsed } = run;
  if (typeof placed !== 'boolean' || !flagList(mines, cells) || !flagList(revealed, cells) || !flagList(flags, cells)) return null;
  if (typeof elapsed !== 'number' || !(elapsed >= 0 && elapsed <= MAX_ELAPSED)) return null;
  const laid = mines.filter(Boolean).length;
  if (flags.filter(Boolean).length > mineCount) return null;
  if (revealed.some((open, i) => open && (flags[i] || mines[i]))) return null;
  if (placed ? laid !== mineCount : laid !== 0 || revealed.some(Boolean) || elapsed !== 0) return null;
  const state = {
    ...createMineState(size, mineCount),
    mines: [...mines],
    revealed: [...revealed],
    flags: [...flags],
    adjacent: countAround(mines, size),
    placed,
    elapsed,
  };
  return placed && minesVictory(state) ? null : state;
}

// ---------------------------------------------------------------------------------------------
// The game: { difficulty, bestTimes, board, flagMode, seed }.

/** Whole seconds as "mm:ss". */
export function mineClock(seconds) {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

const FRESH_MESSAGE = '第一步的周围一定安全。随意选一格吧。';

function emptyBoard(difficulty) {
  const { size, mines } = MINE_SIZES[difficulty];
  return createMineState(size, mines);
}

/** The game from a saved record (anything). Returns { state, message }. */
export function restoreMinesGame(saved, seed) {
  const record = saved && typeof saved === 'object' ? saved : {};
  const difficulty = record.difficulty === 'hard' ? 'hard' : 'easy';
  const bestTimes = {};
  const stored = record.bestTimes && typeof record.bestTimes === 'object' ? record.bestTimes : {};
  for (const key of Object.keys(MINE_SIZES)) {
    const time = stored[key];
    if (typeof time === 'number' && time > 0 && time <= MAX_ELAPSED) bestTimes[key] = time;
  }
  const { size, mines } = MINE_SIZES[difficulty];
  const board = restoreMineRun(record.run, size, mines) || emptyBoard(difficulty);
  const state = { difficulty, bestTimes, board, flagMode: false, seed: storedSeed(record.seed) ?? (seed >>> 0) };
  return { state, message: board.placed ? '已接着上次的花园继续。慢慢寻找线索。' : FRESH_MESSAGE };
}

/** The board's clock runs while mines are laid and the board has not ended. */
export function tickMines(state, dt) {
  const { board } = state;
  if (!board.placed || board.ended || !(dt > 0)) return state;
  return { ...state, board: { ...board, elapsed: Math.min(MAX_ELAPSED, board.elapsed + dt) } };
}

/**
 * Acting on a cell: a flag action plants or lifts a flag, a revealed cell chords, anything else
 * is revealed. Returns { state, changed, message, sound } (message null when there is nothing
 * to say).
 */
export function actOnMine(state, index, flagAction) {
  const { board } = state;
  let next;
  let seed = state.seed;
  if (flagAction) {
    next = toggleMineFlag(board, index);
  } else if (board.revealed[index]) {
    next = chordMines(board, index);
  } else {
    const generator = seededRandom(state.seed);
    next = revealMine(board, index, generator.random);
    seed = generator.seed();
  }
  if (next === board) {
    const number = inBoard(board, index) && board.revealed[index] && board.adjacent[index] > 0;
    return { state, changed: false, message: number ? '先插好周围的旗，再点击数字快速展开。' : null, sound: null };
  }
  const result = { ...state, board: next, seed };
  if (next.won) {
    const time = Math.max(0.01, next.elapsed);
    const best = state.bestTimes[state.difficulty];
    if (!best || time < best) result.bestTimes = { ...state.bestTimes, [state.difficulty]: time };
    return { state: result, changed: true, message: `花园清理完成！用时 ${mineClock(time)}。`, sound: 'win' };
  }
  if (next.ended) return { state: result, changed: true, message: '碰到小地雷了。记住线索，再来一次。', sound: 'miss' };
  if (flagAction) return { state: result, changed: true, message: '旗子只是标记，安全格仍然需要全部翻开。', sound: 'click' };
  return { state: result, changed: true, message: '数字表示周围八格里的地雷数量。', sound: 'hit' };
}

/** A fresh board of the given size (the current one when omitted), flag mode off. */
export function newMinesBoard(state, difficulty = state.difficulty) {
  return { state: { ...state, difficulty, board: emptyBoard(difficulty), flagMode: false }, message: FRESH_MESSAGE };
}

/** The result of an ended board, else null. */
export function minesResult(state) {
  const { board } = state;
  if (!board.ended) return null;
  if (board.won) {
    return {
      title: '花园清理完成！',
      description: `所有安全格都找到了。用时 ${mineClock(board.elapsed)}，再来挑战个人纪录吧。`,
      score: Math.max(1, Math.round(10000 / Math.max(1, board.elapsed))),
    };
  }
  return { title: '这朵花有点扎手', description: '数字是线索，旗子是你的判断。换一片花园，再探索一次。', score: 0 };
}

export function minesFlagsLeft(state) {
  return state.board.mineCount - flagCount(state.board);
}

/** The save patch: difficulty, best times and the running board (null once it ended). */
export function minesSavePatch(state) {
  const { board } = state;
  return {
    difficulty: state.difficulty,
    bestTimes: { ...state.bestTimes },
    run: board.ended ? null : {
      size: board.size,
      mineCount: board.mineCount,
      mines: [...board.mines],
      revealed: [...board.revealed],
      flags: [...board.flags],
      placed: board.placed,
      elapsed: board.elapsed,
      ended: false,
      won: false,
    },
    seed: state.seed,
  };
}

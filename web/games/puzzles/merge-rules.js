// Merge 2048: the rules over a plain board of 16 cells (index = row × 4 + column; 0 = empty),
// and the game built on them (moves, undo, new boards, wins), as values in and values out.
import { seededRandom, storedSeed } from '../fishing.js';

export const MERGE_SIZE = 4;
/** The largest tile the board holds; two of them stay side by side instead of merging. */
export const MERGE_TOP_TILE = 1073741824;
export const MERGE_UNDO_STEPS = 8;
const WIN_TILE = 2048;
const CELLS = MERGE_SIZE * MERGE_SIZE;

function isTile(value) {
  return Number.isInteger(value) && value >= 2 && value <= MERGE_TOP_TILE && (value & (value - 1)) === 0;
}

/** Whether the value is a board: 16 cells, each empty or a power of two from 2 to 2^30. */
export function isMergeBoard(board) {
  return Array.isArray(board) && board.length === CELLS && board.every((cell) => cell === 0 || isTile(cell));
}

function checkBoard(board) {
  if (!isMergeBoard(board)) throw new TypeError('A merge board must contain sixteen powers of two or empty cells');
}

// The cells of each line in the direction of travel, the leading edge first.
const LINES = (() => {
  const lines = { left: [], right: [], up: [], down: [] };
  for (let i = 0; i < MERGE_SIZE; i += 1) {
    const row = [0, 1, 2, 3].map((c) => i * MERGE_SIZE + c);
    const column = [0, 1, 2, 3].map((r) => r * MERGE_SIZE + i);
    lines.left.push(row);
    lines.right.push([...row].reverse());
    lines.up.push(column);
    lines.down.push([...column].reverse());
  }
  return lines;
})();

/**
 * One move. Returns { board, points, moved, merged }: the new board, the points scored (the sum
 * of the new tiles), whether any cell changed, and the cells that received a merge.
 */
export function mergeBoard(board, direction) {
  checkBoard(board);
  if (!Object.hasOwn(LINES, direction)) throw new RangeError('Unknown merge direction');
  const next = [...board];
  const merged = [];
  let points = 0;
  for (const line of LINES[direction]) {
    const values = line.map((index) => board[index]).filter((value) => value !== 0);
    const packed = [];
    for (let i = 0; i < values.length; i += 1) {
      if (i + 1 < values.length && values[i] === values[i + 1] && values[i] < MERGE_TOP_TILE) {
        const value = values[i] * 2;
        merged.push(line[packed.length]);
        packed.push(value);
        points += value;
        i += 1;
      } else {
        packed.push(values[i]);
      }
    }
    line.forEach((index, position) => {
      next[index] = position < packed.length ? packed[position] : 0;
    });
  }
  return { board: next, points, moved: next.some((value, i) => value !== board[i]), merged };
}

/** Whether any move can change the board: an empty cell or two equal neighbours that may merge. */
export function canMoveMerge(board) {
  checkBoard(board);
  for (let i = 0; i < CELLS; i += 1) {
    const value = board[i];
    if (value === 0) return true;
    if (value === MERGE_TOP_TILE) continue;
    if (i % MERGE_SIZE < MERGE_SIZE - 1 && board[i + 1] === value) return true;
    if (i + MERGE_SIZE < CELLS && board[i + MERGE_SIZE] === value) return true;
  }
  return false;
}

/** The board with a 2 (nine times in ten) or a 4 on a uniformly chosen empty cell. */
export function spawnMergeTile(board, random) {
  checkBoard(board);
  const empty = [];
  board.forEach((value, i) => {
    if (value === 0) empty.push(i);
  });
  if (!empty.length) return [...board];
  const next = [...board];
  const pick = Math.min(empty.length - 1, Math.floor(random() * empty.length));
  next[empty[pick]] = random() < 0.9 ? 2 : 4;
  return next;
}

export function largestMergeTile(board) {
  return Math.max(0, ...board);
}

function newBoard(random) {
  return spawnMergeTile(spawnMergeTile(new Array(CELLS).fill(0), random), random);
}

// ---------------------------------------------------------------------------------------------
// The game: { board, score, best, moves, wins, wonThisRun, undo, seed }, all plain data and all
// of it saved, so a resumed game continues exactly (the next tile included).

const MAX_COUNT = Number.MAX_SAFE_INTEGER;

function count(value) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(MAX_COUNT, Math.max(0, Math.floor(value))) : 0;
}

function playable(board) {
  return isMergeBoard(board) && board.some((cell) => cell !== 0);
}

function undoEntries(list) {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry) => entry && typeof entry === 'object' && playable(entry.board))
    .map((entry) => ({ board: [...entry.board], score: count(entry.score), moves: count(entry.moves) }))
    .slice(-MERGE_UNDO_STEPS);
}

/**
 * The game from a saved record (anything: it repairs what it can). A board that is not a valid,
 * non-empty board gives a new board with score, moves and undo starting over; best and wins stay.
 * `seed` is used when the record carries none. Returns { state, message }.
 */
export function restoreMergeGame(saved, seed) {
  const record = saved && typeof saved === 'object' ? saved : {};
  const generator = seededRandom(storedSeed(record.seed) ?? seed);
  const resumed = playable(record.board);
  const board = resumed ? [...record.board] : newBoard(generator.random);
  const score = resumed ? count(record.score) : 0;
  const state = {
    board,
    score,
    best: Math.max(count(record.best), score),
    moves: resumed ? count(record.moves) : 0,
    wins: count(record.wins),
    wonThisRun: resumed && (record.wonThisRun === true || largestMergeTile(board) >= WIN_TILE),
    undo: resumed ? undoEntries(record.undo) : [],
    seed: generator.seed(),
  };
  const message = largestMergeTile(board) >= WIN_TILE ? '已达成 2048，向更高处出发。' : '把大数字留在角落，给小数字留空间。';
  return { state, message };
}

/**
 * A move of the game. Returns { state, changed, merged, message, sound }; `changed` is false (and
 * the state the same) when no move is left or the direction moves nothing.
 */
export function playMergeMove(state, direction) {
  if (!canMoveMerge(state.board)) return { state, changed: false, merged: [], message: null, sound: null };
  const move = mergeBoard(state.board, direction);
  if (!move.moved) return { state, changed: false, merged: [], message: '这个方向没有空位，换个方向试试。', sound: null };
  const generator = seededRandom(state.seed);
  const board = spawnMergeTile(move.board, generator.random);
  const score = Math.min(MAX_COUNT, state.score + move.points);
  const next = {
    ...state,
    board,
    score,
    best: Math.max(state.best, score),
    moves: Math.min(MAX_COUNT, state.moves + 1),
    undo: [...state.undo, { board: state.board, score: state.score, moves: state.moves }].slice(-MERGE_UNDO_STEPS),
    seed: generator.seed(),
  };
  let message;
  let sound;
  // 2048 counts once per board: undoing past it and reaching it again counts nothing more.
  if (!state.wonThisRun && largestMergeTile(board) >= WIN_TILE) {
    next.wins = Math.min(MAX_COUNT, state.wins + 1);
    next.wonThisRun = true;
    message = '2048 达成！可以继续挑战 4096。';
    sound = 'win';
  } else if (move.points > 0) {
    message = `漂亮！本步 +${move.points} 分。`;
    sound = 'hit';
  } else {
    message = '慢慢来，每一步都算数。';
    sound = 'move';
  }
  if (!canMoveMerge(board)) message = '没有可移动的格子了，试试撤销上一步。';
  return { state: next, changed: true, merged: move.merged, message, sound };
}

/** Takes back the latest move (best, wins and the 2048 mark stay); null with nothing to undo. */
export function undoMergeMove(state) {
  if (!state.undo.length) return null;
  const entry = state.undo[state.undo.length - 1];
  return {
    state: { ...state, board: [...entry.board], score: entry.score, moves: entry.moves, undo: state.undo.slice(0, -1) },
    message: '已退回上一步。换一个方向，也许更好。',
    sound: 'click',
  };
}

/** A new board: score and moves from zero, undo emptied; best and wins stay. */
export function newMergeGame(state) {
  const generator = seededRandom(state.seed);
  const board = newBoard(generator.random);
  return {
    state: { ...state, board, score: 0, moves: 0, undo: [], wonThisRun: false, seed: generator.seed() },
    message: '新的棋盘。试着让最大的数字待在角落。',
  };
}

/** The result of a board that cannot move any more, else null. */
export function mergeResult(state) {
  if (canMoveMerge(state.board)) return null;
  return {
    title: '这一局，长得很漂亮',
    description: `得分 ${state.score}，最大方块 ${largestMergeTile(state.board)}。按 U 撤销，或开始新的棋盘。`,
  };
}

/** The save patch: the whole game. */
export function mergeSavePatch(state) {
  return {
    board: [...state.board],
    score: state.score,
    best: state.best,
    moves: state.moves,
    wins: state.wins,
    wonThisRun: state.wonThisRun,
    undo: state.undo.map((entry) => ({ board: [...entry.board], score: entry.score, moves: entry.moves })),
    seed: state.seed,
  };
}

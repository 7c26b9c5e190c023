// Falling blocks: a 10 × 20 well, seven pieces dealt in shuffled bags, hold and a preview queue.
// The whole game is one plain record (saved as the run) that these functions advance in place;
// they never read the clock or any random source of their own: the generator's state lives in
// the record, so a restored run continues exactly as the saved one would have.

export const BLOCK_MODES = Object.freeze(['forty', 'endless', 'daily']);
export const WELL_WIDTH = 10;
export const WELL_HEIGHT = 20;
export const FORTY_LINES = 40;

/** Unrotated shapes by piece id: I, O, T, S, Z, J, L. */
export const SHAPES = Object.freeze([
  [[1, 1, 1, 1]],
  [[1, 1], [1, 1]],
  [[0, 1, 0], [1, 1, 1]],
  [[0, 1, 1], [1, 1, 0]],
  [[1, 1, 0], [0, 1, 1]],
  [[1, 0, 0], [1, 1, 1]],
  [[0, 0, 1], [1, 1, 1]],
].map((shape) => Object.freeze(shape.map((row) => Object.freeze(row)))));

export const BLOCK_COLORS = Object.freeze(['#83b9ba', '#d9b96f', '#a799c3', '#9abd86', '#cb8877', '#789bb8', '#c4a17c']);

const O_PIECE = 1;
const LINE_POINTS = [0, 100, 300, 500, 800];
// Tried in this order after a turn; the first that fits wins.
const KICKS = [[0, 0], [-1, 0], [1, 0], [-2, 0], [2, 0], [0, -1], [0, -2]];
const LOCK_DELAY = 0.4;
const LOCK_RESETS = 15;
const SOFT_INTERVAL = 0.035;
const MAX_STEP = 0.05;
const QUEUE_MIN = 7;
const QUEUE_MAX = 14;
const MAX_LINES = 100000;
// Timers add up frame times, and eight steps of 0.05 s sum to a hair under 0.4 s.
const TIMER_EPSILON = 1e-9;
const MAX_COMBO = 1000;

// ---------------------------------------------------------------------------------------------
// The seeded generator, shared with sky patrol.

/** Any finite number as an unsigned 32-bit generator state (time stamps exceed 32 bits). */
export function seed32(value) {
  const number = Number(value);
  if (!Number.isFinite(number)) return 0;
  // Modulo 2^32 of the whole part, so a millisecond time stamp keeps its low bits.
  const whole = Math.trunc(number) % 4294967296;
  return (whole < 0 ? whole + 4294967296 : whole) >>> 0;
}

/** Advances `holder.rng` by one linear congruential step and returns a draw in [0, 1). */
export function nextRandom(holder) {
  holder.rng = (Math.imul(holder.rng, 1664525) + 1013904223) >>> 0;
  return holder.rng / 4294967296;
}

/** Shuffles `list` in place from the last element down, drawing from `holder.rng`. */
export function shuffleWith(holder, list) {
  for (let i = list.length - 1; i > 0; i -= 1) {
    const j = Math.floor(nextRandom(holder) * (i + 1));
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list;
}

/** The local date as year-month-day, e.g. "2025-03-09": the key of that day's board. */
export function dailyKey(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The daily board's seed: everyone folding the same date text gets the same pieces. */
export function dailySeed(key) {
  let n = 0;
  for (const ch of String(key)) n = (Math.imul(n, 31) + ch.charCodeAt(0)) >>> 0;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Shapes and the well.

function rotateMatrix(matrix, direction) {
  const rows = matrix.length;
  const cols = matrix[0].length;
  const turned = [];
  for (let r = 0; r < cols; r += 1) {
    const row = [];
    for (let c = 0; c < rows; c += 1) {
      row.push(direction > 0 ? matrix[rows - 1 - c][r] : matrix[c][cols - 1 - r]);
    }
    turned.push(row);
  }
  return turned;
}

// The four rotations of every shape, for checking a restored piece.
const ROTATIONS = SHAPES.map((shape) => {
  const list = [shape.map((row) => [...row])];
  for (let k = 1; k < 4; k += 1) list.push(rotateMatrix(list[k - 1], 1));
  return list;
});

function sameMatrix(a, b) {
  return a.length === b.length && a.every((row, r) => Array.isArray(row)
    && row.length === b[r].length && row.every((cell, c) => cell === b[r][c]));
}

/** True when every filled cell of `piece` lies in the well's columns, above its floor, on an empty cell or above the top. */
export function fits(state, piece) {
  const { matrix, x, y } = piece;
  for (let r = 0; r < matrix.length; r += 1) {
    for (let c = 0; c < matrix[r].length; c += 1) {
      if (!matrix[r][c]) continue;
      const col = x + c;
      const row = y + r;
      if (col < 0 || col >= WELL_WIDTH || row >= WELL_HEIGHT) return false;
      if (row >= 0 && state.board[row * WELL_WIDTH + col] !== 0) return false;
    }
  }
  return true;
}

function refill(state) {
  while (state.next.length < QUEUE_MIN) state.next.push(...shuffleWith(state, [0, 1, 2, 3, 4, 5, 6]));
}

function resetPieceTimers(state) {
  state.fall = 0;
  state.lock = 0;
  state.resets = 0;
}

// A fresh, unrotated piece at the top; a piece that cannot appear ends the game.
function spawn(state, id) {
  const matrix = SHAPES[id].map((row) => [...row]);
  state.piece = { id, matrix, x: Math.floor((WELL_WIDTH - matrix[0].length) / 2), y: 0 };
  resetPieceTimers(state);
  if (!fits(state, state.piece)) {
    state.ended = true;
    state.won = false;
  }
}

function takeNext(state) {
  refill(state);
  spawn(state, state.next.shift());
  refill(state);
  state.canHold = true;
}

/**
 * A new game. The seed is reduced to 32 bits (a millisecond clock reading does not fit), so the
 * stored generator state is always one a restore accepts. An unknown mode plays forty lines.
 */
export function createBlocks(seed, mode) {
  const state = {
    version: 1,
    mode: BLOCK_MODES.includes(mode) ? mode : 'forty',
    rng: seed32(seed),
    board: new Array(WELL_WIDTH * WELL_HEIGHT).fill(0),
    next: [],
    hold: null,
    canHold: true,
    score: 0,
    lines: 0,
    level: 1,
    combo: -1,
    backToBack: false,
    fall: 0,
    lock: 0,
    resets: 0,
    ended: false,
    won: false,
    piece: null,
  };
  takeNext(state);
  return state;
}

// A successful move or turn restarts a running lock timer, a limited number of times per piece.
function resetLock(state) {
  if (state.lock > 0 && state.resets < LOCK_RESETS) {
    state.lock = 0;
    state.resets += 1;
  }
}

/** Moves the piece one column (dx −1 or +1) where it fits; true when it moved. */
export function moveBlock(state, dx) {
  if (state.ended || (dx !== -1 && dx !== 1)) return false;
  const moved = { ...state.piece, x: state.piece.x + dx };
  if (!fits(state, moved)) return false;
  state.piece = moved;
  resetLock(state);
  return true;
}

/** Turns the piece clockwise (1) or counter-clockwise (−1), trying the offsets in order; true when it turned. */
export function rotateBlock(state, direction) {
  if (state.ended || state.piece.id === O_PIECE || (direction !== 1 && direction !== -1)) return false;
  const matrix = rotateMatrix(state.piece.matrix, direction);
  for (const [dx, dy] of KICKS) {
    const turned = { id: state.piece.id, matrix, x: state.piece.x + dx, y: state.piece.y + dy };
    if (fits(state, turned)) {
      state.piece = turned;
      resetLock(state);
      return true;
    }
  }
  return false;
}

/** The lowest row the piece fits at, straight below where it is: where it would land. */
export function ghostY(state) {
  const probe = { ...state.piece };
  while (fits(state, { ...probe, y: probe.y + 1 })) probe.y += 1;
  return probe.y;
}

/**
 * Writes the piece into the well, clears full rows and deals the next piece. Returns the number
 * of rows removed. A cell left above the top ends the game.
 */
export function lockBlock(state) {
  if (state.ended) return 0;
  const { matrix, x, y } = state.piece;
  let above = false;
  for (let r = 0; r < matrix.length; r += 1) {
    for (let c = 0; c < matrix[r].length; c += 1) {
      if (!matrix[r][c]) continue;
      if (y + r < 0) above = true;
      else state.board[(y + r) * WELL_WIDTH + x + c] = state.piece.id + 1;
    }
  }
  if (above) {
    state.ended = true;
    state.won = false;
    return 0;
  }

  const kept = [];
  for (let row = 0; row < WELL_HEIGHT; row += 1) {
    const cells = state.board.slice(row * WELL_WIDTH, (row + 1) * WELL_WIDTH);
    if (cells.some((cell) => cell === 0)) kept.push(cells);
  }
  const removed = WELL_HEIGHT - kept.length;
  if (removed > 0) {
    state.board = [...new Array(removed * WELL_WIDTH).fill(0), ...kept.flat()];
    state.combo = Math.min(MAX_COMBO, state.combo + 1);
    const bonus = removed === 4 && state.backToBack ? 1.5 : 1;
    state.score += Math.floor((LINE_POINTS[removed] * bonus + 50 * state.combo) * state.level);
    state.backToBack = removed === 4;
    state.lines = Math.min(MAX_LINES, state.lines + removed);
    state.level = 1 + Math.floor(state.lines / 10);
  } else {
    state.combo = -1;
  }
  if (state.mode !== 'endless' && state.lines >= FORTY_LINES) {
    state.ended = true;
    state.won = true;
    return removed;
  }
  takeNext(state);
  return removed;
}

/**
 * Drops the piece: hard sends it to its landing row (2 points a row) and locks it at once; soft
 * moves it one row down when it can (1 point). True when a piece locked.
 */
export function dropBlock(state, hard) {
  if (state.ended) return false;
  if (!hard) {
    const lower = { ...state.piece, y: state.piece.y + 1 };
    if (!fits(state, lower)) return false;
    state.piece = lower;
    state.score += 1;
    return false;
  }
  const landing = ghostY(state);
  state.score += 2 * (landing - state.piece.y);
  state.piece = { ...state.piece, y: landing };
  lockBlock(state);
  return true;
}

/** Puts the piece aside (or swaps it with the one aside), once per piece; true when it did. */
export function holdBlock(state) {
  if (state.ended || !state.canHold) return false;
  const current = state.piece.id;
  if (state.hold === null) {
    state.hold = current;
    takeNext(state);
  } else {
    const held = state.hold;
    state.hold = current;
    spawn(state, held);
  }
  state.canHold = false;
  return true;
}

/** The gravity interval in seconds at a level. */
export function fallInterval(level) {
  return Math.max(0.08, 0.8 * 0.78 ** (level - 1));
}

/** Gravity and the lock delay for `dt` seconds (at most 0.05); true when a piece locked. */
export function stepBlocks(state, dt, soft) {
  if (state.ended) return false;
  const step = Number.isFinite(dt) ? Math.min(MAX_STEP, Math.max(0, dt)) : 0;
  state.fall += step;
  if (state.fall + TIMER_EPSILON >= (soft ? SOFT_INTERVAL : fallInterval(state.level))) {
    state.fall = 0;
    const lower = { ...state.piece, y: state.piece.y + 1 };
    if (fits(state, lower)) {
      state.piece = lower;
      if (soft) state.score += 1;
    }
  }
  if (fits(state, { ...state.piece, y: state.piece.y + 1 })) {
    state.lock = 0;
    return false;
  }
  state.lock += step;
  if (state.lock + TIMER_EPSILON < LOCK_DELAY) return false;
  lockBlock(state);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Restoring a stored run.

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const inRange = (value, min, max) => typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max;
const intInRange = (value, min, max) => Number.isInteger(value) && value >= min && value <= max;
const pieceId = (value) => intInRange(value, 0, 6);

/**
 * The stored run as a fresh state, or null when it cannot be continued exactly: an ended or
 * foreign record, or one whose values break the game's own invariants.
 */
export function restoreBlocks(raw) {
  if (!isObject(raw) || raw.version !== 1 || raw.ended === true) return null;
  const mode = raw.mode === undefined ? 'forty' : raw.mode;
  if (!BLOCK_MODES.includes(mode)) return null;
  const { board, next, hold, piece } = raw;
  if (!Array.isArray(board) || board.length !== WELL_WIDTH * WELL_HEIGHT || !board.every((cell) => intInRange(cell, 0, 7))) return null;
  if (![raw.score, raw.lines, raw.rng, raw.level, raw.fall, raw.lock, raw.resets].every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  if (raw.score < 0 || raw.lines < 0 || raw.lines > MAX_LINES) return null;
  if (mode !== 'endless' && raw.lines >= FORTY_LINES) return null;
  if (raw.level !== 1 + Math.floor(raw.lines / 10)) return null;
  if (!inRange(raw.fall, 0, 1) || !inRange(raw.lock, 0, 0.5) || !inRange(raw.resets, 0, LOCK_RESETS)) return null;
  if (!intInRange(raw.combo, -1, MAX_COMBO)) return null;
  if (typeof raw.canHold !== 'boolean' || typeof raw.backToBack !== 'boolean') return null;
  if (!Array.isArray(next) || next.length < 1 || next.length > QUEUE_MAX || !next.every(pieceId)) return null;
  if (hold !== null && !pieceId(hold)) return null;
  if (!isObject(piece) || !pieceId(piece.id) || !Number.isInteger(piece.x) || !intInRange(piece.y, -4, WELL_HEIGHT - 1)) return null;
  if (!Array.isArray(piece.matrix) || !ROTATIONS[piece.id].some((rotation) => sameMatrix(piece.matrix, rotation))) return null;

  const state = {
    version: 1,
    mode,
    rng: seed32(raw.rng),
    board: [...board],
    next: [...next],
    hold,
    canHold: raw.canHold,
    score: raw.score,
    lines: raw.lines,
    level: raw.level,
    combo: raw.combo,
    backToBack: raw.backToBack,
    fall: raw.fall,
    lock: raw.lock,
    resets: raw.resets,
    ended: false,
    won: false,
    piece: { id: piece.id, matrix: piece.matrix.map((row) => [...row]), x: piece.x, y: piece.y },
  };
  if (!fits(state, state.piece)) return null;
  if (mode === 'daily' && typeof raw.dailyDate === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(raw.dailyDate)) {
    state.dailyDate = raw.dailyDate;
  }
  return state;
}

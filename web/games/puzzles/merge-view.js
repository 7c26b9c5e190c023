// Merge 2048 in the room: draws the board and turns keys, swipes and buttons into moves of the
// rules in merge-rules.js. Saves after every change.
import {
  restoreMergeGame, playMergeMove, undoMergeMove, newMergeGame, mergeResult, mergeSavePatch,
  largestMergeTile, MERGE_SIZE,
} from './merge-rules.js';
import { freshSeed } from '../fishing.js';
import { PAPER, inside, fillRounded, write, drawButton, drawPaper, drawHeading, grouped } from './paper.js';

const BOARD = Object.freeze({ x: 96, y: 92, w: 432, h: 432 });
const GAP = 12;
const CELL = (BOARD.w - GAP * (MERGE_SIZE + 1)) / MERGE_SIZE;
const SWIPE_MIN = 24;
const PULSE_SECONDS = 0.16;
const UNDO_BUTTON = Object.freeze({ x: 580, y: 222, w: 146, h: 44 });
const NEW_BUTTON = Object.freeze({ x: 736, y: 222, w: 146, h: 44 });

const TILE_COLORS = new Map([
  [2, '#fffdf3'], [4, '#edead7'], [8, '#e8d4a0'], [16, '#e7b99b'], [32, '#e59f82'], [64, '#ce775d'],
  [128, '#c5d98a'], [256, '#a9c470'], [512, '#79a46a'], [1024, '#4f8058'], [2048, '#244e3b'],
]);
const EMPTY_COLOR = '#cdd6c4';
const LARGER_COLOR = '#193d32';

const DIRECTIONS = {
  ArrowLeft: 'left', a: 'left', A: 'left',
  ArrowRight: 'right', d: 'right', D: 'right',
  ArrowUp: 'up', w: 'up', W: 'up',
  ArrowDown: 'down', s: 'down', S: 'down',
};

function tileText(value) {
  const digits = String(value).length;
  const size = digits <= 2 ? 40 : digits === 3 ? 34 : digits === 4 ? 28 : digits <= 6 ? 21 : 16;
  const light = value === 64 || value >= 512;
  return { size, color: light ? '#f7f5ea' : PAPER.ink };
}

/** Merge 2048 as a room game (see web/game-room.js for the options and operations). */
export function createMerge(options) {
  const ctx = options.canvas.getContext('2d');
  const reduceMotion = options.reduceMotion === true;
  const sound = (name) => options.onSound && options.onSound(name);
  const restored = restoreMergeGame(options.saved, freshSeed());
  let state = restored.state;
  let message = restored.message;
  let pulse = { cells: [], left: 0 };
  let swipe = null;
  let dirty = true;

  const save = () => options.onSave(mergeSavePatch(state));

  function apply(outcome) {
    if (!outcome) return;
    state = outcome.state;
    if (outcome.message) message = outcome.message;
    if (outcome.sound) sound(outcome.sound);
    dirty = true;
  }

  function move(direction) {
    const outcome = playMergeMove(state, direction);
    if (!outcome.message && !outcome.changed) return;
    apply(outcome);
    if (!outcome.changed) return;
    if (!reduceMotion) pulse = { cells: outcome.merged, left: PULSE_SECONDS };
    save();
  }

  function undo() {
    const outcome = undoMergeMove(state);
    if (!outcome) return;
    apply(outcome);
    pulse = { cells: [], left: 0 };
    save();
  }

  function newBoard() {
    apply(newMergeGame(state));
    pulse = { cells: [], left: 0 };
    save();
  }

  function drawTile(index, value) {
    const column = index % MERGE_SIZE;
    const row = Math.floor(index / MERGE_SIZE);
    let x = BOARD.x + GAP + column * (CELL + GAP);
    let y = BOARD.y + GAP + row * (CELL + GAP);
    let size = CELL;
    if (pulse.left > 0 && pulse.cells.includes(index)) {
      const grow = 1 + 0.08 * Math.sin(Math.PI * (1 - pulse.left / PULSE_SECONDS));
      const offset = (CELL * grow - CELL) / 2;
      x -= offset;
      y -= offset;
      size = CELL * grow;
    }
    fillRounded(ctx, x, y, size, size, 12, value ? (TILE_COLORS.get(value) || LARGER_COLOR) : EMPTY_COLOR);
    if (!value) return;
    const { size: textSize, color } = tileText(value);
    write(ctx, String(value), x + size / 2, y + size / 2 + 2, { size: textSize, weight: 800, color, align: 'center', baseline: 'middle' });
  }

  function drawScore(x, label, value) {
    fillRounded(ctx, x, 92, 146, 72, 14, PAPER.card);
    write(ctx, label, x + 16, 118, { size: 11, weight: 600, mono: true, color: PAPER.muted });
    write(ctx, grouped(value), x + 16, 150, { size: 26, weight: 800, mono: true });
  }

  function draw() {
    if (!dirty) return;
    dirty = pulse.left > 0;
    drawPaper(ctx);
    drawHeading(ctx, 'THE QUIET PUZZLE / 01', '合拍 2048', '2048 · 方向键 / WASD / 滑动', BOARD.x, BOARD.x + BOARD.w);
    fillRounded(ctx, BOARD.x, BOARD.y, BOARD.w, BOARD.h, 20, '#b7c3ab');
    state.board.forEach((value, index) => drawTile(index, value));

    drawScore(580, 'SCORE / 得分', state.score);
    drawScore(736, 'BEST / 最高', state.best);
    write(ctx, `最大方块  ${largestMergeTile(state.board)}`, 580, 200, { size: 14, weight: 600 });
    write(ctx, `${state.moves} 步`, 882, 200, { size: 14, color: PAPER.muted, align: 'right' });
    drawButton(ctx, UNDO_BUTTON, `↶ 撤销 (${state.undo.length})`, { disabled: !state.undo.length });
    drawButton(ctx, NEW_BUTTON, '新的一局', { tone: 'dark' });

    write(ctx, '小小策略，大大数字。', 580, 318, { size: 17, weight: 800 });
    const rules = ['相同数字相遇，就会合成两倍。', '每次移动后，出现一个新的 2 或 4。', '一个方块，每步只会合并一次。', '达成 2048 后，还可以继续挑战。'];
    rules.forEach((rule, i) => write(ctx, rule, 580, 348 + i * 26, { size: 13, color: PAPER.muted }));
    write(ctx, '↑ ↓ ← →  移动     U / Z  撤销', 580, 470, { size: 12, mono: true, color: PAPER.muted });
    write(ctx, message, 580, 512, { size: 13, weight: 600, color: PAPER.green });
  }

  // A launch stores the board it shows, so a repaired or new board is what the home card reads.
  save();

  return {
    update(dt) {
      if (pulse.left > 0) {
        pulse.left = Math.max(0, pulse.left - dt);
        dirty = true;
      }
    },
    draw,
    keyDown(key) {
      if (DIRECTIONS[key]) move(DIRECTIONS[key]);
      else if (key === 'u' || key === 'U' || key === 'z' || key === 'Z') undo();
      else if (key === 'r' || key === 'R') newBoard();
    },
    keyUp() {},
    pointerDown(x, y) {
      if (inside(UNDO_BUTTON, x, y)) undo();
      else if (inside(NEW_BUTTON, x, y)) newBoard();
      else if (inside(BOARD, x, y)) swipe = { x, y };
    },
    pointerMove() {},
    pointerUp(x, y) {
      if (!swipe) return;
      const dx = x - swipe.x;
      const dy = y - swipe.y;
      swipe = null;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < SWIPE_MIN) return;
      if (Math.abs(dx) >= Math.abs(dy)) move(dx > 0 ? 'right' : 'left');
      else move(dy > 0 ? 'down' : 'up');
    },
    clearInput() {
      swipe = null;
    },
    restart: newBoard,
    checkpoint: save,
    getResult: () => mergeResult(state),
    getSnapshot: () => ({ ...mergeSavePatch(state), message }),
    getHUD: () => `得分 ${state.score} · 最大 ${largestMergeTile(state.board)} · ${state.moves} 步`,
    getProgress: () => `最高 ${state.best} 分 · 最大 ${largestMergeTile(state.board)}`,
  };
}

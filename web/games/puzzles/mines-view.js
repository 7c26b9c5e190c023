// Meadow Mines in the room: draws the meadow and turns clicks, the cursor keys and the side
// buttons into acts of the rules in mine-rules.js. Saves after every change.
import {
  MINE_SIZES, restoreMinesGame, tickMines, actOnMine, newMinesBoard, minesResult, minesFlagsLeft,
  minesSavePatch, mineClock,
} from './mine-rules.js';
import { freshSeed } from '../fishing.js';
import { PAPER, inside, fillRounded, write, drawButton, drawPaper, drawHeading } from './paper.js';

const ORIGIN = Object.freeze({ x: 84, y: 94 });
const GEOMETRY = Object.freeze({ easy: { cell: 44, gap: 4 }, hard: { cell: 33, gap: 3 } });
const EASY_BUTTON = Object.freeze({ x: 608, y: 165, w: 134, h: 39 });
const HARD_BUTTON = Object.freeze({ x: 752, y: 165, w: 134, h: 39 });
const MODE_BUTTON = Object.freeze({ x: 608, y: 220, w: 278, h: 44 });
const NEW_BUTTON = Object.freeze({ x: 608, y: 275, w: 278, h: 40 });
const NUMBER_COLORS = ['', '#2d6f62', '#7b8c3e', '#b07353', '#5a6d91', '#9d5565', '#4c8782', '#634d45', '#697563'];
const COVERED = { plain: '#3d6b56', hover: '#58876e', flag: '#6f7c45', flagHover: '#8a985a' };
const OPEN = '#eef0e3';
const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** Meadow Mines as a room game (see web/game-room.js for the options and operations). */
export function createMines(options) {
  const ctx = options.canvas.getContext('2d');
  const sound = (name) => options.onSound && options.onSound(name);
  const restored = restoreMinesGame(options.saved, freshSeed());
  let state = restored.state;
  let message = restored.message;
  let hover = -1;
  let cursor = -1;
  let dirty = true;
  let shownClock = '';

  const save = () => options.onSave(minesSavePatch(state));
  const geometry = () => GEOMETRY[state.difficulty];

  function cellRect(index) {
    const { cell, gap } = geometry();
    const { size } = state.board;
    return { x: ORIGIN.x + (index % size) * (cell + gap), y: ORIGIN.y + Math.floor(index / size) * (cell + gap), w: cell, h: cell };
  }

  /** The cell under a point, or -1 (gaps between cells hit nothing). */
  function cellAt(x, y) {
    const { cell, gap } = geometry();
    const { size } = state.board;
    const column = Math.floor((x - ORIGIN.x) / (cell + gap));
    const row = Math.floor((y - ORIGIN.y) / (cell + gap));
    if (column < 0 || row < 0 || column >= size || row >= size) return -1;
    if (x - ORIGIN.x - column * (cell + gap) >= cell || y - ORIGIN.y - row * (cell + gap) >= cell) return -1;
    return row * size + column;
  }

  function act(index, flagAction) {
    if (index < 0) return;
    const outcome = actOnMine(state, index, flagAction);
    if (outcome.message) {
      message = outcome.message;
      dirty = true;
    }
    if (!outcome.changed) return;
    state = outcome.state;
    if (outcome.sound) sound(outcome.sound);
    save();
  }

  function newBoard(difficulty) {
    const outcome = newMinesBoard(state, difficulty);
    state = outcome.state;
    message = outcome.message;
    cursor = -1;
    hover = -1;
    dirty = true;
    save();
  }

  function toggleMode() {
    state = { ...state, flagMode: !state.flagMode };
    dirty = true;
  }

  function moveCursor(dx, dy) {
    const { size } = state.board;
    if (cursor < 0) {
      cursor = 0;
    } else {
      const column = Math.min(size - 1, Math.max(0, (cursor % size) + dx));
      const row = Math.min(size - 1, Math.max(0, Math.floor(cursor / size) + dy));
      cursor = row * size + column;
    }
    dirty = true;
  }

  function drawFlag(rect, color) {
    const cx = rect.x + rect.w / 2;
    const cy = rect.y + rect.h / 2;
    const s = rect.w / 44;
    ctx.fillStyle = '#f5f5ee';
    ctx.fillRect(cx - 7 * s, cy - 12 * s, 2.5 * s, 24 * s);
    ctx.beginPath();
    ctx.moveTo(cx - 4.5 * s, cy - 12 * s);
    ctx.lineTo(cx + 10 * s, cy - 6 * s);
    ctx.lineTo(cx - 4.5 * s, cy);
    ctx.closePath();
    ctx.fillStyle = color;
    ctx.fill();
  }

  function drawMine(rect) {
    ctx.beginPath();
    ctx.arc(rect.x + rect.w / 2, rect.y + rect.h / 2, rect.w * 0.2, 0, Math.PI * 2);
    ctx.fillStyle = PAPER.ink;
    ctx.fill();
  }

  function drawCell(index) {
    const { board } = state;
    const rect = cellRect(index);
    const radius = rect.w > 40 ? 8 : 6;
    const showMine = board.ended && board.mines[index];
    if (board.revealed[index] || showMine) {
      let fill = OPEN;
      if (index === board.exploded) fill = PAPER.coral;
      else if (showMine && board.won) fill = '#cfe2b4';
      fillRounded(ctx, rect.x, rect.y, rect.w, rect.h, radius, fill);
      if (showMine && !board.flags[index]) drawMine(rect);
      else if (showMine) drawFlag(rect, PAPER.coral);
      const count = board.adjacent[index];
      if (!board.mines[index] && count > 0) {
        write(ctx, String(count), rect.x + rect.w / 2, rect.y + rect.h / 2 + 1, {
          size: Math.round(rect.w * 0.5), weight: 800, align: 'center', baseline: 'middle', color: NUMBER_COLORS[count],
        });
      }
    } else {
      const hovered = index === hover;
      const fill = state.flagMode ? (hovered ? COVERED.flagHover : COVERED.flag) : (hovered ? COVERED.hover : COVERED.plain);
      fillRounded(ctx, rect.x, rect.y, rect.w, rect.h, radius, fill);
      if (board.flags[index]) {
        drawFlag(rect, PAPER.acid);
        // After a loss, a flag on a safe cell shows it was a wrong guess.
        if (board.ended && !board.won) {
          write(ctx, '×', rect.x + rect.w - 8, rect.y + 12, { size: 16, weight: 800, align: 'center', baseline: 'middle', color: PAPER.coral });
        }
      }
    }
    if (index === cursor) {
      ctx.lineWidth = 3;
      ctx.strokeStyle = PAPER.acid;
      ctx.strokeRect(rect.x - 1.5, rect.y - 1.5, rect.w + 3, rect.h + 3);
    }
  }

  function drawCounter(x, label, value) {
    fillRounded(ctx, x, 94, 134, 58, 14, PAPER.card);
    write(ctx, label, x + 14, 116, { size: 10.5, weight: 600, mono: true, color: PAPER.muted });
    write(ctx, value, x + 14, 142, { size: 21, weight: 800, mono: true });
  }

  function draw() {
    if (!dirty) return;
    dirty = false;
    const { board } = state;
    const size = board.size;
    shownClock = mineClock(board.elapsed);
    drawPaper(ctx);
    drawHeading(ctx, 'THE QUIET PUZZLE / 02', '草地扫雷', `${size} × ${size} · 首次点击周围安全`, ORIGIN.x, 512);
    for (let i = 0; i < size * size; i += 1) drawCell(i);

    drawCounter(608, 'MINES / 剩余标记', String(minesFlagsLeft(state)).padStart(2, '0'));
    drawCounter(752, 'TIME / 用时', shownClock);
    drawButton(ctx, EASY_BUTTON, '小花园 · 10 雷', { tone: state.difficulty === 'easy' ? 'dark' : 'plain', size: 13 });
    drawButton(ctx, HARD_BUTTON, '大花园 · 24 雷', { tone: state.difficulty === 'hard' ? 'dark' : 'plain', size: 13 });
    drawButton(ctx, MODE_BUTTON, state.flagMode ? '⚑ 插旗模式 · 点击切换翻开' : '翻开模式 · 点击切换插旗', { tone: state.flagMode ? 'acid' : 'plain' });
    drawButton(ctx, NEW_BUTTON, '↻ 重新种一片花园');

    write(ctx, '留意脚下的小线索。', 608, 352, { size: 16, weight: 800 });
    const rules = ['数字 = 周围八格的地雷数量。', '插旗标记可疑格，翻开所有安全格。', '旗数正确时，点击数字快速展开。'];
    rules.forEach((rule, i) => write(ctx, rule, 608, 378 + i * 22, { size: 12.5, color: PAPER.muted }));
    write(ctx, 'F 切换模式 · 右键插旗', 608, 452, { size: 11.5, mono: true, color: PAPER.muted });
    write(ctx, '方向键选格 · 空格翻开 · G 插旗', 608, 472, { size: 11.5, mono: true, color: PAPER.muted });
    const best = state.bestTimes[state.difficulty];
    write(ctx, best ? `个人最快  ${mineClock(best)}` : '还没有纪录，慢慢探索。', 608, 498, { size: 13, weight: 600 });
    write(ctx, message, 886, 524, { size: 12.5, weight: 600, color: PAPER.green, align: 'right' });
  }

  // A launch stores what it shows: a repaired board replaces a damaged one in the profile.
  save();

  return {
    update(dt) {
      state = tickMines(state, dt);
      if (mineClock(state.board.elapsed) !== shownClock) dirty = true;
    },
    draw,
    pointerDown(x, y, event) {
      if (inside(EASY_BUTTON, x, y)) {
        if (state.difficulty !== 'easy') newBoard('easy');
      } else if (inside(HARD_BUTTON, x, y)) {
        if (state.difficulty !== 'hard') newBoard('hard');
      } else if (inside(MODE_BUTTON, x, y)) {
        toggleMode();
      } else if (inside(NEW_BUTTON, x, y)) {
        newBoard();
      } else {
        act(cellAt(x, y), (event && event.button === 2) || state.flagMode);
      }
    },
    pointerMove(x, y) {
      const cell = cellAt(x, y);
      if (cell !== hover) {
        hover = cell;
        dirty = true;
      }
    },
    pointerUp() {},
    keyDown(key) {
      if (ARROWS[key]) moveCursor(...ARROWS[key]);
      else if (key === 'f' || key === 'F') toggleMode();
      else if (key === 'r' || key === 'R') newBoard();
      else if (cursor < 0 && (key === ' ' || key === 'Enter' || key === 'g' || key === 'G')) moveCursor(0, 0);
      else if (key === ' ' || key === 'Enter') act(cursor, state.flagMode);
      else if (key === 'g' || key === 'G') act(cursor, true);
    },
    keyUp() {},
    clearInput() {
      if (hover >= 0) dirty = true;
      hover = -1;
    },
    restart: () => newBoard(),
    checkpoint: save,
    getResult: () => minesResult(state),
    getSnapshot: () => ({ ...minesSavePatch(state), board: state.board, flagMode: state.flagMode, cursor, message }),
    getHUD: () => `${MINE_SIZES[state.difficulty].name} · ${minesFlagsLeft(state)} 面旗 · ${mineClock(state.board.elapsed)}`,
    getProgress() {
      const best = state.bestTimes[state.difficulty];
      return best ? `${MINE_SIZES[state.difficulty].name}最快 ${mineClock(best)}` : '两种难度 · 首步安全';
    },
  };
}

// Falling blocks, the room's game `blocks`: keys and pointer onto the engine, a save after every
// key action and every lock, and a crisp repaint only when something on screen changed.
import {
  SHAPES, BLOCK_COLORS, createBlocks, moveBlock, rotateBlock, ghostY, dropBlock, holdBlock, stepBlocks,
  restoreBlocks, dailyKey, dailySeed,
} from '../blocks-engine.js';
import { syncGameCanvas } from '../crisp-canvas.js';
import { groupDigits, paintText, roundRect, CANVAS_FONTS, CANVAS_COLORS } from '../arcade.js';
import { keyName, createHeldKeys, createRepeat } from './input.js';
import { readBest, readRecords, raiseRecord } from './records.js';

const { ink: INK, paper: PAPER, line: LINE, acid: ACID, green: GREEN, muted: MUTED } = CANVAS_COLORS;
const MONO = CANVAS_FONTS.mono;

const WELL = Object.freeze({ x: 370, y: 50, cell: 22, cols: 10, rows: 20 });
const HOLD_BOX = Object.freeze({ x: 40, y: 322, w: 228, h: 150 });
export const MODE_BUTTONS = Object.freeze([
  { mode: 'forty', label: '40 行', x: 40 },
  { mode: 'endless', label: '无尽', x: 118 },
  { mode: 'daily', label: '每日', x: 196 },
].map((button) => Object.freeze({ ...button, y: 512, w: 72, h: 28 })));
const KEY_ROWS = [['← →', '移动'], ['↑ / Z', '顺时针 / 逆时针转动'], ['↓', '加速下落'], ['空格', '直接落地'], ['C', '暂存当前方块']];

const inside = (x, y, box) => x >= box.x && x <= box.x + box.w && y >= box.y && y <= box.y + box.h;
const copy = (value) => JSON.parse(JSON.stringify(value));

function newRun(mode, now) {
  if (mode !== 'daily') return createBlocks(now.getTime(), mode);
  const date = dailyKey(now);
  const run = createBlocks(dailySeed(date), 'daily');
  run.dailyDate = date;
  return run;
}

function drawCells(ctx, matrix, x, y, cell, color, outline = false) {
  matrix.forEach((row, r) => row.forEach((filled, c) => {
    if (!filled) return;
    const px = x + c * cell;
    const py = y + r * cell;
    if (outline) {
      ctx.strokeStyle = color;
      ctx.lineWidth = 1.5;
      ctx.strokeRect(px + 2, py + 2, cell - 4, cell - 4);
      return;
    }
    ctx.fillStyle = color;
    ctx.fillRect(px + 1, py + 1, cell - 2, cell - 2);
    ctx.fillStyle = 'rgba(255, 255, 255, 0.28)';
    ctx.fillRect(px + 1, py + 1, cell - 2, 3);
  }));
}

// A piece centred in a box, for the hold and the previews.
function drawPreview(ctx, id, box, cell) {
  const matrix = SHAPES[id];
  const width = matrix[0].length * cell;
  const height = matrix.length * cell;
  drawCells(ctx, matrix, box.x + (box.w - width) / 2, box.y + (box.h - height) / 2, cell, BLOCK_COLORS[id]);
}

function subtitle(run) {
  if (run.mode === 'endless') return '不设终点，慢慢挑战';
  if (run.mode === 'daily') return `每日同图 · ${run.dailyDate || dailyKey(new Date())}`;
  return '四十行的小挑战';
}

/** Falling blocks for the game room (see web/game-room.js for the options and operations). */
export function createBlocksGame(options) {
  const { canvas, saved = {}, onSave = () => {} } = options;
  const ctx = canvas.getContext('2d');
  let best = readBest(saved.best);
  let records = readRecords(saved.records);
  let run = restoreBlocks(saved.run) || newRun('forty', new Date());
  const held = createHeldKeys();
  const repeat = createRepeat();
  let dirty = true;

  const recordKey = () => (run.mode === 'daily' ? `daily:${run.dailyDate || dailyKey(new Date())}` : run.mode);

  function save() {
    best = Math.max(best, run.score);
    records = raiseRecord(records, recordKey(), run.score);
    onSave({ best, records: { ...records }, run: run.ended ? null : copy(run) });
    dirty = true;
  }

  function act(changed) {
    if (changed !== false) save();
  }

  function startMode(mode) {
    run = newRun(mode, new Date());
    held.clear();
    repeat.clear();
    save();
  }

  function paint(scale) {
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.fillStyle = PAPER;
    ctx.fillRect(0, 0, 960, 540);

    paintText(ctx, '落格', 40, 76, { size: 40, weight: '700' });
    paintText(ctx, subtitle(run), 40, 106, { size: 14, color: MUTED });
    KEY_ROWS.forEach(([key, meaning], index) => {
      const y = 154 + index * 30;
      roundRect(ctx, 40, y - 16, 64, 22, 6);
      ctx.strokeStyle = LINE;
      ctx.stroke();
      paintText(ctx, key, 72, y, { size: 12, font: MONO, align: 'center' });
      paintText(ctx, meaning, 118, y, { size: 13 });
    });

    roundRect(ctx, HOLD_BOX.x, HOLD_BOX.y, HOLD_BOX.w, HOLD_BOX.h, 12);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    ctx.strokeStyle = run.canHold ? INK : LINE;
    ctx.stroke();
    paintText(ctx, '暂存 · 点击也可交换', HOLD_BOX.x + 14, HOLD_BOX.y + 24, { size: 12, color: MUTED });
    if (run.hold === null) {
      paintText(ctx, '留给更合适的位置', HOLD_BOX.x + HOLD_BOX.w / 2, HOLD_BOX.y + 90, { size: 13, color: MUTED, align: 'center' });
    } else {
      drawPreview(ctx, run.hold, { x: HOLD_BOX.x, y: HOLD_BOX.y + 26, w: HOLD_BOX.w, h: HOLD_BOX.h - 26 }, 22);
    }

    for (const button of MODE_BUTTONS) {
      const current = button.mode === run.mode;
      roundRect(ctx, button.x, button.y, button.w, button.h, 8);
      ctx.fillStyle = current ? ACID : '#ffffff';
      ctx.fill();
      ctx.strokeStyle = current ? INK : LINE;
      ctx.stroke();
      paintText(ctx, button.label, button.x + button.w / 2, button.y + 19, { size: 13, weight: current ? '700' : '', align: 'center' });
    }

    // The well, its stack, the landing outline and the falling piece.
    const { x: wx, y: wy, cell } = WELL;
    ctx.fillStyle = '#20302a';
    ctx.fillRect(wx - 6, wy - 6, cell * 10 + 12, cell * 20 + 12);
    ctx.fillStyle = '#2b3d36';
    for (let row = 0; row < 20; row += 1) {
      for (let col = 0; col < 10; col += 1) ctx.fillRect(wx + col * cell + 10, wy + row * cell + 10, 2, 2);
    }
    run.board.forEach((value, index) => {
      if (value) drawCells(ctx, [[1]], wx + (index % 10) * cell, wy + Math.floor(index / 10) * cell, cell, BLOCK_COLORS[value - 1]);
    });
    ctx.save();
    ctx.beginPath();
    ctx.rect(wx, wy, cell * 10, cell * 20);
    ctx.clip();
    if (!run.ended) {
      const { piece } = run;
      drawCells(ctx, piece.matrix, wx + piece.x * cell, wy + ghostY(run) * cell, cell, BLOCK_COLORS[piece.id], true);
      drawCells(ctx, piece.matrix, wx + piece.x * cell, wy + piece.y * cell, cell, BLOCK_COLORS[piece.id]);
    }
    ctx.restore();

    const right = 630;
    paintText(ctx, '得分', right, 74, { size: 13, color: MUTED });
    paintText(ctx, groupDigits(run.score), right, 112, { size: 34, weight: '700', font: MONO });
    paintText(ctx, `已消 ${run.lines}${run.mode === 'endless' ? '' : ' / 40'} 行`, right, 150, { size: 15 });
    paintText(ctx, `速度 ${run.level} 级`, right, 176, { size: 15 });
    paintText(ctx, '接下来', right, 222, { size: 13, color: MUTED });
    run.next.slice(0, 3).forEach((id, index) => {
      const box = { x: right, y: 232 + index * 80, w: 150, h: 70 };
      roundRect(ctx, box.x, box.y, box.w, box.h, 10);
      ctx.fillStyle = '#ffffff';
      ctx.fill();
      ctx.strokeStyle = LINE;
      ctx.stroke();
      drawPreview(ctx, id, box, 16);
    });
    const record = Math.max(records[recordKey()] || 0, run.score);
    paintText(ctx, `本模式最佳 ${groupDigits(record)}`, right, 500, { size: 13, color: GREEN, weight: '700' });
  }

  // A new game, or a stored run repaired on the way in, is saved at once.
  save();

  return {
    draw() {
      const { scale, changed } = syncGameCanvas(canvas);
      if (!dirty && !changed) return;
      paint(scale);
      dirty = false;
    },

    update(dt) {
      if (run.ended) return;
      for (let moves = repeat.tick(dt); moves > 0; moves -= 1) act(moveBlock(run, repeat.direction));
      const piece = run.piece;
      const locked = stepBlocks(run, dt, held.has('ArrowDown', 's'));
      if (locked) save();
      else if (run.piece !== piece) dirty = true;
    },

    keyDown(key) {
      const k = keyName(key);
      if (!held.press(k) || run.ended) return;
      if (k === 'ArrowLeft' || k === 'a') {
        repeat.press(-1);
        act(moveBlock(run, -1));
      } else if (k === 'ArrowRight' || k === 'd') {
        repeat.press(1);
        act(moveBlock(run, 1));
      } else if (k === 'ArrowUp' || k === 'w' || k === 'x') {
        act(rotateBlock(run, 1));
      } else if (k === 'z') {
        act(rotateBlock(run, -1));
      } else if (k === 'c') {
        act(holdBlock(run));
      } else if (k === ' ') {
        act(dropBlock(run, true));
      }
    },

    keyUp(key) {
      const k = keyName(key);
      held.release(k);
      if (k === 'ArrowLeft' || k === 'a') repeat.release(-1);
      if (k === 'ArrowRight' || k === 'd') repeat.release(1);
    },

    pointerDown(x, y) {
      const button = MODE_BUTTONS.find((b) => inside(x, y, b));
      if (button) {
        startMode(button.mode);
      } else if (inside(x, y, HOLD_BOX)) {
        if (!run.ended) act(holdBlock(run));
      } else if (inside(x, y, { x: WELL.x, y: WELL.y, w: WELL.cell * 10, h: WELL.cell * 20 })) {
        if (!run.ended) act(rotateBlock(run, 1));
      }
    },

    pointerMove() {},

    pointerUp() {},

    clearInput() {
      held.clear();
      repeat.clear();
    },

    restart() {
      startMode(run.mode);
    },

    checkpoint() {
      save();
    },

    destroy() {
      held.clear();
      repeat.clear();
    },

    getHUD() {
      return `${run.lines}${run.mode === 'endless' ? '' : '/40'} 行 · ${run.score} 分`;
    },

    getResult() {
      if (!run.ended) return null;
      return {
        title: run.won ? '四十行，整齐落下。' : '给下一次留点空间。',
        description: `本局 ${run.score} 分 · 最佳 ${Math.max(best, run.score)} 分`,
      };
    },

    getSnapshot() {
      return {
        mode: run.mode,
        dailyDate: run.dailyDate ?? null,
        score: run.score,
        lines: run.lines,
        level: run.level,
        ended: run.ended,
        won: run.won,
        piece: copy(run.piece),
        ghostY: run.ended ? null : ghostY(run),
        hold: run.hold,
        next: run.next.slice(0, 3),
        board: [...run.board],
        best: Math.max(best, run.score),
        record: Math.max(records[recordKey()] || 0, run.score),
      };
    },
  };
}

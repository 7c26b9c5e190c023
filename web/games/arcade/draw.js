// Paints Pocket breaker on a 960 × 540 canvas: the band of titles and figures above the top wall,
// the bricks, drops, paddle and balls, and the ready and supply panels. Reads the state only.
import {
  FIELD, LEVELS, UPGRADES, POWER_COLORS, PADDLE_Y, PADDLE_HEIGHT, BALL_RADIUS, SAFETY_Y, paddleWidth, comboMultiplier,
} from './engine.js';

/** The page's colours (its theme tokens and a muted ink), for canvas drawing. */
export const CANVAS_COLORS = Object.freeze({
  ink: '#29332b', paper: '#f5f5ee', line: '#dedfd5', acid: '#d8ed75', green: '#244c40', muted: '#6d7d70',
});
const { ink: INK, paper: PAPER, line: LINE, acid: ACID, green: GREEN, muted: MUTED } = CANVAS_COLORS;
const FLOOR = '#eceee4';
const HP_COLORS = { 3: '#edb89c', 2: '#98bdb0', 1: '#d5dfb0' };
const POWER_MARKS = { multi: '✦', wide: '↔', shield: '◇' };
const DROP_LETTERS = { multi: 'M', wide: 'W', shield: 'S' };
/** The page's two type families, for canvas text. */
export const CANVAS_FONTS = Object.freeze({
  sans: '"Studio", Arial, "Segoe UI", "Microsoft YaHei", sans-serif',
  mono: '"Cascadia Code", Consolas, monospace',
});
const FONT = CANVAS_FONTS.sans;
const MONO = CANVAS_FONTS.mono;

/** Where the three supply cards sit (206 × 158 each). */
export const CARD_RECTS = Object.freeze([155, 377, 599].map((x) => Object.freeze({ x, y: 259, w: 206, h: 158 })));

export const pad6 = (value) => String(Math.max(0, Math.floor(value))).padStart(6, '0');

/** One line of canvas text; options size, font, weight, color, align. */
export function paintText(ctx, value, x, y, { size = 14, font = FONT, weight = '', color = INK, align = 'left' } = {}) {
  ctx.font = `${weight} ${size}px ${font}`.trim();
  ctx.fillStyle = color;
  ctx.textAlign = align;
  ctx.fillText(value, x, y);
}

/** Traces a rectangle with rounded corners as the current path. */
export function roundRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

function drawBand(ctx, state) {
  const standing = state.bricks.filter((brick) => brick.hp > 0).length;
  const level = LEVELS[state.level];
  paintText(ctx, 'POCKET BREAKER', FIELD.left, 32, { size: 18, weight: '700', font: MONO });
  paintText(ctx, `0${state.level + 1} / 05   ${level.name}`, FIELD.left, 56, { size: 12, font: MONO, color: MUTED });
  paintText(ctx, pad6(state.score), FIELD.right, 34, { size: 24, weight: '700', font: MONO, align: 'right' });
  paintText(ctx, `BEST ${pad6(state.best)}`, FIELD.right, 56, { size: 11, font: MONO, color: MUTED, align: 'right' });
  for (let i = 0; i < 5; i += 1) {
    ctx.fillStyle = i < state.lives ? GREEN : LINE;
    ctx.beginPath();
    ctx.arc(420 + i * 16, 26, 5, 0, Math.PI * 2);
    ctx.fill();
  }
  paintText(ctx, `LIVES ${state.lives}  ·  ${standing} BLOCKS`, 480, 56, { size: 11, font: MONO, color: MUTED, align: 'center' });
}

function drawBrick(ctx, brick) {
  const color = brick.power ? POWER_COLORS[brick.power] : HP_COLORS[Math.min(3, brick.hp)] || HP_COLORS[1];
  roundRect(ctx, brick.x, brick.y, brick.w, brick.h, 4);
  ctx.fillStyle = color;
  ctx.fill();
  ctx.strokeStyle = 'rgba(41, 51, 43, 0.25)';
  ctx.lineWidth = 1;
  ctx.stroke();
  const cx = brick.x + brick.w / 2;
  const cy = brick.y + brick.h / 2;
  if (brick.power) {
    paintText(ctx, POWER_MARKS[brick.power], cx, cy + 5, { size: 14, weight: '700', align: 'center' });
    return;
  }
  if (brick.maxHp > 1) {
    for (let i = 0; i < brick.hp; i += 1) {
      ctx.fillStyle = INK;
      ctx.fillRect(cx - (brick.hp - 1) * 5 + i * 10 - 2, brick.y + brick.h - 7, 4, 3);
    }
  }
  if (brick.hp < brick.maxHp) {
    ctx.strokeStyle = 'rgba(41, 51, 43, 0.55)';
    ctx.beginPath();
    ctx.moveTo(cx - 10, brick.y + 3);
    ctx.lineTo(cx - 3, cy - 1);
    ctx.lineTo(cx + 4, cy + 2);
    ctx.lineTo(cx + 12, brick.y + brick.h - 4);
    ctx.stroke();
  }
}

function drawReadyPanel(ctx, state) {
  const fresh = state.score === 0;
  roundRect(ctx, 250, 290, 460, 130, 14);
  ctx.fillStyle = 'rgba(245, 245, 238, 0.94)';
  ctx.fill();
  ctx.strokeStyle = INK;
  ctx.stroke();
  paintText(ctx, fresh ? 'A LITTLE BREAK. A BIG ADVENTURE.' : 'READY FOR ANOTHER TAKE?', 480, 330, { size: 16, weight: '700', font: MONO, align: 'center' });
  paintText(ctx, fresh ? '弹球远征 · 五个关卡' : '继续这场远征', 480, 360, { size: 15, align: 'center' });
  paintText(ctx, '移动鼠标 / A D 控制球拍 · 点击或空格发球', 480, 394, { size: 13, color: MUTED, align: 'center' });
}

function drawUpgradePanel(ctx, state) {
  ctx.fillStyle = 'rgba(36, 76, 64, 0.9)';
  ctx.fillRect(FIELD.left, FIELD.top, FIELD.right - FIELD.left, 540 - FIELD.top);
  paintText(ctx, `STAGE 0${state.level + 1} COMPLETE`, 480, 150, { size: 22, weight: '700', font: MONO, color: ACID, align: 'center' });
  paintText(ctx, '给下一关，留一点优势。', 480, 190, { size: 20, color: PAPER, align: 'center' });
  paintText(ctx, '选择一项补给 · 鼠标点击，或按 1 / 2 / 3', 480, 222, { size: 13, color: '#c9d3c5', align: 'center' });
  UPGRADES.forEach((upgrade, index) => {
    const card = CARD_RECTS[index];
    const selected = index === state.selectedUpgrade;
    roundRect(ctx, card.x, card.y, card.w, card.h, 12);
    ctx.fillStyle = selected ? ACID : PAPER;
    ctx.fill();
    ctx.lineWidth = selected ? 3 : 1;
    ctx.strokeStyle = selected ? PAPER : LINE;
    ctx.stroke();
    ctx.lineWidth = 1;
    paintText(ctx, upgrade.icon, card.x + 18, card.y + 40, { size: 26, weight: '700' });
    paintText(ctx, `0${index + 1}`, card.x + card.w - 16, card.y + 30, { size: 12, font: MONO, color: MUTED, align: 'right' });
    paintText(ctx, upgrade.label, card.x + 18, card.y + 82, { size: 17, weight: '700' });
    paintText(ctx, upgrade.detail, card.x + 18, card.y + 108, { size: 12, color: MUTED });
    paintText(ctx, upgrade.name, card.x + 18, card.y + 140, { size: 11, font: MONO, weight: '700' });
  });
  const next = LEVELS[state.level + 1];
  if (next) paintText(ctx, `NEXT  0${state.level + 2} / ${next.name}`, 480, 462, { size: 13, font: MONO, color: ACID, align: 'center' });
}

/** Paints the whole frame. `motion` false drops shake, trails and particles. */
export function drawArcade(ctx, state, motion) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = PAPER;
  ctx.fillRect(0, 0, 960, 540);
  drawBand(ctx, state);

  ctx.save();
  if (motion && state.shake > 0) {
    // A steady wobble rather than a random one keeps the painter free of hidden state.
    const phase = state.elapsed * 97;
    ctx.translate(Math.sin(phase) * state.shake, Math.cos(phase * 1.3) * state.shake);
  }
  ctx.fillStyle = FLOOR;
  ctx.fillRect(FIELD.left, FIELD.top, FIELD.right - FIELD.left, 540 - FIELD.top);
  ctx.strokeStyle = INK;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(FIELD.left, 540);
  ctx.lineTo(FIELD.left, FIELD.top);
  ctx.lineTo(FIELD.right, FIELD.top);
  ctx.lineTo(FIELD.right, 540);
  ctx.stroke();
  ctx.lineWidth = 1;

  paintText(ctx, LEVELS[state.level].subtitle, 480, FIELD.top + 22, { size: 12, color: MUTED, align: 'center' });
  for (const brick of state.bricks) if (brick.hp > 0) drawBrick(ctx, brick);

  ctx.setLineDash([8, 6]);
  ctx.strokeStyle = GREEN;
  for (let i = 0; i < state.shield; i += 1) {
    ctx.beginPath();
    ctx.moveTo(FIELD.left + 4, SAFETY_Y + i * 6);
    ctx.lineTo(FIELD.right - 4, SAFETY_Y + i * 6);
    ctx.stroke();
  }
  ctx.setLineDash([]);

  for (const drop of state.drops) {
    roundRect(ctx, drop.x - 13, drop.y - 10, 26, 20, 6);
    ctx.fillStyle = POWER_COLORS[drop.type];
    ctx.fill();
    ctx.strokeStyle = INK;
    ctx.stroke();
    paintText(ctx, DROP_LETTERS[drop.type], drop.x, drop.y + 5, { size: 13, weight: '700', font: MONO, align: 'center' });
  }

  const width = paddleWidth(state);
  roundRect(ctx, state.paddle - width / 2, PADDLE_Y, width, PADDLE_HEIGHT, 7);
  ctx.fillStyle = state.wideTime > 0 ? '#789bb8' : INK;
  ctx.fill();

  if (motion) {
    for (const particle of state.particles) {
      ctx.globalAlpha = Math.max(0, particle.life * 2);
      ctx.fillStyle = particle.color;
      ctx.fillRect(particle.x - 2, particle.y - 2, 4, 4);
    }
    ctx.globalAlpha = 1;
  }
  for (const ball of state.balls) {
    if (motion) {
      ball.trail.forEach((point, index) => {
        ctx.globalAlpha = ((index + 1) / (ball.trail.length + 1)) * 0.35;
        ctx.fillStyle = GREEN;
        ctx.beginPath();
        ctx.arc(point.x, point.y, BALL_RADIUS * 0.8, 0, Math.PI * 2);
        ctx.fill();
      });
      ctx.globalAlpha = 1;
    }
    ctx.fillStyle = GREEN;
    ctx.beginPath();
    ctx.arc(ball.x, ball.y, BALL_RADIUS, 0, Math.PI * 2);
    ctx.fill();
  }
  for (const floating of state.texts) {
    ctx.globalAlpha = Math.min(1, floating.life * 2);
    paintText(ctx, floating.text, floating.x, floating.y, { size: 13, weight: '700', font: MONO, color: GREEN, align: 'center' });
  }
  ctx.globalAlpha = 1;
  ctx.restore();

  if (state.combo >= 4) {
    paintText(ctx, `${state.combo} HIT COMBO`, FIELD.right - 12, FIELD.top + 24, { size: 14, weight: '700', font: MONO, align: 'right' });
    paintText(ctx, `×${comboMultiplier(state.combo)} SCORE`, FIELD.right - 12, FIELD.top + 42, { size: 11, font: MONO, color: MUTED, align: 'right' });
  }
  if (state.wideTime > 0) paintText(ctx, `WIDE ${Math.ceil(state.wideTime)}s`, FIELD.left + 12, FIELD.top + 24, { size: 12, weight: '700', font: MONO, color: '#789bb8' });
  if (state.phase === 'playing') paintText(ctx, '鼠标 / A D 移动 · 球拍边缘可打出更大角度', 480, 534, { size: 11, color: MUTED, align: 'center' });
  if (state.phase === 'ready') drawReadyPanel(ctx, state);
  if (state.phase === 'upgrade') drawUpgradePanel(ctx, state);
}

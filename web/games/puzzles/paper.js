// The puzzles' shared paper look: colours, type and the few shapes both boards draw with.
import { roundedRect } from '../fishing.js';

export const PAPER = Object.freeze({
  background: '#f3f2e8',
  card: '#fbfaf3',
  line: '#dcdccf',
  ink: '#29332b',
  muted: '#6d7d70',
  faint: '#9aa59b',
  green: '#244c40',
  acid: '#d8ed75',
  coral: '#d9785f',
});

const SANS = 'Studio, "Segoe UI", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif';
const MONO = '"Cascadia Code", Consolas, "DejaVu Sans Mono", monospace';

/** A canvas font string: weight, size in logical units, and sans or mono. */
export function font(size, weight = 400, mono = false) {
  return `${weight} ${size}px ${mono ? MONO : SANS}`;
}

/** Whether the point lies inside the rectangle { x, y, w, h }. */
export function inside(rect, x, y) {
  return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

export function fillRounded(ctx, x, y, w, h, r, color) {
  roundedRect(ctx, x, y, w, h, r);
  ctx.fillStyle = color;
  ctx.fill();
}

/** Text at (x, y); options: size, weight, mono, color, align (left), baseline (alphabetic). */
export function write(ctx, text, x, y, { size = 14, weight = 400, mono = false, color = PAPER.ink, align = 'left', baseline = 'alphabetic' } = {}) {
  ctx.font = font(size, weight, mono);
  ctx.fillStyle = color;
  ctx.textAlign = align;
  ctx.textBaseline = baseline;
  ctx.fillText(text, x, y);
}

/** A pill button over `rect`; `tone` is 'dark', 'acid' or 'plain', `disabled` greys it. */
export function drawButton(ctx, rect, label, { tone = 'plain', disabled = false, size = 14 } = {}) {
  const fills = { dark: PAPER.green, acid: PAPER.acid, plain: '#ffffff' };
  ctx.globalAlpha = disabled ? 0.45 : 1;
  fillRounded(ctx, rect.x, rect.y, rect.w, rect.h, Math.min(14, rect.h / 2), fills[tone]);
  if (tone === 'plain') {
    ctx.strokeStyle = PAPER.line;
    ctx.lineWidth = 1;
    ctx.stroke();
  }
  write(ctx, label, rect.x + rect.w / 2, rect.y + rect.h / 2 + 1, {
    size, weight: 700, align: 'center', baseline: 'middle', color: tone === 'dark' ? '#f5f5ee' : PAPER.ink,
  });
  ctx.globalAlpha = 1;
}

/** Thousands separated by commas, whatever the page's locale. */
export function grouped(value) {
  return String(Math.trunc(value)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** The paper behind both boards. */
export function drawPaper(ctx) {
  ctx.fillStyle = PAPER.background;
  ctx.fillRect(0, 0, 960, 540);
}

/** The eyebrow, title and sub-line over a board that spans `left` … `right`. */
export function drawHeading(ctx, eyebrow, title, subline, left, right) {
  write(ctx, eyebrow, left, 38, { size: 11, weight: 600, mono: true, color: PAPER.muted });
  write(ctx, title, left, 74, { size: 28, weight: 800 });
  write(ctx, subline, right, 74, { size: 13, color: PAPER.muted, align: 'right' });
}

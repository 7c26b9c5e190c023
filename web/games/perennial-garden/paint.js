// Small canvas kit shared by the greenhouse's screens: one font stack, rounded panels, buttons,
// hit tests and wrapping of Chinese text. Screens lay their targets out as plain rectangles first
// and paint from that layout, so what is drawn and what a click hits never disagree.
import { syncGameCanvas } from '../crisp-canvas.js';
import { roundedRect } from '../fishing.js';

export const INK = '#29332b';
export const MUTED = '#6d7d70';
export const LINE = '#dedfd5';
export const PAPER = '#f5f5ee';
export const GREEN = '#244c40';
export const ACID = '#d8ed75';
export const WARN = '#a2543f';

const FONT_FAMILY = 'Studio, "Segoe UI", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif';
// Lines may break anywhere in Chinese text except right before these.
const CLOSING = '。，、；：」！？）';

/** A canvas font for a size and weight. */
export function font(size, weight = 400) {
  return `${weight} ${size}px ${FONT_FAMILY}`;
}

/** A rectangle: { x, y, w, h }. */
export function rect(x, y, w, h) {
  return { x, y, w, h };
}

/** Whether a logical point lies inside a rectangle. */
export function hit(area, x, y) {
  return Boolean(area) && x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
}

/** The topmost target (last in the list) under a point, skipping disabled ones. */
export function targetAt(targets, x, y) {
  for (let i = targets.length - 1; i >= 0; i -= 1) {
    if (!targets[i].disabled && hit(targets[i].rect, x, y)) return targets[i];
  }
  return null;
}

/** A stable name for a target (targets are rebuilt on every call), '' for none. */
export function targetKey(target) {
  return target ? `${target.id}@${target.rect.x},${target.rect.y}` : '';
}

/**
 * Sizes the backing store (crisp at any display scale) and returns the context with its transform
 * in logical units, and whether the store was resized (then everything must be painted again).
 */
export function beginPaint(canvas) {
  const { scale, changed } = syncGameCanvas(canvas);
  const context = canvas.getContext('2d');
  context.setTransform(scale, 0, 0, scale, 0, 0);
  return { context, changed };
}

/** Traces a rounded rectangle path over an area. */
export function roundPath(context, area, radius = 10) {
  roundedRect(context, area.x, area.y, area.w, area.h, Math.max(0, radius));
}

/** A filled (and optionally outlined or dashed) rounded panel. */
export function panel(context, area, { fill = null, stroke = null, width = 1, radius = 10, dash = null } = {}) {
  roundPath(context, area, radius);
  if (fill) {
    context.fillStyle = fill;
    context.fill();
  }
  if (stroke) {
    context.save();
    context.strokeStyle = stroke;
    context.lineWidth = width;
    if (dash) context.setLineDash(dash);
    context.stroke();
    context.restore();
  }
}

/** One line of text. */
export function text(context, value, x, y, { size = 14, weight = 400, color = INK, align = 'left', baseline = 'alphabetic' } = {}) {
  context.font = font(size, weight);
  context.fillStyle = color;
  context.textAlign = align;
  context.textBaseline = baseline;
  context.fillText(String(value), x, y);
}

/**
 * Splits text into lines no wider than `width` at the given size, breaking between any two
 * characters but never right before a closing punctuation mark.
 */
export function wrapLines(context, value, width, size = 14, weight = 400) {
  context.font = font(size, weight);
  const chars = Array.from(String(value));
  const lines = [];
  let line = '';
  for (const char of chars) {
    const candidate = line + char;
    if (!line || context.measureText(candidate).width <= width) {
      line = candidate;
    } else if (!CLOSING.includes(char)) {
      lines.push(line);
      line = char;
    } else {
      // A closing mark may not start a line: the character before it moves down with it.
      const kept = Array.from(line);
      const carried = kept.pop();
      if (kept.length) lines.push(kept.join(''));
      line = carried + char;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** Wrapped text drawn from (x, y) down; returns the y below the last line. */
export function paragraph(context, value, x, y, width, { size = 14, weight = 400, color = INK, leading = 1.5 } = {}) {
  const lines = wrapLines(context, value, width, size, weight);
  lines.forEach((line, index) => text(context, line, x, y + index * size * leading, { size, weight, color }));
  return y + lines.length * size * leading;
}

/** A button: a rounded panel and its centred label. */
export function button(context, area, label, { primary = false, active = false, disabled = false, hover = false, size = 14, fill = null } = {}) {
  let background = fill || (primary ? GREEN : active ? ACID : '#fbfbf6');
  if (hover && !disabled && !primary && !fill) background = active ? ACID : '#eef0e6';
  panel(context, area, { fill: background, stroke: primary ? null : LINE, radius: Math.min(12, area.h / 2) });
  text(context, label, area.x + area.w / 2, area.y + area.h / 2 + 1, {
    size, weight: 600, color: disabled ? '#b5bcb2' : primary ? '#f5f5ee' : INK, align: 'center', baseline: 'middle',
  });
}

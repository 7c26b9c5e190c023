// Painting the Zire Viraz: the courtyard's tiles, props and markers, the figure, and the
// heads-up display. Everything arrives ready in a scene record made by the view; this file only
// turns it into canvas calls, in logical 960 × 540 units.
import { roundedRect } from '../fishing.js';
import { SURFACE, SOLVED_PANEL, chipRect, hintRect } from './layout.js';

const FONT = 'Studio, "Segoe UI", "Microsoft YaHei", sans-serif';
const MONO = '"Cascadia Code", Consolas, monospace';
const INK = '#29332b';
const MUTED = '#6d7d70';
const GOLD = '#c9a24a';
const GREEN = '#3f8f6b';
const ROSE = '#c0616b';

// Top and the two side shades of each surface.
const COLOURS = {
  stone: ['#f8f3df', '#d8d0b5', '#bcc7b0'],
  red: ['#e2ab96', '#c08a7c', '#a8746c'],
  orange: ['#e5c78e', '#c3a272', '#a8875f'],
  echo: ['#cfe8da', '#a6cdbd', '#8ab6a7'],
};
const DEPTH = { stone: 14, bridge: 10, echo: 6 };
const SIDES = [[1, 0], [0, 1], [-1, 0], [0, -1]];

function font(size, weight = 600, family = FONT) {
  return `${weight} ${size}px ${family}`;
}

function text(ctx, value, x, y, { size = 12, weight = 600, colour = INK, align = 'center', family = FONT } = {}) {
  ctx.font = font(size, weight, family);
  ctx.fillStyle = colour;
  ctx.textAlign = align;
  ctx.textBaseline = 'middle';
  ctx.fillText(value, x, y);
}

function palette(tile) {
  if (tile.kind === 'echo') return COLOURS.echo;
  if (tile.kind === 'bridge' || tile.kind === 'hub') return tile.ring === 1 ? COLOURS.orange : COLOURS.red;
  return COLOURS.stone;
}

function depthOf(tile) {
  if (tile.kind === 'echo') return DEPTH.echo;
  if (tile.kind === 'bridge' || tile.kind === 'hub') return DEPTH.bridge;
  return DEPTH.stone;
}

function polygon(ctx, points) {
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (const point of points.slice(1)) ctx.lineTo(point.x, point.y);
  ctx.closePath();
}

function ring(ctx, x, y, rx, ry, colour, width = 2) {
  ctx.beginPath();
  ctx.ellipse(x, y, rx, ry, 0, 0, Math.PI * 2);
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

/** One tile: its top and the side faces that face the viewer with nothing of its storey beyond. */
function drawTile(ctx, scene, item) {
  const { tile, ghost } = item;
  const [top, left, right] = palette(tile);
  const depth = depthOf(tile) * scene.scale;
  const corners = scene.corners(tile);
  ctx.save();
  ctx.globalAlpha = ghost ? 0.45 : tile.kind === 'echo' ? 0.65 : 1;
  SIDES.forEach(([dx, dy], side) => {
    const a = corners[side];
    const b = corners[(side + 1) % 4];
    const facing = scene.facing(tile, dx, dy);
    if (facing <= 0 || scene.neighbourBeyond(tile, dx, dy)) return;
    polygon(ctx, [a, b, { x: b.x, y: b.y + depth }, { x: a.x, y: a.y + depth }]);
    ctx.fillStyle = scene.faceIsLeft(tile, dx, dy) ? left : right;
    ctx.fill();
  });
  polygon(ctx, corners);
  ctx.fillStyle = top;
  ctx.fill();
  ctx.lineWidth = 1;
  ctx.strokeStyle = 'rgba(41, 51, 43, 0.35)';
  if (ghost) ctx.setLineDash([4, 3]);
  ctx.stroke();
  ctx.restore();
}

function drawProps(ctx, scene, item) {
  const { tile, ghost } = item;
  const p = scene.point(tile.id);
  const s = scene.scale;
  ctx.save();
  if (ghost) ctx.globalAlpha = 0.45;
  switch (tile.kind) {
    case 'bell': {
      const woken = scene.run.marks.includes(tile.id);
      if (woken) {
        const glow = ctx.createRadialGradient(p.x, p.y - 10 * s, 2, p.x, p.y - 10 * s, 30 * s);
        glow.addColorStop(0, 'rgba(255, 220, 120, 0.75)');
        glow.addColorStop(1, 'rgba(255, 220, 120, 0)');
        ctx.fillStyle = glow;
        ctx.fillRect(p.x - 32 * s, p.y - 42 * s, 64 * s, 64 * s);
        text(ctx, '♪', p.x + 16 * s, p.y - 22 * s, { size: 14, colour: GOLD });
      }
      text(ctx, woken ? '钟 · 已唤醒' : '钟', p.x, p.y - 14 * s, { size: 12 });
      break;
    }
    case 'memory': {
      text(ctx, '双环台', p.x, p.y - 14 * s, { size: 11 });
      ring(ctx, p.x, p.y, 14 * s, 7 * s, GOLD, 1.5);
      ring(ctx, p.x, p.y, 9 * s, 4.5 * s, GOLD, 1.5);
      if (scene.run.echo !== null) {
        text(ctx, '回声', p.x, p.y + 14 * s, { size: 10, colour: GREEN });
        const step = scene.direction(scene.run.echo);
        for (let k = -2; k <= 2; k += 1) {
          if (k === 0) continue;
          ctx.beginPath();
          ctx.arc(p.x + step.x * k * 6 * s, p.y + step.y * k * 6 * s, 2 * s, 0, Math.PI * 2);
          ctx.fillStyle = GREEN;
          ctx.fill();
        }
      }
      break;
    }
    case 'door': {
      const open = scene.doorOpen;
      if (!open) {
        ctx.strokeStyle = INK;
        ctx.lineWidth = 2;
        for (const dx of [-8, 0, 8]) {
          ctx.beginPath();
          ctx.moveTo(p.x + dx * s, p.y - 26 * s);
          ctx.lineTo(p.x + dx * s, p.y - 4 * s);
          ctx.stroke();
        }
      }
      text(ctx, open ? '门 · 已开' : '门 · 需钟声', p.x, p.y - 34 * s, { size: 11 });
      break;
    }
    case 'exit': {
      const open = scene.goalOpen && scene.doorOpen;
      ctx.strokeStyle = open ? GREEN : INK;
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      ctx.moveTo(p.x - 12 * s, p.y);
      ctx.lineTo(p.x - 12 * s, p.y - 26 * s);
      ctx.arc(p.x, p.y - 26 * s, 12 * s, Math.PI, 0);
      ctx.lineTo(p.x + 12 * s, p.y);
      ctx.stroke();
      if (!open) {
        ctx.beginPath();
        ctx.moveTo(p.x - 9 * s, p.y - 30 * s);
        ctx.lineTo(p.x + 9 * s, p.y - 6 * s);
        ctx.moveTo(p.x + 9 * s, p.y - 30 * s);
        ctx.lineTo(p.x - 9 * s, p.y - 6 * s);
        ctx.stroke();
      }
      text(ctx, open && !ghost ? '高处门廊 · 已开' : '高处门廊', p.x, p.y - 48 * s, { size: 11 });
      break;
    }
    case 'hub':
      ring(ctx, p.x, p.y, 15 * s, 7.5 * s, GOLD, 1.5);
      ring(ctx, p.x, p.y, 10 * s, 5 * s, GOLD, 1.5);
      text(ctx, '✦', p.x, p.y, { size: 11, colour: GOLD });
      break;
    case 'lift':
      ring(ctx, p.x, p.y, 14 * s, 7 * s, MUTED, 1.5);
      text(ctx, '◇', p.x, p.y, { size: 13, colour: INK });
      break;
    default:
      if (tile.id === 'receiver') {
        text(ctx, scene.powered ? '● ●' : '○ ○', p.x, p.y - 2 * s, { size: 11, colour: scene.powered ? GREEN : INK });
        text(ctx, '东侧门廊', p.x, p.y - 16 * s, { size: 11 });
      }
  }
  ctx.restore();
}

function drawMarkers(ctx, scene) {
  const s = scene.scale;
  for (const edge of scene.stairs) {
    const a = scene.point(edge.a);
    const b = scene.point(edge.b);
    ctx.strokeStyle = MUTED;
    ctx.lineWidth = 2;
    for (const t of [0.38, 0.62]) {
      const x = a.x + (b.x - a.x) * t;
      const y = a.y + (b.y - a.y) * t;
      ctx.beginPath();
      ctx.moveTo(x - 7 * s, y);
      ctx.lineTo(x + 7 * s, y);
      ctx.stroke();
    }
  }
  for (const id of scene.seamCandidates) {
    const p = scene.point(id);
    if (p) ring(ctx, p.x, p.y, 18 * s, 9 * s, GOLD, 1.5);
  }
  for (const id of scene.openSeamEnds) {
    const p = scene.point(id);
    if (!p) continue;
    ring(ctx, p.x, p.y, 21 * s, 10.5 * s, '#e0b44e', 2.5);
    ring(ctx, p.x, p.y, 25 * s, 12.5 * s, '#e0b44e', 1.5);
    ctx.beginPath();
    ctx.moveTo(p.x, p.y - 4 * s);
    ctx.lineTo(p.x, p.y - 22 * s);
    ctx.strokeStyle = '#e0b44e';
    ctx.lineWidth = 2;
    ctx.stroke();
  }
  ctx.fillStyle = GREEN;
  for (const id of scene.route) {
    const p = scene.point(id);
    if (!p) continue;
    ctx.beginPath();
    ctx.arc(p.x, p.y, 3 * s, 0, Math.PI * 2);
    ctx.fill();
  }
}

function drawHover(ctx, scene) {
  const { hover } = scene;
  if (!hover) return;
  const p = scene.point(hover.id);
  if (!p) return;
  const s = scene.scale;
  ring(ctx, p.x, p.y, 24 * s, 12 * s, hover.reachable ? GREEN : ROSE, 2);
  if (hover.label) {
    ctx.font = font(11);
    const w = ctx.measureText(hover.label).width + 14;
    ctx.fillStyle = 'rgba(255, 253, 245, 0.92)';
    roundedRect(ctx, p.x - w / 2, p.y + 16 * s, w, 20, 6);
    ctx.fill();
    text(ctx, hover.label, p.x, p.y + 16 * s + 10, { size: 11 });
  }
}

function drawTurns(ctx, scene) {
  const s = scene.scale;
  if (scene.turnArc) {
    const { x, y, from, to } = scene.turnArc;
    const radius = 62 * s;
    const start = from * (Math.PI / 2);
    const end = to * (Math.PI / 2);
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(1, 0.5);
    ctx.beginPath();
    ctx.arc(0, 0, radius, start, end, end < start);
    ctx.strokeStyle = 'rgba(192, 97, 107, 0.7)';
    ctx.lineWidth = 3;
    ctx.stroke();
    // An arrowhead along the arc's tangent at its end, pointing the way the gallery turns.
    const tip = { x: Math.cos(end) * radius, y: Math.sin(end) * radius };
    const way = end >= start ? 1 : -1;
    const tangent = { x: -Math.sin(end) * way, y: Math.cos(end) * way };
    const normal = { x: Math.cos(end), y: Math.sin(end) };
    ctx.beginPath();
    ctx.moveTo(tip.x + tangent.x * 10, tip.y + tangent.y * 10);
    ctx.lineTo(tip.x + normal.x * 6, tip.y + normal.y * 6);
    ctx.lineTo(tip.x - normal.x * 6, tip.y - normal.y * 6);
    ctx.closePath();
    ctx.fillStyle = 'rgba(192, 97, 107, 0.8)';
    ctx.fill();
    ctx.restore();
  }
  if (scene.viewArcs) {
    ctx.save();
    ctx.strokeStyle = 'rgba(63, 143, 107, 0.25)';
    ctx.lineWidth = 6;
    for (const r of [150, 190]) {
      ctx.beginPath();
      ctx.ellipse(480, 266, r, r / 2, 0, scene.viewArcs, scene.viewArcs + Math.PI * 0.6);
      ctx.stroke();
    }
    ctx.restore();
  }
}

function drawFigure(ctx, scene) {
  const { figure } = scene;
  const s = scene.scale;
  const x = figure.x;
  const y = figure.y - figure.hop * 6 * s;
  ctx.fillStyle = 'rgba(41, 51, 43, 0.18)';
  ctx.beginPath();
  ctx.ellipse(figure.x, figure.y, 9 * s, 4 * s, 0, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#f4f1e6';
  ctx.strokeStyle = INK;
  ctx.lineWidth = 1.5;
  roundedRect(ctx, x - 6 * s, y - 24 * s, 12 * s, 20 * s, 5 * s);
  ctx.fill();
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(x, y - 30 * s, 6 * s, 0, Math.PI * 2);
  ctx.fillStyle = INK;
  ctx.fill();
  if (scene.seamTag) {
    ctx.font = font(11);
    const label = '点击穿过接缝';
    const w = ctx.measureText(label).width + 16;
    ctx.fillStyle = 'rgba(224, 180, 78, 0.95)';
    roundedRect(ctx, x - w / 2, y - 62 * s - 12, w, 22, 8);
    ctx.fill();
    text(ctx, label, x, y - 62 * s - 1, { size: 11 });
  }
}

function drawCourt(ctx, scene) {
  for (const item of scene.order) drawTile(ctx, scene, item);
  drawMarkers(ctx, scene);
  for (const item of scene.order) drawProps(ctx, scene, item);
  drawHover(ctx, scene);
  drawTurns(ctx, scene);
  drawFigure(ctx, scene);
}

function drawHud(ctx, scene) {
  const { hud } = scene;
  text(ctx, 'KIBBO ORIGINAL', 32, 26, { size: 10, align: 'left', family: MONO, colour: MUTED });
  text(ctx, '声音远征', 32, 46, { size: 18, weight: 700, align: 'left' });
  text(ctx, '回声庭院 / THE ZIRE VIRAZ', 32, 68, { size: 11, align: 'left', colour: MUTED });

  hud.chips.forEach((chip, index) => {
    const r = chipRect(index);
    ctx.save();
    ctx.globalAlpha = chip.locked ? 0.4 : 1;
    roundedRect(ctx, r.x, r.y, r.w, r.h, 8);
    ctx.fillStyle = chip.current ? '#d8ed75' : 'rgba(255, 253, 245, 0.8)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(41, 51, 43, 0.3)';
    ctx.lineWidth = 1;
    ctx.stroke();
    text(ctx, chip.label, r.x + r.w / 2, r.y + r.h / 2 + 1, { size: 11, family: MONO });
    ctx.restore();
  });

  text(ctx, hud.title, 480, 30, { size: 17, weight: 700 });
  text(ctx, hud.subtitle, 480, 52, { size: 10, family: MONO, colour: MUTED });
  text(ctx, hud.objective, 480, 96, { size: 12, colour: INK });

  if (hud.solved) {
    const r = SOLVED_PANEL;
    roundedRect(ctx, r.x, r.y, r.w, r.h, 14);
    ctx.fillStyle = 'rgba(36, 76, 64, 0.94)';
    ctx.fill();
    text(ctx, hud.solved.title, r.x + r.w / 2, r.y + 30, { size: 15, weight: 700, colour: '#f5f5ee' });
    text(ctx, hud.solved.next, r.x + r.w / 2, r.y + 56, { size: 12, colour: '#d8ed75' });
  } else if (hud.hints) {
    const r = hintRect(hud.hints.lines.length);
    roundedRect(ctx, r.x, r.y, r.w, r.h, 12);
    ctx.fillStyle = 'rgba(255, 253, 245, 0.96)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(41, 51, 43, 0.25)';
    ctx.stroke();
    text(ctx, hud.hints.heading, r.x + 18, r.y + 20, { size: 12, weight: 700, align: 'left' });
    hud.hints.lines.forEach((line, i) => text(ctx, line, r.x + 18, r.y + 44 + i * 20, { size: 11, align: 'left' }));
  } else if (hud.message) {
    text(ctx, hud.message, 480, 440, { size: 12, colour: INK });
  }

  for (const item of hud.controls) {
    roundedRect(ctx, item.x, item.y, item.w, item.h, 10);
    ctx.fillStyle = 'rgba(255, 253, 245, 0.85)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(41, 51, 43, 0.22)';
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.font = font(11, 700, MONO);
    const keyWidth = ctx.measureText(item.key).width;
    ctx.font = font(12);
    const labelWidth = ctx.measureText(item.label).width;
    const left = item.x + (item.w - keyWidth - 8 - labelWidth) / 2;
    text(ctx, item.key, left, item.y + item.h / 2, { size: 11, weight: 700, family: MONO, align: 'left', colour: GREEN });
    text(ctx, item.label, left + keyWidth + 8, item.y + item.h / 2, { size: 12, align: 'left' });
  }

  text(ctx, '点击道路行走 · 金环是可能相接的接缝 · 站在圆台上才能转动回廊', 32, 522, { size: 10, align: 'left', colour: MUTED });
  text(ctx, hud.footer, 928, 522, { size: 10, align: 'right', colour: MUTED, family: MONO });
}

/** Paints the whole surface from a scene record. */
export function paintCourt(ctx, scene) {
  const gradient = ctx.createLinearGradient(0, 0, SURFACE.width, SURFACE.height);
  gradient.addColorStop(0, '#f0e8de');
  gradient.addColorStop(1, '#dce8df');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, SURFACE.width, SURFACE.height);
  drawCourt(ctx, scene);
  drawHud(ctx, scene);
}

// Where things are on the Zire Viraz's 960 × 540 surface and what its texts say: framing of the
// courtyard, picking tiles, arrow-key targets, the chapter chips, panels and control bar, and the
// heads-up lines. Pure: no canvas here, so the view's rules can be tested on their own.
import { courtRoom, courtTilesAt, courtProject } from '../courtyard-engine.js';
import { CHAPTER_COUNT } from './progress.js';

export const SURFACE = Object.freeze({ width: 960, height: 540 });
const CENTRE = Object.freeze({ x: 480, y: 266 });
export const SOLVED_PANEL = Object.freeze({ x: 292, y: 346, w: 376, h: 80 });
const HINT_WIDTH = 588;
const HINT_BOTTOM = 430;
export const BAR = Object.freeze({ x: 32, y: 462, w: 896, h: 40 });
const PICK_LIMIT = 1.15;
const ARROW_MIN_ALONG = 3;
const ARROW_ACROSS = 1.2;

export const ROOT_NOTES = Object.freeze([130.8128, 146.8324, 110]);

/** Chip of chapter `index`: four to a row at the top right. */
export function chipRect(index) {
  return { x: 690 + (index % 4) * 60, y: 18 + Math.floor(index / 4) * 28, w: 54, h: 24 };
}

/** The hint panel for `count` hints shown: 588 wide, centred, its bottom at y 430. */
export function hintRect(count) {
  const h = 44 + 20 * count;
  return { x: (SURFACE.width - HINT_WIDTH) / 2, y: HINT_BOTTOM - h, w: HINT_WIDTH, h };
}

export function inside(rect, x, y) {
  return x >= rect.x && x <= rect.x + rect.w && y >= rect.y && y <= rect.y + rect.h;
}

export function isRandomRun(run) {
  return Number.isInteger(run.seed);
}

// ---------------------------------------------------------------------------------------------
// Framing

function box(points) {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const { x, y } of points) {
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
  }
  return { minX, minY, maxX, maxY };
}

/**
 * The scene's framing, made once per scene from two sample states (every gallery at angle 0 with
 * the lift low, every gallery at angle 1 with the lift high): the scale that fits their largest
 * envelope over the four views, and the tiles to centre at any displayed view.
 */
export function courtFrame(run) {
  const room = courtRoom(run);
  const samples = [0, 1].map((angle) => courtTilesAt(
    { ...run, lift: angle, echo: null },
    room.rings.map(() => angle),
  ));
  const points = samples.flat();
  let width = 0;
  let height = 0;
  for (let view = 0; view < 4; view += 1) {
    const b = box(points.map((tile) => courtProject(tile, view)));
    width = Math.max(width, b.maxX - b.minX);
    height = Math.max(height, b.maxY - b.minY);
  }
  const scale = Math.min(1.15, 790 / (width + 100), 300 / (height + 75));
  return { scale, points };
}

/** Screen offset that centres the frame's envelope at `view` on (480, 266). */
export function frameOffset(frame, view) {
  const b = box(frame.points.map((tile) => courtProject(tile, view)));
  return {
    x: CENTRE.x - ((b.minX + b.maxX) / 2) * frame.scale,
    y: CENTRE.y - ((b.minY + b.maxY) / 2) * frame.scale,
  };
}

/** A lattice point on screen at `view` with the frame's scale and `offset`. */
export function screenPoint(point, view, scale, offset) {
  const p = courtProject(point, view);
  return { x: p.x * scale + offset.x, y: p.y * scale + offset.y };
}

// ---------------------------------------------------------------------------------------------
// Picking

function pickDistance(point, x, y, scale) {
  return Math.abs(x - point.x) / (39 * scale) + Math.abs(y - point.y) / (19.5 * scale);
}

/**
 * The tile under (x, y) among `points` ({ id, x, y } in tile order), or null. For clicks, where
 * several tiles share the nearest point (the two decks of a seam), `prefer(id)` picks the first
 * it accepts among them.
 */
export function pickTile(points, x, y, scale, prefer = null) {
  const candidates = points
    .map((point) => ({ id: point.id, d: pickDistance(point, x, y, scale) }))
    .filter((item) => item.d < PICK_LIMIT);
  if (candidates.length === 0) return null;
  const nearest = Math.min(...candidates.map((item) => item.d));
  const tied = candidates.filter((item) => item.d - nearest <= 0.01);
  if (prefer) {
    const preferred = tied.find((item) => prefer(item.id));
    if (preferred) return preferred.id;
  }
  return tied[0].id;
}

const ARROWS = Object.freeze({
  ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
});

/**
 * The tile an arrow key walks to: the nearest on screen that lies in the key's direction from
 * the figure (more than 3 units along it, less than 1.2 times that across) and can be reached.
 */
export function arrowTarget(points, from, key, reachable) {
  const direction = ARROWS[key];
  const origin = points.find((point) => point.id === from);
  if (!direction || !origin) return null;
  let best = null;
  let bestDistance = Infinity;
  for (const point of points) {
    if (point.id === from) continue;
    const dx = point.x - origin.x;
    const dy = point.y - origin.y;
    const along = dx * direction[0] + dy * direction[1];
    const across = Math.abs(dx * direction[1] - dy * direction[0]);
    if (along <= ARROW_MIN_ALONG || across >= ARROW_ACROSS * along) continue;
    const distance = Math.hypot(dx, dy);
    if (distance < bestDistance && reachable(point.id)) {
      best = point.id;
      bestDistance = distance;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Control bar

/** The control bar's items for the run, in order, each with its slot rectangle. */
export function controlItems(run) {
  const room = courtRoom(run);
  const random = isRandomRun(run);
  const items = [{ action: 'view', key: 'Q E', label: '转动视角', preset: 142 }];
  if (room.rings.length > 0) items.push({ action: 'ring', key: 'A D', label: '转动回廊', preset: 142 });
  if (room.echo) items.push({ action: 'echo', key: '空格', label: run.echo === null ? '留下回声' : '收回回声', preset: 152 });
  items.push({ action: 'undo', key: 'U', label: '撤销', preset: 98 });
  items.push({ action: 'hint', key: 'H', label: '提示', preset: 98 });
  if (room.lift) items.push({ action: 'lift', key: 'L', label: '升降台', preset: 116 });
  items.push({ action: 'random', key: 'R', label: random ? '换一座' : '随机', preset: 108 });
  if (random) items.push({ action: 'campaign', key: 'C', label: '回教学', preset: 116 });
  const slot = BAR.w / items.length;
  return items.map((item, index) => {
    const w = Math.min(item.preset, slot - 16);
    return { ...item, x: BAR.x + slot * index + (slot - w) / 2, y: BAR.y, w, h: BAR.h };
  });
}

// ---------------------------------------------------------------------------------------------
// Texts

function bellNeeds(room) {
  const names = [...(room.circuit ? room.circuit.sources : []), ...(room.door ? room.door.needs : [])];
  return [...new Set(names.filter((id) => id.includes('bell')))];
}

/** The objective, with the bells woken of those the room needs and whether the echo is kept. */
export function objectiveLine(run) {
  const room = courtRoom(run);
  let line = room.objective;
  const bells = bellNeeds(room);
  if (bells.length > 0) line += `   ·   钟声 ${bells.filter((id) => run.marks.includes(id)).length}/${bells.length}`;
  if (room.echo) line += `   ·   回声${run.echo === null ? '未留下' : '已留下'}`;
  return line;
}

/**
 * The hint for where the figure stands: on a hub, on an arm, on the terrace, or before a closed
 * door (`doorAhead`); empty elsewhere.
 */
export function contextHint(run, tile, doorAhead) {
  const room = courtRoom(run);
  if (tile && tile.kind === 'hub') return '站在圆台上 · A / D 转动你脚下的回廊';
  if (tile && tile.kind === 'bridge' && Math.abs(tile.n) <= 2) return '桥翼会跟着回廊转动 · 回到圆台才能操作';
  if (tile && room.echo && tile.id === room.echo.from) return '空格 留下或收回这座回廊的回声';
  if (doorAhead) return room.door.needs.length > 1 ? '门需要两座钟都醒来，再回到这里' : '门需要钟声。先去唤醒钟';
  return '';
}

const two = (n) => String(n).padStart(2, '0');

/** The footer's right-hand line. */
export function footerStatus(run) {
  if (isRandomRun(run)) return `随机庭院 · C 返回教学 · ${run.steps} 步`;
  return `${two(run.room + 1)} / ${two(CHAPTER_COUNT)}     ${run.steps} 步`;
}

/** The room's status line under the game. */
export function courtHud(progress) {
  const { run } = progress;
  if (isRandomRun(run)) {
    return `随机种子 ${run.seed.toString(16).toUpperCase()} · ${run.steps} 步 · 已完成 ${progress.randomClears} 座`;
  }
  return `${courtRoom(run).title} · ${run.steps} 步 · 已完成 ${progress.completed.length}/${CHAPTER_COUNT} 庭院`;
}

/** The hover label of a tile: `onStair` for a stair end, `marked` for a woken bell. */
export function hoverLabel(tile, onStair, marked, doorOpen) {
  if (onStair) return '石阶 · 可上下';
  switch (tile.kind) {
    case 'hub': return '圆台 · A / D 转动回廊';
    case 'bridge': return '回廊桥翼';
    case 'bell': return marked ? '钟 · 已唤醒' : '钟台';
    case 'memory': return '双环台 · 保存回声';
    case 'door': return doorOpen ? '门 · 已开' : '门 · 需要钟声';
    case 'exit': return '高处门廊';
    case 'echo': return '建筑的回声';
    default: return tile.id === 'receiver' ? '东侧门廊' : '';
  }
}

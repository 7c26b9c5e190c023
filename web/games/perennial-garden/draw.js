// Painting of the garden screen from its state and layout. Paints only when asked to (something
// changed) or when the canvas's backing store was resized, which clears it.
import {
  GARDEN_PLANTS, GARDEN_FACILITIES, GARDEN_VARIANTS, gardenWater, gardenFound,
} from '../perennial-engine.js';
import { cellRect, TABS, VISITOR_TITLES, DECOR_LABELS } from './layout.js';
import { beginPaint, panel, text, button, targetKey, INK, MUTED, LINE, GREEN, ACID } from './paint.js';

const BACKGROUNDS = { moon: '#edf0ee', bloom: '#f7eee7', sage: '#faf5e8' };
const WATER = '#b8d8d1';
const SOIL = '#efe6d2';
const GLYPHS = { channel: '≈', trellis: '⌗', compost: '▤' };
const PLANT = Object.fromEntries(GARDEN_PLANTS.map((plant) => [plant.id, plant]));
const FACILITY = Object.fromEntries(GARDEN_FACILITIES.map((facility) => [facility.id, facility]));
const VARIANT = Object.fromEntries(GARDEN_VARIANTS.map((variant) => [variant.id, variant]));

function find(state, id, match = () => true) {
  return state.targets.find((target) => target.id === id && match(target));
}

function hovered(state, target) {
  return Boolean(target) && targetKey(target) === targetKey(state.hoverTarget);
}

function paintCell(context, state, index, water) {
  const area = cellRect(index);
  const cell = state.garden.board[index];
  const wet = water.includes(index);
  panel(context, area, { fill: wet ? WATER : SOIL, radius: 12 });
  const cx = area.x + area.w / 2;
  if (!cell) return;
  if (cell.kind === 'pond') {
    text(context, '≈', cx, area.y + 32, { size: 22, color: '#3f7f77', align: 'center' });
    text(context, '水塘', cx, area.y + 54, { size: 12, color: '#3f7f77', align: 'center' });
    return;
  }
  if (FACILITY[cell.kind]) {
    text(context, GLYPHS[cell.kind], cx, area.y + 32, { size: 22, color: FACILITY[cell.kind].color, align: 'center', weight: 700 });
    text(context, FACILITY[cell.kind].name, cx, area.y + 54, { size: 12, color: MUTED, align: 'center' });
    return;
  }
  const plant = PLANT[cell.kind];
  const color = cell.variant ? VARIANT[cell.variant].color : plant.color;
  context.fillStyle = color;
  context.beginPath();
  context.arc(cx, area.y + 28, 15, 0, Math.PI * 2);
  context.fill();
  text(context, cell.variant ? VARIANT[cell.variant].name.slice(0, 2) : plant.name, cx, area.y + 33, {
    size: 11, weight: 700, color: '#fffdf6', align: 'center',
  });
  const dots = plant.need;
  const start = cx - ((dots - 1) * 9) / 2;
  for (let i = 0; i < dots; i += 1) {
    context.beginPath();
    context.arc(start + i * 9, area.y + 56, 3, 0, Math.PI * 2);
    context.fillStyle = i < cell.growth ? GREEN : '#d3cbb6';
    context.fill();
  }
  if (state.mature(index)) {
    text(context, state.variantAt(index) ? '✧' : '✓', area.x + area.w - 10, area.y + 16, {
      size: 15, weight: 700, color: state.variantAt(index) ? '#b98a1d' : GREEN, align: 'center',
    });
  }
}

function paintBoard(context, state) {
  const water = gardenWater(state.garden);
  for (let index = 0; index < 25; index += 1) paintCell(context, state, index, water);
  if (state.hover >= 0 && state.hover !== state.cursor) {
    panel(context, cellRect(state.hover), { stroke: '#8fa37f', width: 2, radius: 12 });
  }
  const cursor = cellRect(state.cursor);
  panel(context, { x: cursor.x - 3, y: cursor.y - 3, w: cursor.w + 6, h: cursor.h + 6 }, { stroke: GREEN, width: 3, radius: 14 });
}

function paintTabs(context, state) {
  for (const tab of TABS) {
    const target = find(state, 'tab', (entry) => entry.tab === tab.id);
    button(context, target.rect, tab.label, { active: state.tab === tab.id, hover: hovered(state, target) });
  }
}

function paintPlantTab(context, state) {
  const { garden, selection, removing } = state;
  text(context, '种下一个小小的念头', 440, 116, { size: 17, weight: 700 });
  for (const target of state.targets.filter((entry) => entry.id === 'seed')) {
    const entry = PLANT[target.kind] || FACILITY[target.kind];
    const chosen = !removing && selection.kind === target.kind;
    const shown = chosen && selection.variant ? VARIANT[selection.variant] : entry;
    button(context, target.rect, GLYPHS[target.kind] ? `${GLYPHS[target.kind]} ${entry.name}` : shown.name, {
      active: chosen, hover: hovered(state, target), fill: chosen ? ACID : null,
    });
    context.fillStyle = shown.color;
    context.fillRect(target.rect.x + 10, target.rect.y + 10, 6, target.rect.h - 20);
  }
  text(context, '水渠要接到水塘；棚架帮助豆藤。', 440, 272, { size: 13, color: MUTED });
  text(context, '堆肥帮助邻接植物，搭配能发现变种。', 440, 294, { size: 13, color: MUTED });
  const next = find(state, 'nextDay');
  button(context, next.rect, '下一日 · 生长一次', { primary: true });
  const remove = find(state, 'remove');
  button(context, remove.rect, '移除 / 重新布置', { active: removing, hover: hovered(state, remove) });
  text(context, '庭院底色', 440, 398, { size: 13, color: MUTED });
  for (const target of state.targets.filter((entry) => entry.id === 'decor')) {
    button(context, target.rect, DECOR_LABELS[target.decor], { active: garden.decor === target.decor, hover: hovered(state, target) });
  }
  const chosen = removing ? '移除 / 重新布置'
    : selection.variant ? VARIANT[selection.variant].name : (PLANT[selection.kind] || FACILITY[selection.kind]).name;
  text(context, `当前：${chosen}`, 440, 478, { size: 13, color: MUTED });
}

function paintCatalogue(context, state) {
  const { garden } = state;
  text(context, `变种图鉴 · ${gardenFound(garden)} / 6`, 440, 116, { size: 17, weight: 700 });
  GARDEN_VARIANTS.forEach((variant, i) => {
    const y = 130 + i * 58;
    const found = garden.collection[variant.id] > 0;
    panel(context, { x: 440, y, w: 480, h: 50 }, { fill: '#fbfbf6', stroke: LINE, radius: 10 });
    context.fillStyle = found ? variant.color : '#d8d6cc';
    context.fillRect(452, y + 12, 8, 26);
    const crop = PLANT[variant.crop].name;
    text(context, found ? `${variant.name} · ×${garden.collection[variant.id]}` : `未发现 · ${crop}`, 472, y + 21, {
      size: 14, weight: 700, color: found ? variant.color : MUTED,
    });
    text(context, variant.hint, 472, y + 40, { size: 12, color: MUTED });
  });
  for (const target of state.targets.filter((entry) => entry.id === 'plantVariant')) {
    button(context, target.rect, '种植', { hover: hovered(state, target), size: 13 });
  }
}

function paintVisitors(context, state) {
  const { garden } = state;
  text(context, '来访的小小心愿', 440, 116, { size: 17, weight: 700 });
  garden.visitors.forEach((wish, slot) => {
    const y = 130 + slot * 100;
    panel(context, { x: 440, y, w: 480, h: 86 }, { fill: '#fbfbf6', stroke: LINE, radius: 12 });
    text(context, VISITOR_TITLES[slot], 458, y + 30, { size: 15, weight: 700 });
    const stock = garden.stock[wish.crop];
    text(context, `${PLANT[wish.crop].name} ${stock} / ${wish.need} · 奖励 ${wish.reward} 花币`, 458, y + 58, { size: 13, color: MUTED });
    const target = find(state, 'deliver', (entry) => entry.slot === slot);
    button(context, target.rect, '交付', { primary: stock >= wish.need, hover: hovered(state, target) });
  });
  text(context, '没有截止时间，按自己的节奏完成。', 440, 448, { size: 13, color: MUTED });
}

function paintSound(context, state) {
  const { garden, playing } = state;
  text(context, '让庭院慢慢唱起来', 440, 116, { size: 17, weight: 700 });
  GARDEN_PLANTS.forEach((plant, part) => {
    const y = 130 + part * 46;
    context.fillStyle = plant.color;
    context.fillRect(440, y + 8, 6, 20);
    text(context, `${plant.name}声部`, 456, y + 24, { size: 14, weight: 600 });
    text(context, `${Math.round(garden.volumes[part] * 100)}%`, 722, y + 24, { size: 14, weight: 700, align: 'center' });
  });
  for (const target of state.targets.filter((entry) => entry.id === 'volume')) {
    button(context, target.rect, target.step < 0 ? '−' : '+', { hover: hovered(state, target), size: 16 });
  }
  const audition = find(state, 'audition');
  button(context, audition.rect, playing ? '停止试听' : '试听 12 秒', { primary: true });
  button(context, find(state, 'export').rect, '导出 WAV', { hover: hovered(state, find(state, 'export')) });
  button(context, find(state, 'collect').rect, '加入候选箱', { hover: hovered(state, find(state, 'collect')), active: state.collecting });
  text(context, '布局决定音高与声像，成熟度改变音色。', 440, 346, { size: 13, color: MUTED });
  text(context, '收藏组合 · 点击仅试听，不覆盖庭院', 440, 382, { size: 13, weight: 600 });
  for (const target of state.targets.filter((entry) => entry.id === 'favorite')) {
    const playingThis = playing && playing.source === target.slot;
    button(context, target.rect, garden.favorites[target.slot].name, { active: playingThis, hover: hovered(state, target), size: 12 });
  }
}

/** Paints the whole screen when `dirty` or after a resize; returns whether it painted. */
export function paintGarden(canvas, dirty, state) {
  const { context, changed } = beginPaint(canvas);
  if (!dirty && !changed) return false;
  const { garden } = state;
  context.fillStyle = BACKGROUNDS[garden.decor] || BACKGROUNDS.sage;
  context.fillRect(0, 0, 960, 540);
  text(context, '我的长期庭院', 36, 52, { size: 24, weight: 700, color: INK });
  text(context, `第 ${garden.day} 日 · ${state.weatherName} · 花币 ${garden.coins}`, 36, 84, { size: 14, color: MUTED });
  paintBoard(context, state);
  paintTabs(context, state);
  if (state.tab === 'plant') paintPlantTab(context, state);
  else if (state.tab === 'catalogue') paintCatalogue(context, state);
  else if (state.tab === 'visitors') paintVisitors(context, state);
  else paintSound(context, state);
  text(context, state.message, 36, 516, { size: 14, color: GREEN, weight: 600 });
  return true;
}

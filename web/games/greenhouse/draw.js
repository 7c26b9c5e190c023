// Painting of the season screen (menu, play, result, help) and, while it runs, of the lesson in its
// place. Paints only when asked to (something changed) or after a resize of the backing store.
import {
  CHALLENGES, CARD_INFO, CROPS, SEASONS, ACTIONS_PER_SEASON, cardInfo, cropInfo, cropAnchor, isMature, growthFactors,
  connectedWaterCells, irrigatedCells, weatherForSeason, forecastForSeason, canPlace, canPlaceAnywhere,
  scoreBreakdown, hasUnlock,
} from '../greenhouse-engine.js';
import { beginPaint, panel, text, button, targetKey, INK, MUTED, LINE, GREEN, WARN } from '../perennial-garden.js';
import { cellRect, PALETTES } from './layout.js';

const SHORT_EFFECT = { sunny: '番茄多长一点', rain: '作物一起快长', windy: '棚架旁豆藤快长', cloudy: '堆肥旁作物快长' };
const CARD_TIPS = {
  tomato: ['1 格 · 2 生长成熟', '晴天额外 +1'],
  bean: ['1 格 · 棚架旁 +1', '收完留在架上再生'],
  pumpkin: ['2 格 · 4 生长成熟', '棚架支撑 +1 · 收 5 份'],
  channel: ['接上水塘才算通水', '通水旁作物 +1'],
  trellis: ['豆藤 / 南瓜 +1', '风天豆藤再 +1'],
  compost: ['相邻作物 +1', '阴天再 +1'],
};
const MENU_ICONS = ['☂', '☀', '≈'];
const MENU_LINES = [['雨水与阳光交替，', '适合熟悉种植。'], ['多种番茄，用水渠', '照顾其它作物。'], ['风和棚架，让豆藤', '反复收获。']];
const HELP_ROWS = [
  ['选择与种植', '点选一张牌，再点空地。南瓜占两格，可以旋转。'],
  ['生长与收获', '每季结束时生长。底部圆点填满，就可以点击收获。'],
  ['给花园一点帮助', '接通水塘的水渠、棚架和堆肥，会帮助相邻作物生长。'],
  ['订单与季节', '在订单页查看需求。收齐后可提前交付，到期也会自动结算。'],
  ['每一步都可以想一想', '每季三次行动，种植、收获、休耕都算一次。撤销可以反悔。'],
];
const CARD = Object.fromEntries(CARD_INFO.map((card) => [card.id, card]));

const find = (state, id, match = () => true) => state.targets.find((target) => target.id === id && match(target));
const hovered = (state, target) => Boolean(target) && targetKey(target) === targetKey(state.hoverTarget);

function paintHeader(context, state) {
  const { palette, mode, run } = state;
  text(context, '口袋温室', 30, 46, { size: 24, weight: 700 });
  text(context, state.headerLine, 30, 76, { size: 14, color: state.armed ? WARN : MUTED });
  if (mode === 'play' && run) {
    text(context, `第 ${run.season} / ${SEASONS} 季`, 560, 36, { size: 15, weight: 700 });
    const dots = '●'.repeat(run.actionsLeft) + '○'.repeat(Math.max(0, ACTIONS_PER_SEASON - run.actionsLeft));
    text(context, `行动 ${dots}`, 560, 60, { size: 14, color: palette.dark });
    const leave = find(state, 'leave');
    button(context, leave.rect, state.armed ? '确认离开' : '换挑战', { hover: hovered(state, leave), active: state.armed, size: 13 });
  }
  const help = find(state, 'help');
  if (help) button(context, help.rect, '玩法', { hover: hovered(state, help), size: 13 });
}

function paintCrop(context, state, area, tile) {
  const crop = cropInfo(tile.crop);
  const card = CARD[tile.crop];
  const cells = tile.crop === 'pumpkin'
    ? { x: area.x, y: area.y, w: tile.orient === 'down' ? area.w : area.w + 76, h: tile.orient === 'down' ? area.h + 76 : area.h }
    : area;
  panel(context, { x: cells.x + 4, y: cells.y + 4, w: cells.w - 8, h: cells.h - 8 }, { fill: '#fbf6ea', stroke: card.color, width: 2, radius: 12 });
  text(context, card.glyph, cells.x + cells.w / 2, cells.y + cells.h / 2 + 2, { size: 26, color: card.color, align: 'center', baseline: 'middle' });
  const pipY = cells.y + cells.h - 14;
  const start = cells.x + cells.w / 2 - ((crop.need - 1) * 10) / 2;
  for (let i = 0; i < crop.need; i += 1) {
    context.beginPath();
    context.arc(start + i * 10, pipY, 3.2, 0, Math.PI * 2);
    context.fillStyle = i < tile.growth ? state.palette.dark : state.palette.dot;
    context.fill();
  }
  if (tile.bonus > 0) text(context, `+${tile.bonus}`, cells.x + 10, cells.y + 20, { size: 13, weight: 700, color: '#b98a1d' });
  if (isMature(tile)) {
    panel(context, { x: cells.x + cells.w - 44, y: cells.y + 6, w: 38, h: 18 }, { fill: GREEN, radius: 9 });
    text(context, '收获', cells.x + cells.w - 25, cells.y + 16, { size: 11, weight: 700, color: '#f5f5ee', align: 'center', baseline: 'middle' });
  }
}

function paintBoard(context, state) {
  const { run, palette } = state;
  const water = connectedWaterCells(run.board);
  const wet = irrigatedCells(run.board);
  for (let index = 0; index < 25; index += 1) {
    const area = cellRect(index);
    const tinted = wet.includes(index) && !water.includes(index);
    panel(context, area, { fill: tinted ? '#e3efe9' : palette.warm, stroke: LINE, radius: 12 });
  }
  for (let index = 0; index < 25; index += 1) {
    const area = cellRect(index);
    const tile = run.board[index];
    if (!tile) continue;
    if (tile.t === 'spring') {
      panel(context, area, { fill: palette.water, radius: 12 });
      text(context, '水塘', area.x + area.w / 2, area.y + area.h / 2 + 1, { size: 14, weight: 700, color: '#f5f5ee', align: 'center', baseline: 'middle' });
    } else if (tile.t === 'fac') {
      const card = CARD[tile.fac];
      if (tile.fac === 'channel' && water.includes(index)) {
        panel(context, area, { fill: palette.water, radius: 12 });
        text(context, '≈', area.x + area.w / 2, area.y + 36, { size: 26, color: '#f5f5ee', align: 'center', baseline: 'middle' });
      } else if (tile.fac === 'channel') {
        panel(context, { x: area.x + 6, y: area.y + 6, w: area.w - 12, h: area.h - 12 }, { stroke: '#a89a7c', width: 2, radius: 10, dash: [5, 4] });
        text(context, '≈', area.x + area.w / 2, area.y + 36, { size: 22, color: '#b5a888', align: 'center', baseline: 'middle' });
      } else {
        text(context, card.glyph, area.x + area.w / 2, area.y + 32, { size: 26, color: card.color, align: 'center', baseline: 'middle' });
      }
      text(context, card.name, area.x + area.w / 2, area.y + 60, { size: 11, color: MUTED, align: 'center' });
    } else if (tile.t === 'crop') {
      paintCrop(context, state, area, tile);
    }
  }
  if (state.flash) {
    for (const index of state.flash.cells) panel(context, cellRect(index), { fill: 'rgba(216, 237, 117, 0.45)', radius: 12 });
  }
  if (state.hoverCell >= 0 && state.hoverCell !== state.cursor) {
    panel(context, cellRect(state.hoverCell), { stroke: palette.accent, width: 2, radius: 12 });
  }
  paintPreview(context, state);
  const cursor = cellRect(state.cursor);
  panel(context, { x: cursor.x - 3, y: cursor.y - 3, w: cursor.w + 6, h: cursor.h + 6 }, { stroke: GREEN, width: 3, radius: 14 });
}

function paintPreview(context, state) {
  const { run, selected, orient, cursor } = state;
  const card = selected !== null ? run.offers[selected] : null;
  if (!card) return;
  const row = Math.floor(cursor / 5);
  const col = cursor % 5;
  const fits = canPlace(run, card, row, col, orient).ok;
  const color = fits ? 'rgba(95, 149, 110, 0.35)' : 'rgba(196, 90, 70, 0.3)';
  const area = cellRect(cursor);
  const span = card === 'pumpkin'
    ? { x: area.x, y: area.y, w: orient === 'right' ? Math.min(area.w + 76, 404 - area.x) : area.w, h: orient === 'down' ? Math.min(area.h + 76, 474 - area.y) : area.h }
    : area;
  panel(context, span, { fill: color, radius: 12 });
  const label = card === 'pumpkin' ? `${CARD[card].glyph} ${orient === 'right' ? '→' : '↓'}` : CARD[card].glyph;
  text(context, label, span.x + span.w / 2, span.y + span.h / 2, { size: 20, weight: 700, color: fits ? GREEN : WARN, align: 'center', baseline: 'middle' });
}

function paintStorage(context, state) {
  const { run } = state;
  CROPS.forEach((crop, i) => {
    const x = 30 + i * 126;
    panel(context, { x, y: 492, w: 116, h: 34 }, { fill: '#fbfbf6', stroke: LINE, radius: 17 });
    text(context, `${CARD[crop.id].glyph} ${crop.name}`, x + 14, 514, { size: 13, weight: 600, color: CARD[crop.id].color });
    text(context, String(run.storage[crop.id]), x + 102, 514, { size: 14, weight: 700, align: 'right' });
  });
}

function paintWeather(context, state) {
  const { run } = state;
  const weather = weatherForSeason(run);
  const next = forecastForSeason(run);
  panel(context, { x: 430, y: 96, w: 490, h: 58 }, { fill: '#fbfbf6', stroke: LINE, radius: 14 });
  text(context, weather.glyph, 456, 134, { size: 26, align: 'center', color: state.palette.dark });
  text(context, weather.name, 480, 122, { size: 16, weight: 700 });
  text(context, SHORT_EFFECT[weather.id], 480, 143, { size: 12, color: MUTED });
  text(context, next ? `下季 ${next.name}` : '最后一季', 904, 130, { size: 13, color: MUTED, align: 'right' });
}

function paintTabs(context, state) {
  const ready = state.view.orders.filter((order) => order.ready).length;
  for (const target of state.targets.filter((entry) => entry.id === 'tab')) {
    const label = target.tab === 'plant' ? '种植与收获' : ready > 0 ? `订单 · ${ready} 单可交付` : '订单与目标';
    button(context, target.rect, label, { active: state.tab === target.tab, hover: hovered(state, target) });
  }
}

function paintOffers(context, state) {
  const { run, selected } = state;
  for (const target of state.targets.filter((entry) => entry.id === 'offer')) {
    const card = run.offers[target.slot];
    const area = target.rect;
    const chosen = selected === target.slot;
    panel(context, area, {
      fill: chosen ? '#f4f8e3' : '#fbfbf6', stroke: chosen ? GREEN : hovered(state, target) ? state.palette.accent : LINE,
      width: chosen ? 2.5 : 1.5, radius: 14,
    });
    text(context, String(target.slot + 1), area.x + 14, area.y + 22, { size: 12, weight: 700, color: MUTED });
    if (!card) {
      text(context, '已使用', area.x + area.w / 2, area.y + 66, { size: 14, color: MUTED, align: 'center' });
      continue;
    }
    const info = CARD[card];
    text(context, info.glyph, area.x + area.w / 2, area.y + 46, { size: 30, color: info.color, align: 'center', baseline: 'middle' });
    text(context, info.name, area.x + area.w / 2, area.y + 88, { size: 16, weight: 700, align: 'center' });
    const fits = canPlaceAnywhere(run, card);
    text(context, fits ? (info.cells === 2 ? '占两格' : '占一格') : '暂无空位', area.x + area.w / 2, area.y + 108, {
      size: 12, color: fits ? MUTED : WARN, align: 'center',
    });
  }
}

function paintInfo(context, state) {
  const { run, selected } = state;
  const card = selected !== null ? run.offers[selected] : null;
  const hoverAnchor = state.hoverCell >= 0 ? cropAnchor(run.board, state.hoverCell) : -1;
  const x = 430;
  if (card && hoverAnchor < 0) {
    const info = cardInfo(card);
    text(context, `${info.name} · ${info.kind === 'crop' ? '季末生长，成熟后收获' : '帮助相邻的作物生长'}`, x, 368, { size: 15, weight: 700 });
    text(context, CARD_TIPS[card][0], x, 392, { size: 13, color: MUTED });
    text(context, CARD_TIPS[card][1], x, 412, { size: 13, color: MUTED });
  } else {
    const anchor = hoverAnchor >= 0 ? hoverAnchor : cropAnchor(run.board, state.cursor);
    if (anchor >= 0) {
      const tile = run.board[anchor];
      const crop = cropInfo(tile.crop);
      const factors = growthFactors(run, anchor);
      text(context, `${crop.name} · ${tile.growth} / ${crop.need} 生长`, x, 368, { size: 15, weight: 700 });
      const line = isMature(tile)
        ? '已成熟 · 点击作物即可收获'
        : `本季结束 +${factors.gain} 生长${tile.growth + factors.gain >= crop.need ? ' · 届时成熟' : ''}`;
      text(context, line, x, 392, { size: 13, color: isMature(tile) ? GREEN : MUTED });
      text(context, factors.reasons.map((reason) => `${reason.label}+${reason.value}`).join(' · '), x, 412, { size: 13, color: MUTED });
    } else {
      text(context, '选一张牌，再点一块空地。', x, 368, { size: 15, weight: 700 });
      text(context, '移到作物上，可以查看生长预报。', x, 392, { size: 13, color: MUTED });
    }
  }
  const score = scoreBreakdown(run);
  text(context, `目标 ${score.target} 分 · 当前 ${score.base} 分 · 收获与订单计分`, x, 450, { size: 13, weight: 600, color: state.palette.dark });
}

function paintOrders(context, state) {
  const { run } = state;
  const score = scoreBreakdown(run);
  text(context, `预计 ${score.base} 分`, 430, 232, { size: 18, weight: 700 });
  text(context, `目标 ${score.target} 分`, 920, 232, { size: 14, color: MUTED, align: 'right' });
  panel(context, { x: 430, y: 246, w: 490, h: 10 }, { fill: LINE, radius: 5 });
  const share = Math.min(1, score.target > 0 ? score.base / score.target : 0);
  if (share > 0) panel(context, { x: 430, y: 246, w: Math.max(10, 490 * share), h: 10 }, { fill: state.palette.dark, radius: 5 });
  const orders = state.targets.filter((entry) => entry.id === 'order');
  if (!orders.length) {
    text(context, '本局订单已经全部结算。', 430, 300, { size: 14, color: MUTED });
    return;
  }
  for (const target of orders) {
    const { order, ready } = state.view.orders.find((entry) => entry.id === target.order);
    const area = target.rect;
    panel(context, area, { fill: ready ? '#f4f8e3' : '#fbfbf6', stroke: ready ? GREEN : LINE, radius: 12 });
    const need = Object.entries(order.need).map(([crop, units]) => `${cropInfo(crop).name} × ${units}`).join('  +  ');
    text(context, need, area.x + 14, area.y + 21, { size: 14, weight: 700 });
    const due = order.due === run.season ? '本季到期' : `第 ${order.due} 季到期`;
    text(context, `${due}  ·  +${order.reward} 分`, area.x + 14, area.y + 40, { size: 12, color: MUTED });
    text(context, ready ? '交付 →' : '待收获', area.x + area.w - 14, area.y + 30, {
      size: 13, weight: 700, color: ready ? GREEN : MUTED, align: 'right',
    });
  }
}

function paintButtons(context, state) {
  const { run, orient } = state;
  const undo = find(state, 'undo');
  button(context, undo.rect, '撤销', { disabled: undo.disabled, hover: hovered(state, undo) });
  const rotate = find(state, 'rotate');
  if (rotate) button(context, rotate.rect, orient === 'right' ? '旋转 ↓' : '旋转 →', { hover: hovered(state, rotate) });
  const harvest = find(state, 'harvestAll');
  if (harvest) button(context, harvest.rect, '收获成熟作物', { active: true, hover: hovered(state, harvest) });
  const rest = find(state, 'rest');
  button(context, rest.rect, run.actionsLeft === 1 ? '休息 · 进入下季' : '休息一次 →', { primary: true });
}

function paintPlay(context, state) {
  paintBoard(context, state);
  paintStorage(context, state);
  paintWeather(context, state);
  paintTabs(context, state);
  if (state.tab === 'plant') {
    paintOffers(context, state);
    paintInfo(context, state);
  } else {
    paintOrders(context, state);
  }
  paintButtons(context, state);
}

function paintMenu(context, state) {
  const { profile } = state;
  for (const target of state.targets.filter((entry) => entry.id === 'challenge')) {
    const challenge = CHALLENGES[target.slot];
    const area = target.rect;
    panel(context, area, { fill: '#fbfbf6', stroke: hovered(state, target) ? state.palette.dark : LINE, width: 1.5, radius: 16 });
    text(context, MENU_ICONS[target.slot], area.x + 24, area.y + 48, { size: 30, color: state.palette.dark });
    text(context, challenge.english, area.x + 24, area.y + 82, { size: 11, weight: 700, color: MUTED });
    text(context, challenge.name, area.x + 24, area.y + 110, { size: 20, weight: 700 });
    text(context, MENU_LINES[target.slot][0], area.x + 24, area.y + 142, { size: 14, color: MUTED });
    text(context, MENU_LINES[target.slot][1], area.x + 24, area.y + 164, { size: 14, color: MUTED });
    const best = profile.best[challenge.id];
    if (best > 0) text(context, `最佳 ${best} 分`, area.x + area.w - 20, area.y + 48, { size: 12, color: MUTED, align: 'right' });
    panel(context, { x: area.x + 16, y: area.y + area.h - 52, w: area.w - 32, h: 38 }, { fill: GREEN, radius: 12 });
    text(context, `开始 · 目标 ${challenge.target} 分 →`, area.x + area.w / 2, area.y + area.h - 32, {
      size: 14, weight: 700, color: '#f5f5ee', align: 'center', baseline: 'middle',
    });
  }
  for (const target of state.targets.filter((entry) => entry.id === 'master')) {
    button(context, target.rect, `加码挑战 · ${CHALLENGES[target.slot].masterTarget} 分`, { hover: hovered(state, target) });
  }
  text(context, '装饰', 30, 420, { size: 13, color: MUTED });
  for (const target of state.targets.filter((entry) => entry.id === 'decor')) {
    const locked = !hasUnlock(profile, `decor-${target.decor}`);
    const label = `${PALETTES[target.decor].name}${locked ? ' · 锁' : ''}`;
    button(context, target.rect, label, { active: profile.decor === target.decor, disabled: locked, hover: hovered(state, target), size: 13 });
  }
  if (state.message) text(context, state.message, 30, 496, { size: 13, weight: 600, color: WARN });
  text(context, '六季一局 · 随时保存 · 无需声音', 30, 524, { size: 13, color: MUTED });
}

function paintResult(context, state) {
  const { result } = state;
  panel(context, { x: 30, y: 100, w: 372, h: 320 }, { fill: '#fbfbf6', stroke: LINE, radius: 18 });
  text(context, result.won ? '这一局，收获满满。' : '这一局，先种到这里。', 54, 146, { size: 22, weight: 700 });
  text(context, `${result.challengeName}${result.master ? ' · 加码' : ''} · 目标 ${result.target} 分`, 54, 176, { size: 14, color: MUTED });
  text(context, String(result.score), 54, 266, { size: 64, weight: 700, color: result.won ? GREEN : INK });
  text(context, '总得分', 54, 300, { size: 14, color: MUTED });
  text(context, `种子 ${result.seedHex} · 收获 ${result.harvests} 次`, 54, 392, { size: 12, color: MUTED });
  result.lines.forEach((line, i) => {
    const y = 128 + i * 56;
    panel(context, { x: 430, y: y - 24, w: 490, h: 46 }, { fill: '#fbfbf6', stroke: LINE, radius: 12 });
    text(context, line.label, 448, y + 4, { size: 15, weight: 700 });
    text(context, line.detail, 600, y + 4, { size: 13, color: MUTED });
    text(context, `+${line.value}`, 902, y + 4, { size: 16, weight: 700, align: 'right', color: line.value > 0 ? GREEN : MUTED });
  });
  for (const [id, label] of [['sameSeed', '同种子再来'], ['newSeed', '换新种子'], ['menu', '选择挑战']]) {
    const target = find(state, id);
    button(context, target.rect, label, { primary: id === 'newSeed', hover: hovered(state, target) });
  }
  text(context, '未完成的订单不扣分，下次可以试试另一种布局。', 30, 520, { size: 13, color: MUTED });
}

function paintHelp(context, state) {
  context.fillStyle = state.palette.warm;
  context.fillRect(0, 0, 960, 540);
  text(context, '慢慢种，也能收获满满。', 40, 64, { size: 26, weight: 700 });
  HELP_ROWS.forEach(([title, line], i) => {
    const y = 104 + i * 66;
    panel(context, { x: 40, y, w: 880, h: 56 }, { fill: '#fbfbf6', stroke: LINE, radius: 12 });
    text(context, title, 60, y + 34, { size: 15, weight: 700 });
    text(context, line, 250, y + 34, { size: 14, color: MUTED });
  });
  text(context, '键盘：1/2/3 选牌 · 方向键选格 · Enter 操作 · R 旋转 · U 撤销', 40, 488, { size: 13, color: MUTED });
  const practice = find(state, 'practice');
  button(context, practice.rect, '动手练习', { primary: true });
  const close = find(state, 'closeHelp');
  button(context, close.rect, '返回游戏', { hover: hovered(state, close) });
}

/** Paints the screen when `dirty` or after a resize; returns whether it painted. */
export function paintSeason(canvas, dirty, state) {
  const { context, changed } = beginPaint(canvas);
  if (!dirty && !changed) return false;
  if (state.lesson.active) {
    state.lesson.draw(context);
    return true;
  }
  context.fillStyle = '#faf7ee';
  context.fillRect(0, 0, 960, 540);
  if (state.help) {
    paintHelp(context, state);
    return true;
  }
  paintHeader(context, state);
  if (state.mode === 'menu') paintMenu(context, state);
  else if (state.mode === 'result' && state.result) paintResult(context, state);
  else if (state.run) paintPlay(context, state);
  return true;
}

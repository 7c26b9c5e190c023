// Where everything of the garden screen sits, in the room's 960 × 540 logical units. Painting and
// hit testing both read these targets, so a click always lands on what is drawn.
import { rect } from './paint.js';

export const BOARD_X = 36;
export const BOARD_Y = 112;
export const CELL = 68;
export const STRIDE = 76;
export const TABS = Object.freeze([
  { id: 'plant', label: '种植' },
  { id: 'catalogue', label: '图鉴' },
  { id: 'visitors', label: '访客' },
  { id: 'sound', label: '音景' },
]);
export const VISITOR_TITLES = Object.freeze(['邻居的餐桌', '花店的礼篮', '庭院茶会']);
export const SEEDS = Object.freeze(['tomato', 'bean', 'pumpkin', 'channel', 'trellis', 'compost']);
export const DECOR_LABELS = Object.freeze({ sage: '鼠尾草', bloom: '花影 · 30币', moon: '月光 · 60币' });

const PANEL_X = 440;

/** The rectangle of board cell 0 … 24. */
export function cellRect(index) {
  const row = Math.floor(index / 5);
  const col = index % 5;
  return rect(BOARD_X + col * STRIDE, BOARD_Y + row * STRIDE, CELL, CELL);
}

/**
 * Every target on the screen for the current tab: { id, rect, ...details }. Cells are targets
 * too, so a click in a gap between cells hits nothing.
 */
export function gardenTargets(view) {
  const targets = [];
  for (let index = 0; index < 25; index += 1) targets.push({ id: 'cell', index, rect: cellRect(index) });
  TABS.forEach((tab, i) => targets.push({ id: 'tab', tab: tab.id, rect: rect(PANEL_X + i * 122, 36, 112, 38) }));
  if (view.tab === 'plant') {
    SEEDS.forEach((kind, i) => targets.push({
      id: 'seed', kind, rect: rect(PANEL_X + (i % 3) * 160, 134 + Math.floor(i / 3) * 58, 150, 48),
    }));
    targets.push({ id: 'nextDay', rect: rect(PANEL_X, 318, 230, 48) });
    targets.push({ id: 'remove', rect: rect(PANEL_X + 240, 318, 230, 48) });
    ['sage', 'bloom', 'moon'].forEach((decor, i) => targets.push({ id: 'decor', decor, rect: rect(PANEL_X + i * 160, 410, 150, 40) }));
  } else if (view.tab === 'catalogue') {
    view.variants.forEach((variant, i) => {
      if (view.found(variant.id)) targets.push({ id: 'plantVariant', variant: variant.id, rect: rect(PANEL_X + 400, 136 + i * 58, 74, 34) });
    });
  } else if (view.tab === 'visitors') {
    [0, 1, 2].forEach((slot) => targets.push({ id: 'deliver', slot, rect: rect(PANEL_X + 380, 150 + slot * 100, 94, 40) }));
  } else if (view.tab === 'sound') {
    [0, 1, 2].forEach((part) => {
      targets.push({ id: 'volume', part, step: -1, rect: rect(PANEL_X + 220, 130 + part * 46, 44, 36) });
      targets.push({ id: 'volume', part, step: 1, rect: rect(PANEL_X + 350, 130 + part * 46, 44, 36) });
    });
    targets.push({ id: 'audition', rect: rect(PANEL_X, 276, 150, 44) });
    targets.push({ id: 'export', rect: rect(PANEL_X + 160, 276, 150, 44) });
    targets.push({ id: 'collect', rect: rect(PANEL_X + 320, 276, 150, 44) });
    view.favorites.forEach((favorite, i) => targets.push({
      id: 'favorite', slot: i, rect: rect(PANEL_X + (i % 3) * 160, 396 + Math.floor(i / 3) * 50, 150, 40),
    }));
  }
  return targets;
}

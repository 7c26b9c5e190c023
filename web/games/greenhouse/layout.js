// Where everything of the season screen sits, in the room's 960 × 540 logical units. The targets
// are worked out from the screen's state; painting and hit testing both read them.
import { rect } from '../perennial-garden.js';

export const BOARD_X = 30;
export const BOARD_Y = 100;
export const CELL = 70;
export const STRIDE = 76;

/** Decor palettes: accent, dark accent, warm paper, pip dot and water. */
export const PALETTES = Object.freeze({
  sage: Object.freeze({ name: '鼠尾草', accent: '#a9bd94', dark: '#7f9a72', warm: '#f2ecd9', dot: '#e6dfca', water: '#7fb3ab' }),
  bloom: Object.freeze({ name: '花影', accent: '#d9a2b4', dark: '#b98496', warm: '#f6ecdf', dot: '#ecdfcd', water: '#84b4b0' }),
  moon: Object.freeze({ name: '月光', accent: '#9aa9c4', dark: '#7c8bab', warm: '#f0eee2', dot: '#e2ddcd', water: '#7eaaa8' }),
});
export const DECOR_ORDER = Object.freeze(['sage', 'bloom', 'moon']);

/** The rectangle of board cell 0 … 24. */
export function cellRect(index) {
  return rect(BOARD_X + (index % 5) * STRIDE, BOARD_Y + Math.floor(index / 5) * STRIDE, CELL, CELL);
}

const HELP_BUTTON = rect(846, 20, 84, 34);

/**
 * The targets of the screen as it stands: { id, rect, disabled?, ...details }. `view` gives the
 * mode, help flag, tab, the open orders with whether each can be delivered, the middle button's
 * kind, whether undo is possible and which master unlocks are held.
 */
export function seasonTargets(view) {
  if (view.help) {
    return [
      { id: 'practice', rect: rect(560, 462, 170, 46) },
      { id: 'closeHelp', rect: rect(740, 462, 170, 46) },
    ];
  }
  const targets = [{ id: 'help', rect: HELP_BUTTON }];
  if (view.mode === 'menu') {
    [0, 1, 2].forEach((i) => {
      targets.push({ id: 'challenge', slot: i, rect: rect(30 + i * 306, 100, 290, 236) });
      if (view.masterUnlocked[i]) targets.push({ id: 'master', slot: i, rect: rect(30 + i * 306, 346, 290, 40) });
    });
    view.decors.forEach((decor, i) => targets.push({ id: 'decor', decor, rect: rect(30 + i * 130, 430, 120, 36) }));
    return targets;
  }
  if (view.mode === 'result') {
    targets.push({ id: 'sameSeed', rect: rect(30, 440, 180, 46) });
    targets.push({ id: 'newSeed', rect: rect(222, 440, 180, 46) });
    targets.push({ id: 'menu', rect: rect(414, 440, 180, 46) });
    return targets;
  }
  targets.push({ id: 'leave', rect: rect(748, 20, 90, 34) });
  for (let index = 0; index < 25; index += 1) targets.push({ id: 'cell', index, rect: cellRect(index) });
  targets.push({ id: 'tab', tab: 'plant', rect: rect(430, 166, 236, 36) });
  targets.push({ id: 'tab', tab: 'orders', rect: rect(676, 166, 244, 36) });
  if (view.tab === 'plant') {
    [0, 1, 2].forEach((i) => targets.push({ id: 'offer', slot: i, rect: rect(430 + i * 166, 214, 156, 120), disabled: !view.offerUsable[i] }));
  } else {
    view.orders.forEach((order, i) => targets.push({ id: 'order', order: order.id, rect: rect(430, 300 + i * 54, 490, 48), disabled: !order.ready }));
  }
  targets.push({ id: 'undo', rect: rect(430, 470, 110, 44), disabled: !view.canUndo });
  if (view.middle) targets.push({ id: view.middle, rect: rect(550, 470, 170, 44) });
  targets.push({ id: 'rest', rect: rect(730, 470, 190, 44) });
  return targets;
}

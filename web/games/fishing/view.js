// The little pond in the room: maps presses, keys and panel clicks onto the pond's rules and
// draws every frame. The game never ends; it has no result.
import {
  createPondState, pondPress, pondRelease, pondStep, pondTogglePanel, pondChooseSpot, pondBuyRod, pondEscape,
  pondRestart, pondClearInput, pondHud, foundSpecies,
} from './pond.js';
import { drawPond, TABS, PANEL, PANEL_CLOSE, SPOT_BUTTONS, SHOP_BUTTON } from './scene.js';
import { freshSeed } from './kit.js';

const inside = (rect, x, y) => x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
const PRESS_KEYS = new Set([' ', 'Enter']);
const PANEL_KEYS = { 1: 'locations', 2: 'catalog', 3: 'shop' };

/** The little pond as a room game (see web/game-room.js for the options and operations). */
export function createFishing(options) {
  const ctx = options.canvas.getContext('2d');
  const reduceMotion = options.reduceMotion === true;
  let state = createPondState(options.saved, freshSeed());
  // The line is held while either the pointer or a key holds it.
  let pointerHeld = false;
  let keyHeld = null;

  function apply(result) {
    state = result.state;
    for (const name of result.sounds) if (options.onSound) options.onSound(name);
    if (result.save) options.onSave({ ...state.progress, collection: { ...state.progress.collection } });
    return result;
  }

  function press() {
    apply(pondPress(state));
  }

  function release() {
    if (!pointerHeld && !keyHeld) apply(pondRelease(state));
  }

  function clickPanel(x, y) {
    if (inside(PANEL_CLOSE, x, y)) {
      apply(pondTogglePanel(state, state.panel));
      return;
    }
    if (state.panel === 'locations') {
      const button = SPOT_BUTTONS.find((rect) => inside(rect, x, y));
      if (button) apply(pondChooseSpot(state, button.spot));
    } else if (state.panel === 'shop' && inside(SHOP_BUTTON, x, y)) {
      apply(pondBuyRod(state));
    }
  }

  return {
    update(dt) {
      apply(pondStep(state, dt));
    },
    draw() {
      drawPond(ctx, state, reduceMotion);
    },
    pointerDown(x, y) {
      const tab = TABS.find((rect) => inside(rect, x, y));
      if (tab) {
        apply(pondTogglePanel(state, tab.panel));
        return;
      }
      if (state.panel) {
        // Clicks over an open panel belong to the panel; the water behind it is out of reach.
        if (inside(PANEL, x, y)) clickPanel(x, y);
        return;
      }
      const first = !pointerHeld && !keyHeld;
      pointerHeld = true;
      if (first) press();
    },
    pointerMove() {},
    pointerUp() {
      if (!pointerHeld) return;
      pointerHeld = false;
      release();
    },
    keyDown(key) {
      if (PANEL_KEYS[key]) {
        apply(pondTogglePanel(state, PANEL_KEYS[key]));
      } else if (PRESS_KEYS.has(key) && !keyHeld && !state.panel) {
        const first = !pointerHeld;
        keyHeld = key;
        if (first) press();
      }
    },
    keyUp(key) {
      if (key !== keyHeld) return;
      keyHeld = null;
      release();
    },
    clearInput() {
      pointerHeld = false;
      keyHeld = null;
      apply(pondClearInput(state));
    },
    handleEscape() {
      return apply(pondEscape(state)).handled;
    },
    restart() {
      pointerHeld = false;
      keyHeld = null;
      apply(pondRestart(state));
    },
    getResult: () => null,
    getSnapshot: () => ({
      phase: state.phase, panel: state.panel, power: state.power, held: state.held, note: state.note,
      encounter: state.encounter, reel: state.reel, lastCatch: state.lastCatch, progress: state.progress,
    }),
    getHUD: () => pondHud(state),
    getProgress: () => `已钓 ${state.progress.catches} 条 · 图鉴 ${foundSpecies(state.progress)}/9`,
  };
}

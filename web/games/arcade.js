// Pocket breaker, the room's game `arcade`: the game object the room drives. It maps pointer and
// keys onto the engine, plays the engine's sounds as game tones and hands the room its records
// after every change, with the checkpoint whenever the expedition changes phase.
import {
  LEVELS, UPGRADES, createArcadeLevel, createArcadeState, serializeArcadeRun, restoreArcadeRun, paddleWidth,
  launchArcade, sweepCircleRect, applyArcadePowerup, chooseArcadeUpgrade, stepArcade,
} from './arcade/engine.js';
import { drawArcade, CARD_RECTS, CANVAS_FONTS, CANVAS_COLORS, paintText, roundRect } from './arcade/draw.js';

export {
  LEVELS, UPGRADES, createArcadeLevel, createArcadeState, serializeArcadeRun, restoreArcadeRun, paddleWidth,
  launchArcade, sweepCircleRect, applyArcadePowerup, chooseArcadeUpgrade, stepArcade,
};
// Canvas helpers the studio arcade draws with too.
export { CANVAS_FONTS, CANVAS_COLORS, paintText, roundRect };

const RECORD_KEYS = ['best', 'highestLevel', 'wins', 'bestCombo'];
// Phases whose arrival (or, for `upgrade`, whose departure too) is worth a checkpoint.
const CHECKPOINT_ON_ENTRY = new Set(['upgrade', 'ready', 'won', 'over']);

/** Whole numbers with thousands separators, as the room's texts show scores. */
export function groupDigits(value) {
  return String(Math.floor(value)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function cardAt(x, y) {
  return CARD_RECTS.findIndex((card) => x >= card.x && x <= card.x + card.w && y >= card.y && y <= card.y + card.h);
}

/** The breaker for the game room (see web/game-room.js for the options and operations). */
export function createArcade(options) {
  const { canvas, saved = {}, onSave = () => {}, onSound = () => {} } = options;
  const motion = !(options.reduceMotion ?? saved.reduceMotion);
  const ctx = canvas.getContext('2d');
  let state = createArcadeState(saved);
  let phase = state.phase;
  let records = Object.fromEntries(RECORD_KEYS.map((key) => [key, saved[key]]));

  const recordsNow = () => Object.fromEntries(RECORD_KEYS.map((key) => [key, state[key]]));

  // Plays what the engine queued and sends what changed.
  function settle() {
    for (const frequency of state.events) onSound(frequency);
    state.events = [];
    const patch = {};
    for (const key of RECORD_KEYS) {
      if (records[key] !== state[key]) patch[key] = state[key];
    }
    if (state.phase !== phase) {
      if (CHECKPOINT_ON_ENTRY.has(state.phase) || phase === 'upgrade') patch.run = serializeArcadeRun(state);
      phase = state.phase;
    }
    if (Object.keys(patch).length === 0) return;
    records = recordsNow();
    onSave(patch);
  }

  function choose(index) {
    chooseArcadeUpgrade(state, index);
  }

  return {
    update(dt) {
      stepArcade(state, dt);
      settle();
    },

    draw() {
      drawArcade(ctx, state, motion);
    },

    pointerMove(x, y) {
      state.target = x;
      if (state.phase === 'upgrade') {
        const card = cardAt(x, y);
        if (card >= 0) state.selectedUpgrade = card;
      }
      settle();
    },

    pointerDown(x, y) {
      state.target = x;
      if (state.phase === 'upgrade') {
        const card = cardAt(x, y);
        if (card >= 0) choose(card);
      } else {
        launchArcade(state);
      }
      settle();
    },

    keyDown(key) {
      const k = key.length === 1 ? key.toLowerCase() : key;
      if (state.phase === 'upgrade') {
        if (k === '1' || k === '2' || k === '3') choose(Number(k) - 1);
        else if (k === 'a' || k === 'ArrowLeft') state.selectedUpgrade = (state.selectedUpgrade + 2) % 3;
        else if (k === 'd' || k === 'ArrowRight') state.selectedUpgrade = (state.selectedUpgrade + 1) % 3;
        else if (k === ' ' || k === 'Enter') choose(state.selectedUpgrade);
      } else if (k === 'a' || k === 'ArrowLeft') {
        state.keys.left = true;
      } else if (k === 'd' || k === 'ArrowRight') {
        state.keys.right = true;
      } else if (k === ' ' || k === 'Enter') {
        launchArcade(state);
      }
      settle();
    },

    keyUp(key) {
      const k = key.length === 1 ? key.toLowerCase() : key;
      if (k === 'a' || k === 'ArrowLeft') state.keys.left = false;
      if (k === 'd' || k === 'ArrowRight') state.keys.right = false;
    },

    clearInput() {
      state.keys = { left: false, right: false };
      state.target = state.paddle;
      state.paddleVx = 0;
    },

    checkpoint() {
      records = recordsNow();
      onSave({ ...records, run: serializeArcadeRun(state) });
    },

    restart() {
      state = createArcadeState(recordsNow());
      phase = state.phase;
      records = recordsNow();
      onSave({ ...records, run: null });
    },

    getHUD() {
      const combo = state.combo >= 4 ? ` · ${state.combo} 连击` : '';
      return `关卡 ${state.level + 1}/5 · ${groupDigits(state.score)} 分 · ${state.lives} 条生命${combo}`;
    },

    getResult() {
      if (state.phase === 'won') {
        return {
          title: '五关通关，Encore！',
          description: `获得 ${groupDigits(state.score)} 分，最高 ${state.maxCombo} 连击。再来一轮，尝试不同的补给路线。`,
        };
      }
      if (state.phase === 'over') {
        return {
          title: '下一次，再多一关。',
          description: `抵达第 ${state.level + 1} 关，获得 ${groupDigits(state.score)} 分。试试用球拍边缘打开侧面的通道。`,
        };
      }
      return null;
    },

    getProgress() {
      return `最高 ${groupDigits(state.best)} 分 · 最远 ${state.highestLevel}/5 关`;
    },
  };
}

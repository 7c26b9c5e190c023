// The Dirova Zadezurore as the room's game `greenhouse`: two modes made at launch, the perennial
// garden and the six-season challenge, each with its own save, one of them in front. Every save of
// either mode goes through one commit, so the stored object always says which mode was in front.
import { createPerennialGarden } from './perennial-garden.js';
import { createSeasonScreen } from './greenhouse/season.js';
import { GAME_WIDTH, GAME_HEIGHT } from './crisp-canvas.js';

// The keys this game owns in its stored object; the room's own `sessions` and `seconds` are left
// to the room, so a commit never writes back a count the room has moved on from.
const OWN_KEYS = Object.freeze(['gardenMode', 'garden', 'run', 'profile', 'lastChallenge', 'lastMaster', 'lastSeed']);

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The mode shown at launch: the stored one, else the season screen when a run waits. */
export function initialGardenMode(saved) {
  if (saved.gardenMode === 'garden' || saved.gardenMode === 'season') return saved.gardenMode;
  return isRecord(saved.run) ? 'season' : 'garden';
}

/** The room's factory for the greenhouse. */
export function createGreenhouse(options = {}) {
  const saved = isRecord(options.saved) ? options.saved : {};
  const stored = {};
  for (const key of OWN_KEYS) if (key in saved) stored[key] = saved[key];
  let front = initialGardenMode(saved);
  let ready = false;

  function commit(patch) {
    Object.assign(stored, patch, { gardenMode: front });
    // During start-up both modes save once; the room gets one commit when both stand.
    if (ready && typeof options.onSave === 'function') options.onSave({ ...stored });
  }

  const season = createSeasonScreen({ ...options, saved, onSave: commit });
  const garden = createPerennialGarden({ ...options, saved: saved.garden, onSave: commit });
  const modes = { season, garden };
  ready = true;
  commit({});

  const current = () => modes[front];
  const forward = (name) => (...args) => {
    const mode = current();
    return typeof mode[name] === 'function' ? mode[name](...args) : undefined;
  };

  return {
    draw: forward('draw'),
    update: forward('update'),
    pointerDown: forward('pointerDown'),
    pointerMove: forward('pointerMove'),
    pointerUp: forward('pointerUp'),
    keyDown: forward('keyDown'),
    keyUp: forward('keyUp'),
    clearInput: forward('clearInput'),
    checkpoint: forward('checkpoint'),
    restart: forward('restart'),
    getHUD: forward('getHUD'),
    getResult: () => (front === 'season' ? season.getResult() : null),
    getSnapshot: () => ({ gardenMode: front, ...current().getSnapshot() }),
    getMetrics: forward('getMetrics'),
    getLayout: forward('getLayout'),
    getProgress: forward('getProgress'),
    handleEscape: () => (front === 'season' ? season.handleEscape() : false),
    getLesson: () => season.getLesson(),
    setActive: forward('setActive'),
    getGardenMode: () => front,
    switchGardenMode() {
      const leaving = current();
      leaving.setActive(false);
      leaving.checkpoint();
      front = front === 'garden' ? 'season' : 'garden';
      current().clearInput();
      current().setActive(true);
      commit({});
      current().draw();
    },
    startLearning() {
      garden.setActive(false);
      front = 'season';
      season.clearInput();
      season.startLesson();
    },
    destroy() {
      garden.destroy();
      season.setActive(false);
      if (options.canvas) {
        options.canvas.width = GAME_WIDTH;
        options.canvas.height = GAME_HEIGHT;
      }
    },
  };
}

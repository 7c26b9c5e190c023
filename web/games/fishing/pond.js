// The pond as a game: phases from charging a cast to landing (or losing) a fish, the three
// panels, the shop and the spots, as plain state in and plain state out. Every step returns
// { state, sounds, save }: the sound events to play and whether the progress changed and should
// be saved. The random source is a seeded generator whose state lives in the game state.
import {
  FISHING_LOCATIONS, FISHING_RODS, FISHING_ROD_COSTS, fishById, locationById, fishingProgress, recordFishingCatch,
  upgradeFishingRod, castQuality, chooseFishingEncounter, createFishingReel, stepFishingReel, spotUnlocked,
} from './engine.js';
import { seededRandom } from './kit.js';

export const CHARGE_PERIOD = 1.15;
const NOTE_SECONDS = 3;
const MAX_UPDATE = 0.1;

const outcome = (state, sounds = [], save = false) => ({ state, sounds, save });

/** A fresh game at the saved progress: rod ready, no panel. */
export function createPondState(savedProgress, seed) {
  return {
    phase: 'ready',
    panel: null,
    progress: fishingProgress(savedProgress),
    seed: seed >>> 0,
    charge: 0,
    power: 0,
    cast: null,
    encounter: null,
    wait: 0,
    biteLeft: 0,
    biteWindow: 0,
    reel: null,
    held: false,
    lastCatch: null,
    failure: '',
    note: '',
    noteAge: 0,
    time: 0,
  };
}

function withNote(state, note) {
  return { ...state, note, noteAge: 0 };
}

function toReady(state) {
  return { ...state, phase: 'ready', charge: 0, power: 0, cast: null, encounter: null, reel: null, held: false };
}

/** Pressing (pointer, space or Enter) outside the panels and tabs. */
export function pondPress(state) {
  if (state.panel) return outcome(state);
  switch (state.phase) {
    case 'ready':
      return outcome({ ...state, phase: 'charging', charge: 0, power: 0 });
    case 'bite':
      return outcome({ ...state, phase: 'reeling', reel: createFishingReel(), held: true }, ['hook']);
    case 'reeling':
      return outcome({ ...state, held: true });
    case 'caught':
    case 'failed':
      return outcome(toReady(state));
    default:
      return outcome(state);
  }
}

/** Letting go: a charge becomes a cast, a held line is released. */
export function pondRelease(state) {
  if (state.phase === 'reeling') return outcome({ ...state, held: false });
  if (state.phase !== 'charging' || state.panel) return outcome(state);
  const quality = castQuality(state.power);
  const source = seededRandom(state.seed);
  const encounter = chooseFishingEncounter(state.progress, quality, source.random);
  const wait = 2.2 + 3.8 * source.random();
  return outcome({
    ...state,
    phase: 'waiting',
    cast: { x: 425 + 370 * state.power, y: 320 - 105 * state.power, quality, power: state.power },
    encounter: { fish: encounter.fish.id, weight: encounter.weight },
    wait,
    seed: source.seed(),
  }, ['cast']);
}

function land(state, reel) {
  const { fish: fishId, weight } = state.encounter;
  const before = state.progress.catches;
  const record = recordFishingCatch(state.progress, fishId, weight);
  const opened = FISHING_LOCATIONS.find((spot) => before < spot.unlock && record.progress.catches >= spot.unlock) || null;
  let next = {
    ...state,
    phase: 'caught',
    reel,
    held: false,
    progress: record.progress,
    lastCatch: { fish: fishId, weight: record.weight, reward: record.reward, isNew: record.isNew },
  };
  if (opened) next = withNote(next, `新钓点已开放：${opened.name}`);
  return outcome(next, ['catch'], true);
}

function fail(state, failure, reel = state.reel) {
  return outcome({ ...state, phase: 'failed', reel, held: false, failure }, ['miss']);
}

/** Advances the game by `dt` seconds (at most 0.1); an open panel freezes the fishing. */
export function pondStep(state, dt) {
  const step = Number.isFinite(dt) ? Math.min(MAX_UPDATE, Math.max(0, dt)) : 0;
  let next = { ...state, time: state.time + step };
  if (next.note) {
    next.noteAge += step;
    // Notes fade out over the second after their three seconds.
    if (next.noteAge > NOTE_SECONDS + 1) next = { ...next, note: '', noteAge: 0 };
  }
  if (next.panel) return outcome(next);
  switch (next.phase) {
    case 'charging': {
      const charge = next.charge + step;
      return outcome({ ...next, charge, power: (1 - Math.cos(Math.PI * charge / CHARGE_PERIOD)) / 2 });
    }
    case 'waiting': {
      const wait = next.wait - step;
      if (wait > 0) return outcome({ ...next, wait });
      const biteWindow = 1.65 + 0.15 * next.progress.rodLevel;
      return outcome({ ...next, phase: 'bite', wait: 0, biteWindow, biteLeft: biteWindow }, ['bite']);
    }
    case 'bite': {
      const biteLeft = next.biteLeft - step;
      if (biteLeft > 0) return outcome({ ...next, biteLeft });
      return fail({ ...next, biteLeft: 0 }, '咬钩窗口错过了，再试一竿。');
    }
    case 'reeling': {
      const fish = fishById(next.encounter.fish);
      const wasSurging = next.reel.surge;
      const reel = stepFishingReel(next.reel, step, next.held, fish.power, next.progress.rodLevel, fish.behavior);
      if (reel.status === 'caught') return land(next, reel);
      if (reel.status === 'broken') return fail(next, '拉力太高，鱼线断了。鱼冲刺时松手降温。', reel);
      if (reel.status === 'escaped') return fail(next, '鱼游走了。别让鱼线长时间完全松弛。', reel);
      return outcome({ ...next, reel }, reel.surge && !wasSurging ? ['surge'] : []);
    }
    default:
      return outcome(next);
  }
}

/** Opens a panel, or closes it when it is already open; opening one drops a charge. */
export function pondTogglePanel(state, panel) {
  if (state.panel === panel) return outcome({ ...state, panel: null });
  const next = state.phase === 'charging' ? toReady(state) : state;
  return outcome({ ...next, panel });
}

/** Walks to a spot from the spot panel. */
export function pondChooseSpot(state, spotId) {
  const spot = FISHING_LOCATIONS.find((entry) => entry.id === spotId);
  if (!spot || spot.id === state.progress.location) return outcome(state);
  if (!spotUnlocked(spot.id, state.progress.catches)) {
    return outcome(withNote(state, `再钓 ${spot.unlock - state.progress.catches} 条鱼即可解锁。`));
  }
  const next = toReady({ ...state, panel: null, progress: { ...state.progress, location: spot.id } });
  return outcome(withNote(next, `来到${spot.name}，试试这里的鱼。`), [], true);
}

/** The shop's button. */
export function pondBuyRod(state) {
  const bought = upgradeFishingRod(state.progress);
  if (bought.reason === 'max') return outcome(withNote(state, '已经是最棒的鱼竿了。'));
  if (bought.reason === 'coins') return outcome(withNote(state, '金币还不够，多钓几条再来吧。'));
  return outcome(withNote({ ...state, progress: bought.progress }, '新鱼竿已装备！收线更快，控线更从容。'), ['upgrade'], true);
}

/** Esc inside the game: closes a panel or leaves a finished cast; false when there was nothing to do. */
export function pondEscape(state) {
  if (state.panel) return { ...outcome({ ...state, panel: null }), handled: true };
  if (state.phase === 'caught' || state.phase === 'failed') return { ...outcome(toReady(state)), handled: true };
  return { ...outcome(state), handled: false };
}

/** The room's restart: panels closed, rod ready; progress untouched. */
export function pondRestart(state) {
  return outcome(toReady({ ...state, panel: null }));
}

/** Forgets held input: the line is released and a charge dropped. */
export function pondClearInput(state) {
  if (state.phase === 'charging') return outcome(toReady(state));
  return outcome(state.held ? { ...state, held: false } : state);
}

/** Coins still missing for the next rod (0 when affordable or at the top). */
export function coinsShort(progress) {
  const cost = FISHING_ROD_COSTS[progress.rodLevel];
  return cost === undefined ? 0 : Math.max(0, cost - progress.coins);
}

export function foundSpecies(progress) {
  return Object.keys(progress.collection).length;
}

export function pondHud(state) {
  const { progress } = state;
  return `${locationById(progress.location).name} · ${progress.catches} 条收获 · ${progress.coins} 金币 · 图鉴 ${foundSpecies(progress)}/9`;
}

export const rodName = (level) => FISHING_RODS[level];

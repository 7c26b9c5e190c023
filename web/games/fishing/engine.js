// The little pond's rules: the spots, the fish and the rods, the saved progress, the encounter a
// cast brings, and the reel. The reel is a small deterministic simulation in seconds: a fish
// surges on a fixed rhythm of its behaviour (never on frame chance) and every step runs in
// sub-steps of at most 1/60 s, so its thresholds behave the same at any frame rate.

export const FISHING_LOCATIONS = Object.freeze([
  Object.freeze({ id: 'pond', name: '苔石池塘', subtitle: '树影下的第一竿', unlock: 0, color: '#bbd99c', water: '#4e948b' }),
  Object.freeze({ id: 'creek', name: '萤火溪流', subtitle: '快流里藏着惊喜', unlock: 4, color: '#bed7ed', water: '#417e91' }),
  Object.freeze({ id: 'moon', name: '月光深湾', subtitle: '留一点耐心给大鱼', unlock: 10, color: '#c9bee6', water: '#455878' }),
]);

const fish = (id, name, spot, rarity, behavior, color, min, max, value, power, weight) => Object.freeze({
  id, name, spot, rarity, behavior, color, min, max, value, power, weight,
});

/** Three fish per spot, the common one first; `weight` is how often each bites. */
export const FISHING_SPECIES = Object.freeze([
  fish('minnow', '薄荷小鲦', 'pond', '常见', 'steady', '#b9d698', 0.15, 0.55, 14, 0.7, 58),
  fish('carp', '落日锦鲤', 'pond', '稀有', 'steady', '#eeaf78', 0.8, 2.4, 30, 0.95, 31),
  fish('gold', '金叶鲈鱼', 'pond', '珍奇', 'dart', '#edcf6f', 1.2, 3.4, 58, 1.15, 11),
  fish('trout', '星点鳟鱼', 'creek', '常见', 'dart', '#9dc7d7', 0.4, 1.2, 24, 0.95, 54),
  fish('salmon', '珊瑚鲑鱼', 'creek', '稀有', 'heavy', '#e8a395', 1, 3.6, 43, 1.1, 33),
  fish('koi', '琉璃蝶鲤', 'creek', '珍奇', 'dart', '#c4b5e1', 0.8, 2.7, 78, 1.2, 13),
  fish('perch', '月纹海鲈', 'moon', '常见', 'heavy', '#acbed7', 1.1, 3.8, 36, 1.1, 52),
  fish('ray', '云朵鳐鱼', 'moon', '稀有', 'heavy', '#d3bdde', 2, 5.6, 64, 1.2, 33),
  fish('star', '极光龙鱼', 'moon', '传说', 'dart', '#ead79a', 3, 8, 120, 1.3, 15),
]);

export const FISHING_RODS = Object.freeze(['竹叶竿', '轻盈碳素竿', '溪流专家竿', '月光大师竿']);
/** The price of the next rod, by the current rod level. */
export const FISHING_ROD_COSTS = Object.freeze([90, 220, 440]);
export const MAX_ROD_LEVEL = FISHING_RODS.length - 1;

const MAX_COINS = 1e9;
const MAX_CATCHES = 1e7;
const MAX_BEST_WEIGHT = 8;

const SPECIES = new Map(FISHING_SPECIES.map((entry) => [entry.id, entry]));
const LOCATIONS = new Map(FISHING_LOCATIONS.map((entry) => [entry.id, entry]));

export const fishById = (id) => SPECIES.get(id) || null;
export const locationById = (id) => LOCATIONS.get(id) || LOCATIONS.get('pond');
export const speciesAt = (spot) => FISHING_SPECIES.filter((entry) => entry.spot === spot);

const clamp = (value, min, max) => Math.min(max, Math.max(min, value));
const finite = (value) => typeof value === 'number' && Number.isFinite(value);
const round2 = (value) => Math.round(value * 100) / 100;
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function wholeIn(value, min, max) {
  return finite(value) ? clamp(Math.floor(value), min, max) : min;
}

/** Whether the spot is open at this many catches. */
export function spotUnlocked(spot, catches) {
  const location = LOCATIONS.get(spot);
  return Boolean(location) && catches >= location.unlock;
}

/** Any saved value as a progress record, every field within its range. */
export function fishingProgress(raw) {
  const record = isRecord(raw) ? raw : {};
  const catches = wholeIn(record.catches, 0, MAX_CATCHES);
  const collection = {};
  const stored = isRecord(record.collection) ? record.collection : {};
  for (const entry of FISHING_SPECIES) {
    const saved = stored[entry.id];
    if (!isRecord(saved)) continue;
    const count = wholeIn(saved.count, 0, MAX_CATCHES);
    if (count < 1) continue;
    const best = finite(saved.bestWeight) ? round2(clamp(saved.bestWeight, entry.min, entry.max)) : entry.min;
    collection[entry.id] = { count, bestWeight: best };
  }
  return {
    coins: wholeIn(record.coins, 0, MAX_COINS),
    catches,
    collection,
    rodLevel: wholeIn(record.rodLevel, 0, MAX_ROD_LEVEL),
    location: typeof record.location === 'string' && spotUnlocked(record.location, catches) ? record.location : 'pond',
    bestWeight: finite(record.bestWeight) ? round2(clamp(record.bestWeight, 0, MAX_BEST_WEIGHT)) : 0,
  };
}

/**
 * Records a landed fish. Returns { progress, reward, weight, isNew }: the weight clamped to the
 * fish's range and rounded to 0.01 kg, the coins earned (value, 5 per kg, 15 more for a fish new
 * to the catalogue).
 */
export function recordFishingCatch(progress, fishId, weight) {
  const entry = fishById(fishId);
  if (!entry) throw new Error('Unknown fish');
  const current = fishingProgress(progress);
  const kg = round2(clamp(finite(weight) ? weight : entry.min, entry.min, entry.max));
  const before = current.collection[fishId];
  const isNew = !before;
  const reward = entry.value + Math.round(5 * kg) + (isNew ? 15 : 0);
  return {
    progress: {
      ...current,
      coins: Math.min(MAX_COINS, current.coins + reward),
      catches: Math.min(MAX_CATCHES, current.catches + 1),
      collection: {
        ...current.collection,
        [fishId]: { count: Math.min(MAX_CATCHES, (before ? before.count : 0) + 1), bestWeight: Math.max(before ? before.bestWeight : 0, kg) },
      },
      bestWeight: Math.min(MAX_BEST_WEIGHT, Math.max(current.bestWeight, kg)),
    },
    reward,
    weight: kg,
    isNew,
  };
}

/** Buys the next rod. Returns { progress, purchased, reason } with reason 'max' or 'coins' when not bought. */
export function upgradeFishingRod(progress) {
  const current = fishingProgress(progress);
  if (current.rodLevel >= MAX_ROD_LEVEL) return { progress: current, purchased: false, reason: 'max' };
  const cost = FISHING_ROD_COSTS[current.rodLevel];
  if (current.coins < cost) return { progress: current, purchased: false, reason: 'coins' };
  return { progress: { ...current, coins: current.coins - cost, rodLevel: current.rodLevel + 1 }, purchased: true, reason: null };
}

/** How good a cast is at this power: 1 at 0.76, falling off linearly either side. */
export function castQuality(power) {
  return clamp(1 - Math.abs((finite(power) ? power : 0) - 0.76) / 0.76, 0, 1);
}

/**
 * The fish a cast brings at the current spot: the common fish keeps its encounter weight, the
 * two rarer ones are favoured by a good cast (× 1 + 0.7 × quality). Returns { fish, weight }.
 */
export function chooseFishingEncounter(progress, quality, random) {
  const spot = isRecord(progress) && LOCATIONS.has(progress.location) ? progress.location : 'pond';
  const candidates = speciesAt(spot);
  const q = clamp(finite(quality) ? quality : 0, 0, 1);
  const weights = candidates.map((entry, i) => (i === 0 ? entry.weight : entry.weight * (1 + 0.7 * q)));
  const total = weights.reduce((sum, w) => sum + w, 0);
  const draw = (value) => (finite(value) ? clamp(value, 0, 1 - Number.EPSILON) : 0);
  let left = draw(random()) * total;
  let chosen = candidates[candidates.length - 1];
  for (let i = 0; i < candidates.length; i += 1) {
    if (left < weights[i]) {
      chosen = candidates[i];
      break;
    }
    left -= weights[i];
  }
  return { fish: chosen, weight: round2(chosen.min + (chosen.max - chosen.min) * draw(random())) };
}

// Reel ----------------------------------------------------------------------------------------

const SUB_STEP = 1 / 60;
const MAX_STEP = 0.25;
// (period, surge from, surge to) of each behaviour's rhythm, in seconds of the fight.
const RHYTHMS = Object.freeze({ dart: [3.6, 2.45, 3.25], heavy: [6.4, 3.55, 5.85], steady: [4.8, 3.05, 4.35] });
export const REEL_TENSION_MAX = 1.12;

export function createFishingReel() {
  return { elapsed: 0, progress: 0.08, tension: 0.28, danger: 0, slack: 0, status: 'active', surge: false };
}

/**
 * Advances a fight by `dt` seconds (0 … 0.25) with the line held or released. Returns the new
 * reel; a finished reel (caught, broken, escaped) is returned unchanged.
 */
export function stepFishingReel(state, dt, holding, fishPower, rodLevel, behavior) {
  if (state.status !== 'active') return state;
  const total = finite(dt) ? clamp(dt, 0, MAX_STEP) : 0;
  if (total === 0) return state;
  const rod = finite(rodLevel) ? clamp(rodLevel, 0, MAX_ROD_LEVEL) : 0;
  const power = finite(fishPower) ? clamp(fishPower, 0.7, 1.3) : 0.7;
  const [period, from, to] = RHYTHMS[behavior] || RHYTHMS.steady;
  const steps = Math.max(1, Math.ceil(total / SUB_STEP - 1e-9));
  const h = total / steps;
  const breakAt = 0.48 + 0.09 * rod;
  let { elapsed, progress, tension, danger, slack, surge } = state;
  let status = 'active';
  for (let i = 0; i < steps && status === 'active'; i += 1) {
    const cycle = (elapsed + 0.8 * power) % period;
    surge = cycle > from && cycle < to;
    if (holding) {
      const strain = (surge ? (behavior === 'dart' ? 0.43 : 0.37) : 0.19) * power / (1 + 0.14 * rod);
      tension += strain * h;
      progress += ((0.105 + 0.012 * rod) / Math.sqrt(power)) * (surge ? 0.52 : 1) * h;
    } else {
      tension -= (surge ? (behavior === 'heavy' ? 0.22 : 0.26) : 0.43) * h;
      progress -= 0.018 * power * h;
    }
    tension = clamp(tension, 0, REEL_TENSION_MAX);
    progress = clamp(progress, 0, 1);
    danger = tension >= 0.96 ? danger + h : Math.max(0, danger - 1.8 * h);
    slack = tension <= 0.045 ? slack + h : Math.max(0, slack - 2 * h);
    elapsed += h;
    if (danger > breakAt) status = 'broken';
    else if (slack > 3.8) status = 'escaped';
    else if (progress >= 1) status = 'caught';
    else if (elapsed > 65) status = 'escaped';
  }
  return { elapsed, progress, tension, danger, slack, status, surge };
}

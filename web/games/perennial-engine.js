// The perennial garden: a 5 × 5 garden that never ends and never wilts, and the soundscape its
// layout plays. Pure: the operations that the screen calls change the garden they are given in
// place (the screen owns the only copy and saves a deep copy after each change); nothing here
// touches the document, timers, storage, audio or the bridge.

const SIDE = 5;
const CELLS = SIDE * SIDE;
const POND = 20;
const MAX_DAY = 1_000_000;
const MAX_COUNT = 999_999;
const MAX_STOCK = 9999;
const MAX_VARIANT_COUNT = 99_999;
const MAX_FAVORITES = 6;
const MAX_FAVORITE_NAME = 32;
const MAX_AWAY_HOURS = 24;
const HOUR_MS = 3_600_000;
const RENDER_BLOCK = 1024;

export const GARDEN_SOUND_SECONDS = 12;
export const GARDEN_SOUND_RATE = 22050;
export const GARDEN_WAV_NAME = 'Kibbo-Garden.wav';
const DEFAULT_FAVORITE_NAME = '庭院音景';

export const GARDEN_PLANTS = deepFreeze([
  { id: 'tomato', name: '番茄', color: '#c77c62', need: 3, note: 60 },
  { id: 'bean', name: '豆藤', color: '#88a079', need: 4, note: 64 },
  { id: 'pumpkin', name: '南瓜', color: '#cca05e', need: 5, note: 67 },
]);

export const GARDEN_FACILITIES = deepFreeze([
  { id: 'channel', name: '水渠', color: '#83afa7' },
  { id: 'trellis', name: '棚架', color: '#b09672' },
  { id: 'compost', name: '堆肥', color: '#a29277' },
]);

export const GARDEN_VARIANTS = deepFreeze([
  { id: 'amber', crop: 'tomato', name: '琥珀番茄', hint: '成熟番茄，紧邻豆藤与通水水渠', color: '#d6b659' },
  { id: 'rose', crop: 'tomato', name: '玫瑰番茄', hint: '晴日收获，紧邻堆肥', color: '#bd7d93' },
  { id: 'jade', crop: 'bean', name: '翡翠豆藤', hint: '成熟豆藤，紧邻番茄与棚架', color: '#64a99a' },
  { id: 'silver', crop: 'bean', name: '银叶豆藤', hint: '雨日收获，紧邻通水水渠', color: '#9fbbc0' },
  { id: 'moon', crop: 'pumpkin', name: '月白南瓜', hint: '成熟南瓜，紧邻豆藤与堆肥', color: '#c9c8ab' },
  { id: 'sun', crop: 'pumpkin', name: '日轮南瓜', hint: '晴日收获，同时紧邻棚架与通水水渠', color: '#d2aa50' },
]);

export const GARDEN_WEATHER = deepFreeze([
  { id: 'sunny', name: '晴天' },
  { id: 'rain', name: '雨天' },
  { id: 'cloudy', name: '阴天' },
]);

export const GARDEN_DECORS = deepFreeze([
  { id: 'sage', name: '鼠尾草', price: 0 },
  { id: 'bloom', name: '花影', price: 30 },
  { id: 'moon', name: '月光', price: 60 },
]);

// Row offsets of the note in semitones, top row lowest: the board reads like a staff turned up.
const ROW_SEMITONES = [-12, -5, 0, 7, 12];
// How many times each plant's voice swells within the 12-second loop.
const SWELLS = { tomato: 3, bean: 4, pumpkin: 6 };

const PLANT = Object.fromEntries(GARDEN_PLANTS.map((plant, index) => [plant.id, { ...plant, index }]));
const FACILITY_IDS = new Set(GARDEN_FACILITIES.map((facility) => facility.id));
const VARIANT = Object.fromEntries(GARDEN_VARIANTS.map((variant) => [variant.id, variant]));
const WEATHER_IDS = GARDEN_WEATHER.map((weather) => weather.id);

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const key of Object.keys(value)) deepFreeze(value[key]);
    Object.freeze(value);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// Grid helpers, shared with the six-season engine.

/** Indices orthogonally next to a cell of a 5 × 5 board, in up, down, left, right order. */
export function gridNeighbours(index) {
  const row = Math.floor(index / SIDE);
  const col = index % SIDE;
  const around = [];
  if (row > 0) around.push(index - SIDE);
  if (row < SIDE - 1) around.push(index + SIDE);
  if (col > 0) around.push(index - 1);
  if (col < SIDE - 1) around.push(index + 1);
  return around;
}

/**
 * The source cell and every channel joined to it through orthogonally adjacent channels, in
 * ascending order. A channel cut off from the source carries no water.
 */
export function waterFrom(source, isChannel) {
  const joined = new Set([source]);
  const queue = [source];
  while (queue.length) {
    for (const next of gridNeighbours(queue.shift())) {
      if (!joined.has(next) && isChannel(next)) {
        joined.add(next);
        queue.push(next);
      }
    }
  }
  return [...joined].sort((a, b) => a - b);
}

// ---------------------------------------------------------------------------------------------
// Values in, repaired values out

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function safeCount(value, cap, fallback = 0) {
  return Number.isSafeInteger(value) && value >= 0 ? Math.min(value, cap) : fallback;
}

function clampVolume(value) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.5;
}

function cutText(text, limit) {
  return Array.from(text).slice(0, limit).join('');
}

function visitor(number) {
  const step = Math.floor(number / 3) % 3;
  return { number, crop: GARDEN_PLANTS[number % 3].id, need: 3 + step, reward: 12 + 4 * step };
}

function visitorsFor(delivered) {
  return [0, 1, 2].map((offset) => visitor(delivered + offset));
}

function emptyBoard() {
  const board = new Array(CELLS).fill(null);
  board[POND] = { kind: 'pond' };
  return board;
}

function restoreCell(cell) {
  if (!isRecord(cell)) return null;
  const plant = PLANT[cell.kind];
  if (plant) {
    const growth = typeof cell.growth === 'number' && !Number.isNaN(cell.growth)
      ? Math.min(plant.need, Math.max(0, Math.floor(cell.growth))) : 0;
    const variant = VARIANT[cell.variant] && VARIANT[cell.variant].crop === plant.id ? cell.variant : null;
    return { kind: plant.id, growth, variant };
  }
  if (typeof cell.kind === 'string' && FACILITY_IDS.has(cell.kind)) return { kind: cell.kind };
  return null;
}

function restoreBoard(raw) {
  const board = emptyBoard();
  for (let i = 0; i < CELLS; i += 1) {
    if (i !== POND) board[i] = restoreCell(raw[i]);
  }
  return board;
}

function restoreVolumes(raw) {
  const list = Array.isArray(raw) ? raw : [];
  return GARDEN_PLANTS.map((_, index) => clampVolume(list[index]));
}

function isBoard(value) {
  return Array.isArray(value) && value.length === CELLS;
}

function copyBoard(board) {
  return board.map((cell) => (cell ? { ...cell } : null));
}

/** A new garden: an empty board around the pond, day 1, sunny. */
export function createGarden(now) {
  return {
    version: 1,
    board: emptyBoard(),
    day: 1,
    weather: WEATHER_IDS[0],
    lastGrowth: now,
    coins: 0,
    harvests: 0,
    stock: { tomato: 0, bean: 0, pumpkin: 0 },
    collection: {},
    visitors: visitorsFor(0),
    delivered: 0,
    decor: 'sage',
    unlocked: ['sage'],
    volumes: [0.5, 0.5, 0.5],
    favorites: [],
  };
}

function restoreGardenUnsafe(raw, now) {
  if (!isRecord(raw) || raw.version !== 1 || !isBoard(raw.board)) return createGarden(now);
  const garden = createGarden(now);
  garden.board = restoreBoard(raw.board);
  garden.day = Math.max(1, safeCount(raw.day, MAX_DAY, 1));
  garden.coins = safeCount(raw.coins, MAX_COUNT);
  garden.harvests = safeCount(raw.harvests, MAX_COUNT);
  garden.delivered = safeCount(raw.delivered, MAX_COUNT);
  const stock = isRecord(raw.stock) ? raw.stock : {};
  for (const plant of GARDEN_PLANTS) {
    const value = stock[plant.id];
    garden.stock[plant.id] = Number.isInteger(value) ? Math.min(MAX_STOCK, Math.max(0, value)) : 0;
  }
  const collection = isRecord(raw.collection) ? raw.collection : {};
  for (const variant of GARDEN_VARIANTS) {
    const count = collection[variant.id];
    if (Number.isInteger(count) && count > 0) garden.collection[variant.id] = Math.min(MAX_VARIANT_COUNT, count);
  }
  const last = raw.lastGrowth;
  garden.lastGrowth = typeof last === 'number' && !Number.isNaN(last) ? Math.min(now, Math.max(0, last)) : now;
  garden.weather = WEATHER_IDS.includes(raw.weather) ? raw.weather : 'sunny';
  garden.visitors = visitorsFor(garden.delivered);
  const stored = Array.isArray(raw.unlocked) ? raw.unlocked : [];
  garden.unlocked = ['sage', ...['bloom', 'moon'].filter((id) => stored.includes(id))];
  garden.decor = garden.unlocked.includes(raw.decor) ? raw.decor : 'sage';
  garden.volumes = restoreVolumes(raw.volumes);
  const favorites = Array.isArray(raw.favorites) ? raw.favorites : [];
  garden.favorites = favorites
    .filter((favorite) => isRecord(favorite) && isBoard(favorite.board))
    .slice(-MAX_FAVORITES)
    .map((favorite) => ({
      name: typeof favorite.name === 'string' && favorite.name
        ? cutText(favorite.name, MAX_FAVORITE_NAME) : DEFAULT_FAVORITE_NAME,
      board: restoreBoard(favorite.board),
      volumes: restoreVolumes(favorite.volumes),
    }));
  return garden;
}

/**
 * The stored garden repaired field by field; anything that is not a version-1 record with a
 * 25-cell board gives a fresh garden. Never throws.
 */
export function restoreGarden(raw, now) {
  try {
    return restoreGardenUnsafe(raw, now);
  } catch {
    // A hostile getter or proxy in stored data is simply not a garden.
    return createGarden(now);
  }
}

// ---------------------------------------------------------------------------------------------
// Growth

function plantAt(garden, index) {
  const cell = garden.board[index];
  return cell && PLANT[cell.kind] ? cell : null;
}

/** The pond and every channel joined to it, ascending. */
export function gardenWater(garden) {
  const board = garden.board;
  return waterFrom(POND, (index) => Boolean(board[index]) && board[index].kind === 'channel');
}

function neighbourKinds(garden, index) {
  return new Set(gridNeighbours(index).map((next) => garden.board[next] && garden.board[next].kind));
}

function isWet(garden, index, water = gardenWater(garden)) {
  return gridNeighbours(index).some((next) => water.includes(next));
}

/** What the plant at a cell gains in one day with today's weather; 0 for anything else. */
export function gardenGrowth(garden, index, water = gardenWater(garden)) {
  const plant = plantAt(garden, index);
  if (!plant) return 0;
  const around = neighbourKinds(garden, index);
  let gain = 1;
  if (isWet(garden, index, water)) gain += 1;
  if (around.has('compost')) gain += 1;
  if (plant.kind === 'bean' && around.has('trellis')) gain += 1;
  if (garden.weather === 'rain' || (garden.weather === 'sunny' && plant.kind === 'tomato')) gain += 1;
  return gain;
}

/** True once the plant at the cell has all the growth it needs. */
export function gardenMature(garden, index) {
  const plant = plantAt(garden, index);
  return Boolean(plant) && plant.growth >= PLANT[plant.kind].need;
}

// Every gain is worked out against the board as it stands before anything grows, so the order of
// the cells never matters.
function growAll(garden, times) {
  const water = gardenWater(garden);
  const gains = garden.board.map((_, index) => gardenGrowth(garden, index, water) * times);
  garden.board.forEach((cell, index) => {
    if (gains[index] > 0) cell.growth = Math.min(PLANT[cell.kind].need, cell.growth + gains[index]);
  });
}

function weatherOfDay(day) {
  return WEATHER_IDS[(day - 1) % WEATHER_IDS.length];
}

/** Grows every plant once with today's weather, then starts the next day. */
export function advanceGarden(garden, now) {
  growAll(garden, 1);
  garden.day = Math.min(MAX_DAY, garden.day + 1);
  garden.weather = weatherOfDay(garden.day);
  garden.lastGrowth = now;
}

/**
 * Growth for the time the page was closed: whole hours since the last growth, at most 24, each
 * worth a day's gain; day and weather stay. Returns the hours grown.
 */
export function offlineGarden(garden, now) {
  const hours = Math.min(MAX_AWAY_HOURS, Math.max(0, Math.floor((now - garden.lastGrowth) / HOUR_MS)));
  if (hours > 0) {
    growAll(garden, hours);
    garden.lastGrowth = now;
  }
  return hours;
}

// ---------------------------------------------------------------------------------------------
// Planting, variants, harvest, visitors, decor

/** Plants a plant or facility on an empty cell; a variant only once found and of that crop. */
export function plantGarden(garden, index, kind, variant = null) {
  if (!Number.isInteger(index) || index < 0 || index >= CELLS || garden.board[index]) return false;
  if (PLANT[kind]) {
    if (variant !== null && variant !== undefined) {
      if (!VARIANT[variant] || VARIANT[variant].crop !== kind || !(garden.collection[variant] > 0)) return false;
    }
    garden.board[index] = { kind, growth: 0, variant: variant || null };
    return true;
  }
  if (FACILITY_IDS.has(kind)) {
    garden.board[index] = { kind };
    return true;
  }
  return false;
}

/** Clears a cell other than the pond; true when something was there. */
export function clearGardenCell(garden, index) {
  if (index === POND || !garden.board[index]) return false;
  garden.board[index] = null;
  return true;
}

/** The variant a mature plant would give if harvested now, or null. */
export function discoverGarden(garden, index) {
  if (!gardenMature(garden, index)) return null;
  const plant = garden.board[index];
  if (plant.variant) return plant.variant;
  const around = neighbourKinds(garden, index);
  const wet = isWet(garden, index);
  const sunny = garden.weather === 'sunny';
  if (plant.kind === 'tomato') {
    if (around.has('bean') && wet) return 'amber';
    if (sunny && around.has('compost')) return 'rose';
  } else if (plant.kind === 'bean') {
    if (around.has('tomato') && around.has('trellis')) return 'jade';
    if (garden.weather === 'rain' && wet) return 'silver';
  } else if (plant.kind === 'pumpkin') {
    if (around.has('bean') && around.has('compost')) return 'moon';
    if (sunny && around.has('trellis') && wet) return 'sun';
  }
  return null;
}

/**
 * Harvests a mature plant, which stays planted at growth 0 and from then on carries the variant it
 * gave. Returns { crop, variant, isNew }, or null when there is nothing to harvest.
 */
export function harvestGarden(garden, index) {
  if (!gardenMature(garden, index)) return null;
  const plant = garden.board[index];
  const variant = discoverGarden(garden, index);
  const isNew = Boolean(variant) && !(garden.collection[variant] > 0);
  if (variant) garden.collection[variant] = Math.min(MAX_VARIANT_COUNT, (garden.collection[variant] || 0) + 1);
  garden.stock[plant.kind] = Math.min(MAX_STOCK, garden.stock[plant.kind] + (variant ? 3 : 2));
  garden.coins = Math.min(MAX_COUNT, garden.coins + (variant ? 3 : 1));
  garden.harvests = Math.min(MAX_COUNT, garden.harvests + 1);
  plant.growth = 0;
  plant.variant = variant;
  return { crop: plant.kind, variant, isNew };
}

/** Fulfils the wish of the visitor in slot 0 … 2 from stock; true when delivered. */
export function deliverGarden(garden, slot) {
  const wish = garden.visitors[slot];
  if (!wish || garden.stock[wish.crop] < wish.need) return false;
  garden.stock[wish.crop] -= wish.need;
  garden.coins = Math.min(MAX_COUNT, garden.coins + wish.reward);
  garden.delivered = Math.min(MAX_COUNT, garden.delivered + 1);
  garden.visitors = visitorsFor(garden.delivered);
  return true;
}

/** Applies a decor, buying it the first time; true when applied. */
export function buyGardenDecor(garden, id) {
  const decor = GARDEN_DECORS.find((entry) => entry.id === id);
  if (!decor) return false;
  if (!garden.unlocked.includes(id)) {
    if (garden.coins < decor.price) return false;
    garden.coins -= decor.price;
    garden.unlocked.push(id);
  }
  garden.decor = id;
  return true;
}

/** Number of different variants found so far. */
export function gardenFound(garden) {
  return GARDEN_VARIANTS.filter((variant) => garden.collection[variant.id] > 0).length;
}

// ---------------------------------------------------------------------------------------------
// Soundscape

// One swell of the envelope, sin(πx)^4 over the swell's frames; a handful of lengths ever occur.
const envelopeTables = new Map();
function envelopeTable(length) {
  let table = envelopeTables.get(length);
  if (!table) {
    table = new Float64Array(length);
    for (let i = 0; i < length; i += 1) table[i] = Math.sin((Math.PI * i) / length) ** 4;
    if (envelopeTables.size > 8) envelopeTables.clear();
    envelopeTables.set(length, table);
  }
  return table;
}

/** The voices a board plays: one per plant, in cell order. */
export function gardenVoices(layout) {
  const board = isBoard(layout.board) ? layout.board : [];
  const volumes = restoreVolumes(layout.volumes);
  const plants = [];
  board.forEach((cell, index) => {
    if (isRecord(cell) && PLANT[cell.kind]) plants.push({ cell, index });
  });
  const counts = { tomato: 0, bean: 0, pumpkin: 0 };
  for (const { cell } of plants) counts[cell.kind] += 1;
  return plants.map(({ cell, index }) => {
    const plant = PLANT[cell.kind];
    const row = Math.floor(index / SIDE);
    const col = index % SIDE;
    const note = plant.note + ROW_SEMITONES[row] + (cell.variant ? 12 : 0);
    const frequency = 440 * 2 ** ((note - 69) / 12);
    const growth = typeof cell.growth === 'number' && Number.isFinite(cell.growth)
      ? Math.min(plant.need, Math.max(0, cell.growth)) : 0;
    return {
      kind: plant.id,
      index,
      gain: (volumes[plant.index] * 0.045) / Math.sqrt(Math.max(1, counts[plant.id])),
      pan: col / 4,
      // Whole cycles in the loop, so the voice meets its own start at the seam.
      cycles: Math.round(frequency * GARDEN_SOUND_SECONDS),
      overtone: 0.18 * (growth / plant.need),
      swells: SWELLS[plant.id],
      offsetSeconds: (col * GARDEN_SOUND_SECONDS) / 5,
    };
  });
}

/**
 * The garden's soundscape: a stereo score that loops seamlessly every 12 seconds. Layout sets
 * pitch and pan, maturity the timbre; the same garden always gives the same samples. Takes a
 * garden or any record with `board` and `volumes` (a recipe, a favourite).
 */
export function gardenPCM(layout, seconds = GARDEN_SOUND_SECONDS, rate = GARDEN_SOUND_RATE) {
  const sampleRate = Math.min(192000, Math.max(8000, Math.round(Number(rate) || GARDEN_SOUND_RATE)));
  const wanted = Number(seconds);
  const frames = Math.max(0, Math.min(sampleRate * 60, Math.round((Number.isFinite(wanted) ? wanted : 0) * sampleRate)));
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const voices = gardenVoices(layout);
  if (!voices.length || !frames) return { left, right, frames, sampleRate, channels: 2 };
  const loop = GARDEN_SOUND_SECONDS * sampleRate;
  const states = voices.map((voice) => {
    const period = loop / voice.swells;
    const angle = (voice.pan * Math.PI) / 2;
    // Two-term sine recurrences: sequential and several times faster than a table walk, and after
    // a whole loop the phase is off by far less than one 16-bit step.
    const w = (2 * Math.PI * voice.cycles) / loop;
    return {
      period,
      envelope: envelopeTable(period),
      gainLeft: voice.gain * Math.cos(angle),
      gainRight: voice.gain * Math.sin(angle),
      overtone: voice.overtone,
      c1: 2 * Math.cos(w),
      c2: 2 * Math.cos(2 * w),
      s1: 0,
      s2: -Math.sin(w),
      o1: 0,
      o2: -Math.sin(2 * w),
      local: Math.round(voice.offsetSeconds * sampleRate) % period,
    };
  });
  // Rendered block by block, every voice into the same two small sums, so the running sums stay in
  // the cache; summed in double precision and stored once per frame.
  const sumLeft = new Float64Array(RENDER_BLOCK);
  const sumRight = new Float64Array(RENDER_BLOCK);
  for (let start = 0; start < frames; start += RENDER_BLOCK) {
    const count = Math.min(RENDER_BLOCK, frames - start);
    sumLeft.fill(0);
    sumRight.fill(0);
    for (const voice of states) {
      const { c1, c2, overtone, gainLeft, gainRight, envelope, period } = voice;
      let { s1, s2, o1, o2, local } = voice;
      for (let n = 0; n < count; n += 1) {
        const value = (s1 + overtone * o1) * envelope[local];
        sumLeft[n] += value * gainLeft;
        sumRight[n] += value * gainRight;
        const s0 = c1 * s1 - s2;
        s2 = s1;
        s1 = s0;
        const o0 = c2 * o1 - o2;
        o2 = o1;
        o1 = o0;
        local += 1;
        if (local === period) local = 0;
      }
      Object.assign(voice, { s1, s2, o1, o2, local });
    }
    left.set(count === RENDER_BLOCK ? sumLeft : sumLeft.subarray(0, count), start);
    right.set(count === RENDER_BLOCK ? sumRight : sumRight.subarray(0, count), start);
  }
  return { left, right, frames, sampleRate, channels: 2 };
}

/** A 16-bit stereo RIFF WAV of the PCM (or of a garden's 12-second soundscape). */
export function pcmToWav(pcm) {
  const { left, right, frames, sampleRate } = pcm;
  const bytes = new Uint8Array(44 + frames * 4);
  const view = new DataView(bytes.buffer);
  const text = (offset, value) => {
    for (let i = 0; i < value.length; i += 1) bytes[offset + i] = value.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + frames * 4, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 2, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 4, true);
  view.setUint16(32, 4, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, frames * 4, true);
  const toInt = (value) => Math.round(Math.min(1, Math.max(-1, value)) * 32767);
  for (let n = 0, offset = 44; n < frames; n += 1, offset += 4) {
    view.setInt16(offset, toInt(left[n]), true);
    view.setInt16(offset + 2, toInt(right[n]), true);
  }
  return bytes;
}

/** The garden's 12-second soundscape as a WAV file (1,058,444 bytes). */
export function gardenWav(layout) {
  return pcmToWav(gardenPCM(layout));
}

/** The recipe a collected soundscape is stored with. */
export function gardenRecipe(garden) {
  return {
    version: 1,
    board: copyBoard(garden.board),
    volumes: [...garden.volumes],
    day: garden.day,
    decor: garden.decor,
  };
}

/** Keeps the current layout among the favourites (the last six) and returns it. */
export function saveGardenSound(garden) {
  const favorite = {
    name: `庭院 · 第 ${garden.day} 日`,
    board: copyBoard(garden.board),
    volumes: [...garden.volumes],
  };
  garden.favorites = [...garden.favorites, favorite].slice(-MAX_FAVORITES);
  return favorite;
}

/** A deep copy for saving: plain JSON values only. */
export function snapshotGarden(garden) {
  return JSON.parse(JSON.stringify(garden));
}

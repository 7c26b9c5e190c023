// The six-season greenhouse: a 5 × 5 garden over six seasons of three actions. Everything random
// comes from the run's own mulberry32 state, so a run replays exactly from its seed and an undo
// that restores an earlier run brings back the same deck order and offers. The actions change the
// run in place (the season screen keeps the earlier runs as text for undo); nothing here touches
// drawing, input, sound, timers or storage.
import { gridNeighbours, waterFrom } from './perennial-engine.js';

export const RUN_VERSION = 1;
export const BOARD_SIDE = 5;
export const BOARD_CELLS = 25;
export const SEASONS = 6;
export const ACTIONS_PER_SEASON = 3;
export const POND_INDEX = 20;
export const STORAGE_CAP = 999;
export const UNDO_LIMIT = 8;

const MAX_DECK = 300;
const MAX_DEAL_TRIES = 300;
const MAX_RESTOCKS = 8;
const MAX_CARD_COPIES = 20;
const MAX_SETTLED = 60;
const MAX_PROFILE_COUNT = 1_000_000;
const MAX_HARVESTED = 99_999;
const MAX_ORDERS = 12;
const MAX_GROWTH = 99;
const MAX_BONUS = 2;
const SECOND_CROP_CHANCE = 0.45;
const TARGET_BONUS = 5;
const MULBERRY_STEP = 0x6d2b79f5;

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const key of Object.keys(value)) deepFreeze(value[key]);
    Object.freeze(value);
  }
  return value;
}

export const WEATHERS = deepFreeze([
  { id: 'sunny', name: '晴天', glyph: '☀', effect: '番茄额外生长 +1', note: '晴天会把番茄晒得更快。' },
  { id: 'rain', name: '雨天', glyph: '☂', effect: '所有作物额外生长 +1', note: '雨水让每株作物都多长一格。' },
  { id: 'windy', name: '风天', glyph: '≈', effect: '棚架边的豆藤额外生长 +1', note: '风会吹旺有棚架支撑的豆藤。' },
  { id: 'cloudy', name: '阴天', glyph: '☁', effect: '堆肥边的作物额外生长 +1', note: '阴天里堆肥慢慢发酵，邻接作物受益。' },
]);

export const CROPS = deepFreeze([
  { id: 'tomato', name: '番茄', cells: 1, need: 2, yield: 2, stays: false, tip: '占 1 格 · 2 生长成熟 · 晴天 +1', role: '快熟的小订单作物' },
  { id: 'bean', name: '豆藤', cells: 1, need: 3, yield: 2, stays: true, tip: '占 1 格 · 棚架旁 +1 · 收完仍留在架上', role: '可反复收获，适合长线订单' },
  { id: 'pumpkin', name: '南瓜', cells: 2, need: 4, yield: 5, stays: false, tip: '占 2 格 · 棚架旁 +1 · 单次收获多', role: '需要留出两格的大作物' },
]);

export const FACILITIES = deepFreeze([
  { id: 'channel', name: '水渠', tip: '从水塘接出；连通水渠旁 +1 生长，断开的渠不供水。', role: '决定哪片地算「有水」' },
  { id: 'trellis', name: '棚架', tip: '相邻的豆藤与南瓜 +1 生长，风天豆藤再 +1。', role: '让豆藤反复收获' },
  { id: 'compost', name: '堆肥', tip: '相邻作物 +1 生长，阴天再 +1。', role: '加速一小片作物' },
]);

export const CARD_INFO = deepFreeze([
  { id: 'tomato', kind: 'crop', name: '番茄', cells: 1, glyph: '●', color: '#c96e54' },
  { id: 'bean', kind: 'crop', name: '豆藤', cells: 1, glyph: '❧', color: '#7f9a68' },
  { id: 'pumpkin', kind: 'crop', name: '南瓜', cells: 2, glyph: '◍', color: '#cf8a4d' },
  { id: 'channel', kind: 'facility', name: '水渠', cells: 1, glyph: '≈', color: '#5f958f' },
  { id: 'trellis', kind: 'facility', name: '棚架', cells: 1, glyph: '⌗', color: '#9a7c55' },
  { id: 'compost', kind: 'facility', name: '堆肥', cells: 1, glyph: '♻', color: '#8d7352' },
]);

// Deck counts follow CARD_INFO's order; weather weights WEATHERS'; order weights CROPS'.
export const CHALLENGES = deepFreeze([
  {
    id: 'calm', name: '温和季节', english: 'CALM SEASONS', target: 30, masterTarget: 40,
    deck: [5, 4, 4, 5, 3, 3], weatherWeights: [3, 2, 1, 2], orderWeights: [3, 3, 2],
    blurb: '水量、天气与订单都平缓。先熟悉水路和轮作，再考虑加码目标。',
    strategy: '均衡：番茄供早期订单，水渠与堆肥稳住中后期。',
  },
  {
    id: 'sunbaked', name: '烈日花园', english: 'BAKED BEDS', target: 32, masterTarget: 42,
    deck: [7, 3, 5, 6, 2, 2], weatherWeights: [6, 1, 1, 2], orderWeights: [4, 1, 3],
    blurb: '晴天多、雨水少。番茄长得飞快，南瓜和豆藤要靠水渠与堆肥补足。',
    strategy: '重水路：番茄吃晴天，南瓜依赖连通水渠与棚架。',
  },
  {
    id: 'windward', name: '风季花园', english: 'WINDSONG', target: 32, masterTarget: 42,
    deck: [3, 7, 3, 3, 6, 2], weatherWeights: [1, 1, 6, 2], orderWeights: [1, 4, 2],
    blurb: '风几乎一直吹。棚架边的豆藤长得又快又能反复收获，但番茄和南瓜需要别的安排。',
    strategy: '棚架长线：豆藤与棚架反复收获。',
  },
]);

export const UNLOCKS = deepFreeze([
  { id: 'decor-sage', name: '鼠尾草纸色', note: '默认装饰' },
  { id: 'decor-bloom', name: '花影纸饰', note: '任意一局交付 3 个订单' },
  { id: 'decor-moon', name: '月光玻璃', note: '任意挑战达成目标' },
  { id: 'master-calm', name: '温和季节 · 加码', note: '达成温和季节目标后解锁' },
  { id: 'master-sunbaked', name: '烈日花园 · 加码', note: '达成烈日花园目标后解锁' },
  { id: 'master-windward', name: '风季花园 · 加码', note: '达成风季花园目标后解锁' },
]);

export const DECOR_IDS = Object.freeze(['sage', 'bloom', 'moon']);

const GROWTH_LABELS = Object.freeze({
  base: '基础', water: '水路', compost: '堆肥', trellis: '棚架', sunny: '晴天', rain: '雨天', windy: '风天', cloudy: '阴天堆肥',
});

const WEATHER = Object.fromEntries(WEATHERS.map((weather) => [weather.id, weather]));
const CROP = Object.fromEntries(CROPS.map((crop) => [crop.id, crop]));
const FACILITY = Object.fromEntries(FACILITIES.map((facility) => [facility.id, facility]));
const CARD = Object.fromEntries(CARD_INFO.map((card) => [card.id, card]));
const CHALLENGE = Object.fromEntries(CHALLENGES.map((challenge) => [challenge.id, challenge]));
const UNLOCK_IDS = UNLOCKS.map((unlock) => unlock.id);
const CROP_IDS = CROPS.map((crop) => crop.id);
const CARD_IDS = CARD_INFO.map((card) => card.id);

const has = (table, key) => typeof key === 'string' && Object.hasOwn(table, key);

/** The challenge for an id; an unrecognised id reads as the calm one. */
export function challengeInfo(id) {
  return has(CHALLENGE, id) ? CHALLENGE[id] : CHALLENGE.calm;
}

/** The card's display entry, or null. */
export function cardInfo(id) {
  return has(CARD, id) ? CARD[id] : null;
}

/** The crop entry, or null. */
export function cropInfo(id) {
  return has(CROP, id) ? CROP[id] : null;
}

/** The weather entry, or null. */
export function weatherInfo(id) {
  return has(WEATHER, id) ? WEATHER[id] : null;
}

// ---------------------------------------------------------------------------------------------
// Random numbers: the public mulberry32, its state kept in the run.

function draw(run) {
  run.rng = (run.rng + MULBERRY_STEP) >>> 0;
  let t = run.rng;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

function shuffle(run, list) {
  for (let i = list.length - 1; i > 0; i -= 1) {
    const j = Math.floor(draw(run) * (i + 1));
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list;
}

/** Picks one of `items` by `weights`; a zero sum picks the first without drawing. */
function weightedPick(run, items, weights) {
  const positive = weights.map((weight) => (weight > 0 ? weight : 0));
  const sum = positive.reduce((a, b) => a + b, 0);
  if (sum <= 0) return items[0];
  let remainder = draw(run) * sum;
  let last = items[0];
  for (let i = 0; i < items.length; i += 1) {
    if (positive[i] <= 0) continue;
    last = items[i];
    remainder -= positive[i];
    if (remainder < 0) return items[i];
  }
  return last;
}

// ---------------------------------------------------------------------------------------------
// New run

function runIdOf(challenge, master, seed) {
  return `${challenge}${master ? '+' : ''}:${seed.toString(16)}`;
}

function challengeDeck(run) {
  const challenge = CHALLENGE[run.challenge];
  const cards = [];
  CARD_IDS.forEach((id, index) => {
    const count = Math.min(MAX_CARD_COPIES, Math.max(0, Math.floor(challenge.deck[index]) || 0));
    for (let i = 0; i < count; i += 1) cards.push(id);
  });
  return shuffle(run, cards);
}

function makeOrders(run) {
  const challenge = CHALLENGE[run.challenge];
  const weightOf = (crop) => challenge.orderWeights[CROP_IDS.indexOf(crop)];
  const orders = [];
  for (let due = 2; due <= SEASONS; due += 1) {
    const full = due === 2 ? ['tomato'] : due === 3 ? ['tomato', 'bean'] : [...CROP_IDS];
    const weighted = full.filter((crop) => weightOf(crop) > 0);
    const pool = weighted.length ? weighted : full;
    const units = {};
    let reward = 0;
    const add = (crop) => {
      units[crop] = crop === 'pumpkin' ? 5 : 2;
      reward += crop === 'pumpkin' ? 11 : 6;
    };
    const main = weightedPick(run, pool, pool.map(weightOf));
    add(main);
    if (due >= 4 && draw(run) < SECOND_CROP_CHANCE) {
      const rest = pool.filter((crop) => crop !== main);
      if (rest.length) add(weightedPick(run, rest, rest.map(weightOf)));
    }
    const need = {};
    for (const crop of CROP_IDS) if (units[crop]) need[crop] = units[crop];
    orders.push({ id: `o${due}`, due, need, reward });
  }
  return orders;
}

/**
 * A new run. `seed` is taken as unsigned 32-bit (anything but an integer gives 1); `deck`, when it
 * holds valid cards, is dealt as given instead of the shuffled challenge deck.
 */
export function createRun({ challenge = 'calm', master = false, seed = 1, deck = null } = {}) {
  const id = challengeInfo(challenge).id;
  const start = Number.isInteger(seed) ? seed >>> 0 : 1;
  const flag = master === true;
  const board = new Array(BOARD_CELLS).fill(null);
  board[POND_INDEX] = { t: 'spring' };
  const run = {
    version: RUN_VERSION,
    challenge: id,
    master: flag,
    seed: start,
    rng: start,
    deck: [],
    offers: [],
    board,
    season: 1,
    actionsLeft: ACTIONS_PER_SEASON,
    weather: [],
    storage: { tomato: 0, bean: 0, pumpkin: 0 },
    orders: [],
    completed: [],
    missed: [],
    harvested: 0,
    ended: false,
    runId: runIdOf(id, flag, start),
  };
  const weatherIds = WEATHERS.map((weather) => weather.id);
  for (let season = 0; season < SEASONS; season += 1) {
    run.weather.push(weightedPick(run, weatherIds, CHALLENGE[id].weatherWeights));
  }
  run.orders = makeOrders(run);
  const custom = Array.isArray(deck) ? deck.filter((card) => has(CARD, card)).slice(0, MAX_DECK) : [];
  run.deck = custom.length ? custom : challengeDeck(run);
  deal(run);
  return run;
}

// ---------------------------------------------------------------------------------------------
// Dealing and finishing actions

function distinctCards(list) {
  return new Set(list.filter((card) => has(CARD, card))).size;
}

function deal(run) {
  run.offers = [];
  if (run.ended) return;
  for (let i = 0; i < MAX_RESTOCKS && distinctCards(run.deck) < 3; i += 1) run.deck.push(...challengeDeck(run));
  const picked = [];
  for (let i = 0; i < MAX_DEAL_TRIES && picked.length < 3; i += 1) {
    if (!run.deck.length) run.deck.push(...challengeDeck(run));
    const card = run.deck.shift();
    if (picked.includes(card)) run.deck.push(card);
    else picked.push(card);
  }
  while (picked.length < 3) picked.push(null);
  run.offers = picked;
}

function finishAction(run, events) {
  for (const card of run.offers) if (card) run.deck.push(card);
  run.offers = [];
  run.actionsLeft -= 1;
  if (run.actionsLeft <= 0) settleSeason(run, events);
  else deal(run);
}

// ---------------------------------------------------------------------------------------------
// Board reading

function inBoard(row, col) {
  return Number.isInteger(row) && Number.isInteger(col) && row >= 0 && row < BOARD_SIDE && col >= 0 && col < BOARD_SIDE;
}

function secondCell(index, orient) {
  const row = Math.floor(index / BOARD_SIDE);
  const col = index % BOARD_SIDE;
  if (orient === 'down') return row + 1 < BOARD_SIDE ? index + BOARD_SIDE : -1;
  return col + 1 < BOARD_SIDE ? index + 1 : -1;
}

/** The cells a crop anchored at `anchor` covers. */
function footprint(board, anchor) {
  const tile = board[anchor];
  if (tile && tile.t === 'crop' && tile.crop === 'pumpkin') return [anchor, secondCell(anchor, tile.orient)];
  return [anchor];
}

/** The anchor of the crop that covers a cell (a link cell counts as its pumpkin), or -1. */
export function cropAnchor(board, index) {
  const tile = board[index];
  if (!tile) return -1;
  if (tile.t === 'crop') return index;
  if (tile.t !== 'link') return -1;
  const row = Math.floor(index / BOARD_SIDE);
  const col = index % BOARD_SIDE;
  const left = index - 1;
  if (col > 0 && board[left] && board[left].t === 'crop' && board[left].crop === 'pumpkin' && board[left].orient !== 'down') return left;
  const up = index - BOARD_SIDE;
  if (row > 0 && board[up] && board[up].t === 'crop' && board[up].crop === 'pumpkin' && board[up].orient === 'down') return up;
  return -1;
}

function footprintNeighbours(board, anchor) {
  const cells = footprint(board, anchor);
  const around = new Set();
  for (const cell of cells) for (const next of gridNeighbours(cell)) if (!cells.includes(next)) around.add(next);
  return [...around].sort((a, b) => a - b);
}

const isFacility = (tile, fac) => Boolean(tile) && tile.t === 'fac' && tile.fac === fac;

/** The pond and every channel joined to it through channels, ascending. */
export function connectedWaterCells(board) {
  return waterFrom(POND_INDEX, (index) => isFacility(board[index], 'channel'));
}

/** Every cell next to the pond or a joined channel, ascending. */
export function irrigatedCells(board) {
  const cells = new Set();
  for (const water of connectedWaterCells(board)) for (const next of gridNeighbours(water)) cells.add(next);
  return [...cells].sort((a, b) => a - b);
}

/** True once the crop at `anchor` has all the growth it needs. */
export function isMature(tile) {
  return Boolean(tile) && tile.t === 'crop' && tile.growth >= CROP[tile.crop].need;
}

/**
 * What the crop anchored at a cell will gain at the season's end in the given weather (this
 * season's when none is given): { gain, reasons: [{ id, label, value }] }.
 */
export function growthFactors(run, anchor, weather = run.weather[run.season - 1]) {
  const tile = run.board[anchor];
  if (!tile || tile.t !== 'crop') return { gain: 0, reasons: [] };
  const around = footprintNeighbours(run.board, anchor);
  const water = connectedWaterCells(run.board);
  const nextTo = (fac) => around.some((index) => isFacility(run.board[index], fac));
  const reasons = ['base'];
  if (around.some((index) => water.includes(index))) reasons.push('water');
  if (nextTo('compost')) reasons.push('compost');
  const trellis = nextTo('trellis');
  if (trellis && (tile.crop === 'bean' || tile.crop === 'pumpkin')) reasons.push('trellis');
  if (weather === 'sunny' && tile.crop === 'tomato') reasons.push('sunny');
  if (weather === 'rain') reasons.push('rain');
  if (weather === 'windy' && tile.crop === 'bean' && trellis) reasons.push('windy');
  if (weather === 'cloudy' && nextTo('compost')) reasons.push('cloudy');
  return { gain: reasons.length, reasons: reasons.map((id) => ({ id, label: GROWTH_LABELS[id], value: 1 })) };
}

/** This season's weather entry. */
export function weatherForSeason(run, season = run.season) {
  return weatherInfo(run.weather[season - 1]);
}

/** Next season's weather entry; null in the last season. */
export function forecastForSeason(run, season = run.season) {
  return season >= SEASONS ? null : weatherInfo(run.weather[season]);
}

// ---------------------------------------------------------------------------------------------
// Actions

const refuse = (error) => ({ ok: false, error, events: [] });
const ENDED = '这一局已经结束';

/** Whether `card` fits at a cell: { ok, error }. */
export function canPlace(run, card, row, col, orient = 'right') {
  if (run.ended) return refuse(ENDED);
  if (!has(CARD, card)) return refuse('未知的卡片');
  if (!inBoard(row, col)) return refuse('超出花园边界');
  const index = row * BOARD_SIDE + col;
  if (run.board[index]) return refuse('这块地已经有东西了');
  if (card === 'pumpkin') {
    const second = secondCell(index, orient === 'down' ? 'down' : 'right');
    if (second < 0) return refuse('这个朝向放不下两格，试试旋转');
    if (run.board[second]) return refuse('第二格被占用了');
  }
  return { ok: true, error: null, events: [] };
}

/** Whether the card fits anywhere on the board, in either orientation. */
export function canPlaceAnywhere(run, card) {
  for (let index = 0; index < BOARD_CELLS; index += 1) {
    const row = Math.floor(index / BOARD_SIDE);
    const col = index % BOARD_SIDE;
    if (canPlace(run, card, row, col, 'right').ok || (card === 'pumpkin' && canPlace(run, card, row, col, 'down').ok)) return true;
  }
  return false;
}

/** Places offer 0 … 2 at a cell; one action. */
export function takeCard(run, offerIndex, row, col, orient = 'right') {
  if (run.ended) return refuse(ENDED);
  if (!Number.isInteger(offerIndex) || offerIndex < 0 || offerIndex > 2) return refuse('没有这张牌');
  const card = run.offers[offerIndex];
  if (!card) return refuse('这张牌已经用过了');
  const facing = card === 'pumpkin' && orient === 'down' ? 'down' : 'right';
  const check = canPlace(run, card, row, col, facing);
  if (!check.ok) return check;
  const index = row * BOARD_SIDE + col;
  const cells = [index];
  if (CARD[card].kind === 'crop') {
    run.board[index] = { t: 'crop', crop: card, growth: 0, bonus: 0 };
    if (card === 'pumpkin') {
      run.board[index].orient = facing;
      const second = secondCell(index, facing);
      run.board[second] = { t: 'link' };
      cells.push(second);
    }
  } else {
    run.board[index] = { t: 'fac', fac: card };
  }
  run.offers[offerIndex] = null;
  const events = [{ type: 'place', card, index, cells, orient: card === 'pumpkin' ? facing : null }];
  finishAction(run, events);
  return { ok: true, error: null, events };
}

/** Whether a mature crop covers the cell: { ok, error, anchor }. */
export function canHarvest(run, row, col) {
  if (run.ended) return { ...refuse(ENDED), anchor: -1 };
  if (!inBoard(row, col)) return { ...refuse('超出花园边界'), anchor: -1 };
  const anchor = cropAnchor(run.board, row * BOARD_SIDE + col);
  if (anchor < 0) return { ...refuse('这里没有可以收获的作物'), anchor };
  const tile = run.board[anchor];
  const crop = CROP[tile.crop];
  if (tile.growth < crop.need) return { ...refuse(`${crop.name}还需要 ${crop.need - tile.growth} 格生长`), anchor };
  return { ok: true, error: null, events: [], anchor };
}

/** Harvests the mature crop covering a cell; one action. */
export function harvestAt(run, row, col) {
  const check = canHarvest(run, row, col);
  if (!check.ok) return refuse(check.error);
  const anchor = check.anchor;
  const tile = run.board[anchor];
  const crop = CROP[tile.crop];
  const amount = crop.yield + tile.bonus;
  run.storage[crop.id] = Math.min(STORAGE_CAP, run.storage[crop.id] + amount);
  run.harvested = Math.min(MAX_HARVESTED, run.harvested + 1);
  const events = [{
    type: 'harvest', crop: crop.id, index: anchor, cells: footprint(run.board, anchor), amount, bonus: tile.bonus,
    storage: run.storage[crop.id], repeat: crop.stays,
  }];
  if (crop.stays) {
    tile.growth = 0;
    tile.bonus = 0;
  } else {
    for (const cell of footprint(run.board, anchor)) run.board[cell] = null;
  }
  finishAction(run, events);
  return { ok: true, error: null, events };
}

/** Rests the land for one action. */
export function passAction(run) {
  if (run.ended) return refuse(ENDED);
  const events = [{ type: 'fallow' }];
  finishAction(run, events);
  return { ok: true, error: null, events };
}

function covers(storage, need) {
  return Object.keys(need).every((crop) => storage[crop] >= need[crop]);
}

function take(storage, need) {
  for (const crop of Object.keys(need)) storage[crop] -= need[crop];
}

/** Orders neither delivered nor missed, by due season then id. */
export function openOrders(run) {
  return run.orders
    .filter((order) => !run.completed.includes(order.id) && !run.missed.includes(order.id))
    .sort((a, b) => a.due - b.due || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** Whether storage covers an open order now. */
export function canDeliver(run, order) {
  return !run.ended && covers(run.storage, order.need);
}

/** Delivers an open order early from storage; uses no action. */
export function deliverOrder(run, id) {
  if (run.ended) return refuse(ENDED);
  const order = run.orders.find((entry) => entry.id === id);
  if (!order) return refuse('没有这张订单');
  if (run.completed.includes(id)) return refuse('这张订单已经交付过了');
  if (run.missed.includes(id)) return refuse('这张订单已经错过了');
  if (!covers(run.storage, order.need)) return refuse('收成还不够，先收获或再等一季');
  take(run.storage, order.need);
  run.completed.push(id);
  return { ok: true, error: null, events: [{ type: 'order', id, status: 'done', reward: order.reward, need: { ...order.need } }] };
}

function settleSeason(run, events) {
  const weather = run.weather[run.season - 1];
  events.push({ type: 'settle', season: run.season, weather });
  // Every crop's gain is read from the board as it stands at the season's end; growth never
  // changes what a neighbour gets, so cell order only fixes the order of the events.
  const anchors = [];
  run.board.forEach((tile, index) => {
    if (tile && tile.t === 'crop') anchors.push(index);
  });
  const factors = anchors.map((anchor) => growthFactors(run, anchor, weather));
  anchors.forEach((anchor, i) => {
    const tile = run.board[anchor];
    const need = CROP[tile.crop].need;
    if (tile.growth >= need) tile.bonus = Math.min(MAX_BONUS, tile.bonus + 1);
    tile.growth = Math.min(MAX_GROWTH, tile.growth + factors[i].gain);
    events.push({
      type: 'growth', index: anchor, crop: tile.crop, gain: factors[i].gain, growth: tile.growth, need,
      mature: tile.growth >= need, bonus: tile.bonus, reasons: factors[i].reasons,
    });
  });
  for (const order of openOrders(run)) {
    if (order.due > run.season) continue;
    if (covers(run.storage, order.need)) {
      take(run.storage, order.need);
      run.completed.push(order.id);
      events.push({ type: 'order', id: order.id, status: 'done', reward: order.reward, need: { ...order.need } });
    } else {
      run.missed.push(order.id);
      events.push({ type: 'order', id: order.id, status: 'missed', reward: order.reward, need: { ...order.need } });
    }
  }
  if (run.season >= SEASONS) {
    run.ended = true;
    run.actionsLeft = 0;
    run.offers = [];
    const score = scoreBreakdown(run);
    events.push({ type: 'end', score: score.total, won: score.met, target: score.target });
    return;
  }
  run.season += 1;
  run.actionsLeft = ACTIONS_PER_SEASON;
  deal(run);
  events.push({
    type: 'nextSeason', season: run.season, weather: run.weather[run.season - 1],
    forecast: run.season < SEASONS ? run.weather[run.season] : null,
  });
}

// ---------------------------------------------------------------------------------------------
// Scoring and texts

/** The run's score lines and totals. */
export function scoreBreakdown(run) {
  const challenge = CHALLENGE[run.challenge] || CHALLENGE.calm;
  const target = run.master ? challenge.masterTarget : challenge.target;
  const delivered = run.orders.filter((order) => run.completed.includes(order.id));
  const orders = delivered.reduce((sum, order) => sum + order.reward, 0);
  const leftover = CROP_IDS.reduce((sum, crop) => sum + run.storage[crop], 0);
  const facilityCount = run.board.filter((tile) => tile && tile.t === 'fac').length;
  const facilities = facilityCount * 2;
  const base = orders + leftover + facilities;
  const met = base >= target;
  const bonus = met ? TARGET_BONUS : 0;
  const lines = [
    { id: 'orders', label: '订单交付', detail: `${delivered.length} 单`, value: orders },
    { id: 'produce', label: '余量入库', detail: `${leftover} 份 × 1`, value: leftover },
    { id: 'facilities', label: '花园设施', detail: `${facilityCount} 座 × 2`, value: facilities },
  ];
  if (run.missed.length) lines.push({ id: 'missed', label: '错过订单', detail: `${run.missed.length} 单 · 不扣分`, value: 0 });
  if (met) lines.push({ id: 'target', label: '目标达成', detail: `目标 ${target}`, value: TARGET_BONUS });
  return {
    target, orders, produce: leftover, facilities, facilityCount, delivered: delivered.length,
    missed: run.missed.length, base, met, bonus, total: base + bonus, lines,
  };
}

/** The end-of-run summary; null while the run goes on. */
export function finalResult(run) {
  if (!run || !run.ended) return null;
  const score = scoreBreakdown(run);
  const challenge = challengeInfo(run.challenge);
  return {
    title: score.met ? '温室有了好收成' : '这一季，先种到这里',
    description: score.met
      ? `六季结束，${score.total} 分达成目标 ${score.target}。点「看看刚才的棋盘」查看完整的计分细分。`
      : `六季结束，${score.total} 分，目标 ${score.target}。未完成的订单不会扣分；换一种天气策略再来。点「看看刚才的棋盘」查看计分细分。`,
    score: score.total,
    won: score.met,
    target: score.target,
    challenge: challenge.id,
    challengeName: challenge.name,
    master: run.master,
    seed: run.seed,
    seedHex: run.seed.toString(16).toUpperCase().padStart(8, '0'),
    lines: score.lines,
    breakdown: score,
    ordersDone: run.completed.length,
    ordersMissed: run.missed.length,
    season: run.season,
    harvests: run.harvested,
  };
}

/** The room's status line for a run (or for none). */
export function hudText(run) {
  if (!run) return '六季小花园 · 三种天气策略';
  const score = scoreBreakdown(run);
  if (run.ended) return `最终 ${score.total} / 目标 ${score.target}`;
  return `第 ${run.season}/${SEASONS} 季 · 行动 ${run.actionsLeft} · 订单 ${run.completed.length} 完成 · 预计 ${score.base} 分`;
}

function bestOf(profile) {
  return Math.max(0, ...CHALLENGES.map((challenge) => profile.best[challenge.id] || 0));
}

/** One line on the player's record. */
export function profileSummary(profile) {
  if (!profile || !(profile.runs > 0)) return '六季小花园 · 三种挑战';
  return `已完成 ${profile.wins} 局 · 最佳 ${bestOf(profile)} 分`;
}

// ---------------------------------------------------------------------------------------------
// Profile

/** A fresh greenhouse profile. */
export function defaultProfile() {
  return {
    version: 1,
    runs: 0,
    wins: 0,
    orders: 0,
    best: Object.fromEntries(CHALLENGES.map((challenge) => [challenge.id, 0])),
    decor: 'sage',
    unlocked: ['decor-sage'],
    settled: [],
  };
}

/** Whether the profile holds an unlock. */
export function hasUnlock(profile, id) {
  return Boolean(profile) && Array.isArray(profile.unlocked) && profile.unlocked.includes(id);
}

const SETTLED_ID = /^[a-z]+\+?:[0-9a-f]{1,8}$/;

function profileCount(value) {
  return typeof value === 'number' && Number.isFinite(value)
    ? Math.min(MAX_PROFILE_COUNT, Math.max(0, Math.floor(value))) : 0;
}

function restoreProfileUnsafe(raw) {
  const profile = defaultProfile();
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return profile;
  profile.runs = profileCount(raw.runs);
  profile.wins = profileCount(raw.wins);
  profile.orders = profileCount(raw.orders);
  const best = raw.best && typeof raw.best === 'object' ? raw.best : {};
  for (const challenge of CHALLENGES) profile.best[challenge.id] = profileCount(best[challenge.id]);
  const stored = Array.isArray(raw.unlocked) ? raw.unlocked : [];
  profile.unlocked = UNLOCK_IDS.filter((id) => id === 'decor-sage' || stored.includes(id));
  profile.decor = DECOR_IDS.includes(raw.decor) && profile.unlocked.includes(`decor-${raw.decor}`) ? raw.decor : 'sage';
  const settled = Array.isArray(raw.settled) ? raw.settled.slice(-MAX_SETTLED) : [];
  profile.settled = [...new Set(settled.filter((id) => typeof id === 'string' && id.length >= 3 && id.length <= 40 && SETTLED_ID.test(id)))];
  return profile;
}

/** The stored greenhouse profile repaired field by field. Never throws. */
export function restoreProfile(raw) {
  try {
    return restoreProfileUnsafe(raw);
  } catch {
    return defaultProfile();
  }
}

/**
 * Counts an ended run into the profile once per run id. Returns { profile, granted, changed }; the
 * profile given is not changed.
 */
export function settleRunProfile(profile, run) {
  const next = restoreProfile(profile);
  if (!run || !run.ended || next.settled.includes(run.runId)) return { profile: next, granted: [], changed: false };
  const score = scoreBreakdown(run);
  next.settled = [...next.settled, run.runId].slice(-MAX_SETTLED);
  next.runs = Math.min(MAX_PROFILE_COUNT, next.runs + 1);
  if (score.met) next.wins = Math.min(MAX_PROFILE_COUNT, next.wins + 1);
  next.orders = Math.min(MAX_PROFILE_COUNT, next.orders + score.delivered);
  next.best[run.challenge] = Math.max(next.best[run.challenge] || 0, score.total);
  const grants = [];
  if (score.delivered >= 3) grants.push('decor-bloom');
  if (score.met) grants.push('decor-moon', `master-${run.challenge}`);
  const granted = grants.filter((id) => !next.unlocked.includes(id));
  next.unlocked = UNLOCK_IDS.filter((id) => next.unlocked.includes(id) || granted.includes(id));
  return { profile: next, granted, changed: true };
}

// ---------------------------------------------------------------------------------------------
// Restoring a stored run: all or nothing

const isUint32 = (value) => Number.isInteger(value) && value >= 0 && value <= 4294967295;
const isIntIn = (value, min, max) => Number.isInteger(value) && value >= min && value <= max;
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

class Refused extends Error {}
function check(condition, field) {
  if (!condition) throw new Refused(field);
}

function restoreTile(raw, index) {
  if (raw === null) return null;
  check(isRecord(raw), 'board');
  switch (raw.t) {
    case 'spring':
      check(index === POND_INDEX, 'board');
      return { t: 'spring' };
    case 'fac':
      check(has(FACILITY, raw.fac), 'board');
      return { t: 'fac', fac: raw.fac };
    case 'link':
      return { t: 'link' };
    case 'crop': {
      check(has(CROP, raw.crop) && isIntIn(raw.growth, 0, MAX_GROWTH) && isIntIn(raw.bonus, 0, MAX_BONUS), 'board');
      const tile = { t: 'crop', crop: raw.crop, growth: raw.growth, bonus: raw.bonus };
      if (raw.crop === 'pumpkin') {
        check(raw.orient === 'right' || raw.orient === 'down', 'board');
        tile.orient = raw.orient;
      }
      return tile;
    }
    default:
      throw new Refused('board');
  }
}

function restoreBoard(raw) {
  check(Array.isArray(raw) && raw.length === BOARD_CELLS, 'board');
  const board = raw.map((tile, index) => restoreTile(tile, index));
  check(board[POND_INDEX] && board[POND_INDEX].t === 'spring', 'board');
  const owned = new Set();
  let pumpkins = 0;
  board.forEach((tile, index) => {
    if (!tile || tile.t !== 'crop' || tile.crop !== 'pumpkin') return;
    pumpkins += 1;
    const second = secondCell(index, tile.orient);
    check(second >= 0 && board[second] && board[second].t === 'link', 'board');
    owned.add(second);
  });
  const links = board.filter((tile) => tile && tile.t === 'link').length;
  board.forEach((tile, index) => check(!tile || tile.t !== 'link' || owned.has(index), 'board'));
  check(links === pumpkins, 'board');
  return board;
}

function restoreOrders(raw) {
  check(Array.isArray(raw) && raw.length <= MAX_ORDERS, 'orders');
  const ids = new Set();
  return raw.map((order) => {
    check(isRecord(order) && typeof order.id === 'string' && order.id.length >= 2 && order.id.length <= 24 && !ids.has(order.id), 'orders');
    ids.add(order.id);
    check(isIntIn(order.due, 2, SEASONS) && isIntIn(order.reward, 1, 99) && isRecord(order.need), 'orders');
    const keys = Object.keys(order.need);
    check(keys.length > 0 && keys.every((crop) => has(CROP, crop) && isIntIn(order.need[crop], 1, 9)), 'orders');
    const need = {};
    for (const crop of CROP_IDS) if (keys.includes(crop)) need[crop] = order.need[crop];
    return { id: order.id, due: order.due, need, reward: order.reward };
  });
}

function restoreIdList(raw, orders, field) {
  if (raw === undefined) return [];
  check(Array.isArray(raw) && raw.length <= orders.length, field);
  check(raw.every((id) => orders.some((order) => order.id === id)) && new Set(raw).size === raw.length, field);
  return [...raw];
}

function restoreRunUnsafe(raw) {
  check(isRecord(raw) && raw.version === RUN_VERSION, 'version');
  check(has(CHALLENGE, raw.challenge), 'challenge');
  check(typeof raw.master === 'boolean', 'master');
  check(isUint32(raw.seed) && isUint32(raw.rng), 'seed');
  check(raw.runId === runIdOf(raw.challenge, raw.master, raw.seed), 'runId');
  check(isIntIn(raw.season, 1, SEASONS), 'season');
  check(typeof raw.ended === 'boolean', 'ended');
  check(isIntIn(raw.actionsLeft, 0, ACTIONS_PER_SEASON), 'actionsLeft');
  check(raw.actionsLeft > 0 || raw.ended, 'actionsLeft');
  check(!raw.ended || raw.season === SEASONS, 'ended');
  check(Array.isArray(raw.weather) && raw.weather.length === SEASONS && raw.weather.every((id) => has(WEATHER, id)), 'weather');
  const board = restoreBoard(raw.board);
  check(isRecord(raw.storage) && CROP_IDS.every((crop) => isIntIn(raw.storage[crop], 0, STORAGE_CAP)), 'storage');
  const orders = restoreOrders(raw.orders);
  const completed = restoreIdList(raw.completed, orders, 'completed');
  const missed = restoreIdList(raw.missed, orders, 'missed');
  check(!completed.some((id) => missed.includes(id)), 'completed');
  check(Array.isArray(raw.offers) && raw.offers.length <= 3 && raw.offers.every((card) => card === null || has(CARD, card)), 'offers');
  check(raw.ended || (raw.offers.length === 3 && raw.offers.every(Boolean) && new Set(raw.offers).size === 3), 'offers');
  check(Array.isArray(raw.deck) && raw.deck.length <= MAX_DECK && raw.deck.every((card) => has(CARD, card)), 'deck');
  check(isIntIn(raw.harvested, 0, MAX_HARVESTED), 'harvested');
  return {
    version: RUN_VERSION,
    challenge: raw.challenge,
    master: raw.master,
    seed: raw.seed,
    rng: raw.rng,
    deck: [...raw.deck],
    offers: [...raw.offers],
    board,
    season: raw.season,
    actionsLeft: raw.actionsLeft,
    weather: [...raw.weather],
    storage: Object.fromEntries(CROP_IDS.map((crop) => [crop, raw.storage[crop]])),
    orders,
    completed,
    missed,
    harvested: raw.harvested,
    ended: raw.ended,
    runId: raw.runId,
  };
}

/**
 * A stored run checked whole: { ok: true, run } with a clean copy, or { ok: false, code, field }
 * naming the first fault. A run with any fault is refused as a whole. Never throws.
 */
export function restoreRun(raw) {
  try {
    return { ok: true, run: restoreRunUnsafe(raw) };
  } catch (error) {
    return { ok: false, code: 'incomplete-run', field: error instanceof Refused ? error.message : 'value', run: null };
  }
}

/** A deep copy of the run with its fields in a fixed order: what gets saved and undone to. */
export function snapshotRun(run) {
  const result = restoreRun(run);
  return result.ok ? result.run : JSON.parse(JSON.stringify(run));
}

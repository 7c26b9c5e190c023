// The Zire Viraz: a perspective puzzle on an isometric lattice. This is the pure model: rooms,
// projection, the tile set, gates, the walking graph, paths, actions and the run state with its
// save form. Values in, values out; no timers, no drawing. Only `courtAction` changes its input,
// as the run is meant to be played in place.
import { CHAPTERS } from './courtyard-engine/rooms.js';
import { generateCourt, lcgStep } from './courtyard-engine/generator.js';

const SCREEN_X = 39;
const SCREEN_Y = 19.5;
const STOREY = 39;
const SAME_POINT = 0.01;
const GRAPH_CACHE_LIMIT = 512;
const ROOM_CACHE_LIMIT = 8;
const RUN_VERSION = 3;
const MAX_SEED = 0xffffffff;
const ACTION_TYPES = new Set(['view', 'ring', 'echo', 'move', 'lift']);
// cos and sin of whole quarter turns, so integer views and angles stay exact.
const QUARTER = [[1, 0], [0, 1], [-1, 0], [0, -1]];

export const MESSAGES = Object.freeze({
  unknown: '未知操作。',
  solved: '这一层已完成，点击「下一庭院」。',
  noGallery: '这一层只需改变视角。',
  offHub: '先站到回廊中央的圆台上，才能转动它。',
  offLift: '站上菱形升降台，再按 L。',
  noEcho: '这一层没有可以留下回声的双环台。',
  offTerrace: '走到双环台，才能留下或收回回声。',
  echoHolds: '回声正在支撑返程道路。先把实体回廊接回双环台，再收回回声。',
  notJoined: '道路还未相接，试着改变建筑或视角。',
  doorClosed: '先唤醒钟，让封住的门打开。',
  circuitOpen: '让应该连通的道路同时接通。',
  remembered: '建筑记住了你的脚步。',
});

function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}

// Rooms keep one field order whatever their source, so saved fingerprints and snapshots compare.
function defineRoom(raw) {
  const room = {
    id: raw.id,
    number: raw.number,
    title: raw.title,
    subtitle: raw.subtitle,
    view: raw.view,
    intro: raw.intro,
    objective: raw.objective,
    tiles: raw.tiles.map((tile) => [...tile]),
    goal: 'exit',
  };
  if (raw.goalNeeds) room.goalNeeds = [...raw.goalNeeds];
  room.rings = raw.rings.map((ring) => ({ id: ring.id, at: [...ring.at], arms: ring.arms, angle: ring.angle }));
  if (raw.echo) room.echo = { ...raw.echo };
  if (raw.circuit) room.circuit = { receiver: raw.circuit.receiver, sources: [...raw.circuit.sources] };
  if (raw.door) room.door = { id: raw.door.id, needs: [...raw.door.needs] };
  if (raw.lift) room.lift = { at: [...raw.lift.at], heights: [...raw.lift.heights] };
  room.stairs = raw.stairs.map((pair) => [...pair]);
  room.seams = raw.seams.map((pair) => [...pair]);
  room.hints = [...raw.hints];
  if (raw.family !== undefined) room.family = raw.family;
  return deepFreeze(room);
}

/** The eight teaching chapters, I to VIII. */
export const COURT_ROOMS = Object.freeze(CHAPTERS.map(defineRoom));

// Generated rooms by seed; the first stored goes first when a ninth arrives.
const generated = new Map();

/** The room grown from `seed` (taken as unsigned 32-bit). Cached: the same seed, the same object. */
export function buildCourt(seed) {
  const key = Number(seed) >>> 0;
  let room = generated.get(key);
  if (!room) {
    room = defineRoom(generateCourt(key));
    if (generated.size >= ROOM_CACHE_LIMIT) generated.delete(generated.keys().next().value);
    generated.set(key, room);
  }
  return room;
}

/** The room a run is played in: the generated one when it has a seed, else its chapter. */
export function courtRoom(state) {
  if (Number.isInteger(state.seed)) return buildCourt(state.seed);
  return COURT_ROOMS[state.room] || COURT_ROOMS[0];
}

function quarter(value) {
  return Number.isInteger(value) ? QUARTER[((value % 4) + 4) % 4] : null;
}

/** Screen offset { x, y } of a lattice point { x, y, z } seen from `view` (quarter turns, may be fractional). */
export function courtProject(point, view) {
  const exact = quarter(view);
  const t = (view * Math.PI) / 2;
  const cos = exact ? exact[0] : Math.cos(t);
  const sin = exact ? exact[1] : Math.sin(t);
  const rx = point.x * cos - point.y * sin;
  const ry = point.x * sin + point.y * cos;
  return { x: (rx - ry) * SCREEN_X, y: (rx + ry) * SCREEN_Y - point.z * STOREY };
}

function samePoint(a, b) {
  return Math.abs(a.x - b.x) < SAME_POINT && Math.abs(a.y - b.y) < SAME_POINT;
}

/** Whether two gallery angles draw different silhouettes (half turns look alike). */
export function shapesDiffer(a, b) {
  const d = (((a - b) % 2) + 2) % 2;
  return d > 0.5 && d < 1.5;
}

/**
 * The tiles of gallery `index` (its hub and arms), or with `layer` "echo" its echo (arms only)
 * at `angle`, which may be fractional while it turns.
 */
export function courtRingTiles(ring, index, angle, layer = 'solid') {
  const exact = quarter(angle);
  const t = (angle * Math.PI) / 2;
  const cos = exact ? exact[0] : Math.cos(t);
  const sin = exact ? exact[1] : Math.sin(t);
  const [hx, hy, hz] = ring.at;
  const echo = layer === 'echo';
  const tiles = [];
  for (let n = -ring.arms; n <= ring.arms; n += 1) {
    if (n === 0) {
      if (!echo) tiles.push({ id: `${ring.id}-hub`, x: hx, y: hy, z: hz, kind: 'hub', ring: index, layer: 'solid', n: 0 });
      continue;
    }
    tiles.push({
      id: echo ? `${ring.id}-echo-${n}` : `${ring.id}-arm-${n}`,
      x: hx + n * cos,
      y: hy + n * sin,
      z: hz,
      kind: echo ? 'echo' : 'bridge',
      ring: index,
      layer: echo ? 'echo' : 'solid',
      n,
    });
  }
  return tiles;
}

function fixedKind(id) {
  if (id === 'exit' || id === 'door' || id === 'memory' || id === 'start') return id;
  if (id === 'bell' || id.startsWith('bell-')) return 'bell';
  return 'stone';
}

function liftHeight(room, lift) {
  const [low, high] = room.lift.heights;
  return low + (high - low) * lift;
}

/** Every tile of the run, with gallery angles taken from `rings` (fractional while animating). */
export function courtTilesAt(state, rings) {
  const room = courtRoom(state);
  const tiles = room.tiles.map(([id, x, y, z]) => ({ id, x, y, z, kind: fixedKind(id) }));
  if (room.lift) {
    tiles.push({ id: 'lift-hub', x: room.lift.at[0], y: room.lift.at[1], z: liftHeight(room, state.lift || 0), kind: 'lift' });
  }
  room.rings.forEach((ring, index) => {
    const angle = rings[index] ?? ring.angle;
    tiles.push(...courtRingTiles(ring, index, angle));
    if (room.echo && room.echo.ring === index && state.echo !== null && state.echo !== undefined
      && shapesDiffer(state.echo, angle)) {
      tiles.push(...courtRingTiles(ring, index, state.echo, 'echo'));
    }
  });
  return tiles;
}

/** Every tile of the run at its own angles. */
export function courtTiles(state) {
  return courtTilesAt(state, state.rings);
}

function allMarked(state, ids) {
  return ids.every((id) => state.marks.includes(id));
}

/** True without a door, or when every bell and terrace the door needs is awake. */
export function courtDoorOpen(state) {
  const { door } = courtRoom(state);
  return !door || allMarked(state, door.needs);
}

// ---------------------------------------------------------------------------------------------
// The walking graph, cached per room under everything that changes it.

const graphCaches = new WeakMap();

function pairSet(pairs) {
  const set = new Set();
  for (const [a, b] of pairs) {
    set.add(`${a}\n${b}`);
    set.add(`${b}\n${a}`);
  }
  return set;
}

const pairSets = new WeakMap();

function roomPairs(room) {
  let sets = pairSets.get(room);
  if (!sets) {
    sets = { stairs: pairSet(room.stairs), seams: pairSet(room.seams) };
    pairSets.set(room, sets);
  }
  return sets;
}

function edgesOf(state, tiles, options) {
  const room = courtRoom(state);
  const perspective = options.perspective !== false;
  const doors = options.doors !== false;
  const blocked = doors && room.door && !courtDoorOpen(state) ? room.door.id : null;
  const { stairs, seams } = roomPairs(room);
  const projected = perspective ? tiles.map((tile) => courtProject(tile, state.view)) : null;
  const edges = [];
  for (let i = 0; i < tiles.length; i += 1) {
    const a = tiles[i];
    if (a.id === blocked) continue;
    for (let j = i + 1; j < tiles.length; j += 1) {
      const b = tiles[j];
      if (b.id === blocked) continue;
      const m = Math.abs(a.x - b.x) + Math.abs(a.y - b.y);
      const dz = Math.abs(a.z - b.z);
      let type = null;
      if (dz === 0 && m === 1) type = 'walk';
      else if (dz === 1 && m === 1 && stairs.has(`${a.id}\n${b.id}`)) type = 'stair';
      else if (perspective && dz >= 1 && dz <= 2 && seams.has(`${a.id}\n${b.id}`) && samePoint(projected[i], projected[j])) type = 'seam';
      if (type) edges.push({ a: a.id, b: b.id, type, z1: a.z, z2: b.z });
    }
  }
  return edges;
}

/**
 * Every edge of the run: `walk` between touching tiles of one storey, `stair` across one storey
 * where the room lists the pair, `seam` where the room lists the pair and the view lays one tile
 * exactly over the other. Options `perspective` (seams) and `doors` (a closed door has no edges)
 * are both on by default.
 */
export function courtEdges(state, options = {}) {
  return edgesOf(state, courtTiles(state), options);
}

// The cache key of a state: a small integer when every value is a whole quarter (the solver's
// case, where building texts would dominate), else text.
function graphKey(state, perspective, doors, doorOpen) {
  const { view, rings, echo, lift } = state;
  let key = 0;
  let whole = Number.isInteger(view) && view >= 0 && view < 4 && (lift === 0 || lift === 1)
    && (echo === null || (Number.isInteger(echo) && echo >= 0 && echo < 4)) && rings.length <= 8;
  for (let i = 0; whole && i < rings.length; i += 1) {
    const angle = rings[i];
    if (!Number.isInteger(angle) || angle < 0 || angle > 3) whole = false;
    else key = key * 4 + angle;
  }
  if (!whole) return `${view}|${rings.join(',')}|${echo}|${lift}|${perspective}|${doors}|${doorOpen}`;
  key = key * 4 + view;
  key = key * 5 + (echo === null ? 4 : echo);
  key = key * 2 + lift;
  key = key * 8 + (perspective ? 4 : 0) + (doors ? 2 : 0) + (doorOpen ? 1 : 0);
  return key;
}

function cacheEntry(state, options) {
  const room = courtRoom(state);
  const perspective = options.perspective !== false;
  const doors = options.doors !== false;
  const key = graphKey(state, perspective, doors, courtDoorOpen(state));
  let cache = graphCaches.get(room);
  if (!cache) {
    cache = new Map();
    graphCaches.set(room, cache);
  }
  let entry = cache.get(key);
  if (!entry) {
    const tiles = courtTiles(state);
    const graph = new Map(tiles.map((tile) => [tile.id, []]));
    for (const edge of edgesOf(state, tiles, { perspective, doors })) {
      graph.get(edge.a).push(edge.b);
      graph.get(edge.b).push(edge.a);
    }
    entry = { tiles, byId: new Map(tiles.map((tile) => [tile.id, tile])), graph };
    if (cache.size >= GRAPH_CACHE_LIMIT) cache.clear();
    cache.set(key, entry);
  }
  return entry;
}

/**
 * Tile id → neighbour ids, in the order the edges were found. Cached and shared: read, never
 * change it.
 */
export function courtGraph(state, options = {}) {
  return cacheEntry(state, options).graph;
}

function bfs(graph, from, to) {
  if (!graph.has(from) || !graph.has(to)) return null;
  if (from === to) return [];
  const parent = new Map([[from, null]]);
  const queue = [from];
  for (let head = 0; head < queue.length; head += 1) {
    const at = queue[head];
    for (const next of graph.get(at)) {
      if (parent.has(next)) continue;
      parent.set(next, at);
      if (next === to) {
        const path = [];
        for (let step = to; step !== from; step = parent.get(step)) path.push(step);
        return path.reverse();
      }
      queue.push(next);
    }
  }
  return null;
}

/**
 * The shortest route to `to` as the tile ids of each step (an empty list when already there),
 * or null when either tile is missing or no route exists. `from` defaults to the figure's tile.
 */
export function courtPath(state, to, from = state.player, options = {}) {
  return bfs(courtGraph(state, options), from, to);
}

/** Sources all awake and each joined to the receiver by walking and stairs (seams do not carry). */
export function courtCircuit(state) {
  const { circuit } = courtRoom(state);
  if (!circuit) return true;
  if (!allMarked(state, circuit.sources)) return false;
  const graph = courtGraph(state, { perspective: false, doors: true });
  return circuit.sources.every((source) => bfs(graph, circuit.receiver, source) !== null);
}

/** The same test as the circuit: the receiver lights when it holds. */
export function courtPowered(state) {
  return courtCircuit(state);
}

/** Whether the goal lets the figure in: the circuit (if any) holds and every needed mark is set. */
export function goalOpen(state) {
  const room = courtRoom(state);
  if (room.circuit && !courtCircuit(state)) return false;
  return allMarked(state, room.goalNeeds || []);
}

/**
 * Tiles of the listed seam pairs that meet their partner on screen from at least one of the four
 * views, at the run's current gallery angles, echo and lift.
 */
export function courtSeamCandidates(state) {
  const room = courtRoom(state);
  const { byId } = cacheEntry(state, {});
  const found = new Set();
  for (const [a, b] of room.seams) {
    const ta = byId.get(a);
    const tb = byId.get(b);
    if (!ta || !tb) continue;
    const dz = Math.abs(ta.z - tb.z);
    if (dz < 1 || dz > 2) continue;
    for (let view = 0; view < 4; view += 1) {
      if (samePoint(courtProject(ta, view), courtProject(tb, view))) {
        found.add(a);
        found.add(b);
        break;
      }
    }
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Runs and actions

/** A fresh run of chapter `room` (0 … 7), or of the courtyard grown from `seed` when it is an integer. */
export function newCourtRun(room = 0, seed) {
  const run = { room };
  if (Number.isInteger(seed)) {
    run.seed = seed >>> 0;
    run.generatorVersion = 1;
  }
  const definition = courtRoom(run);
  Object.assign(run, {
    version: RUN_VERSION,
    view: definition.view,
    lift: 0,
    rings: definition.rings.map((ring) => ring.angle || 0),
    echo: null,
    player: 'start',
    marks: [],
    steps: 0,
    solved: false,
    hints: 0,
  });
  return run;
}

function turn(value, delta) {
  return delta < 0 ? (value + 3) % 4 : (value + 1) % 4;
}

function hubIndex(room, player) {
  return room.rings.findIndex((ring) => `${ring.id}-hub` === player);
}

/** Whether the figure can walk to the echo gallery's hub with the echo at `echo` (null: none). */
function reachesEchoHub(state, room, echo) {
  const hub = `${room.rings[room.echo.ring].id}-hub`;
  return courtPath({ ...state, echo }, hub) !== null;
}

function refuse(message) {
  return { changed: false, message };
}

/**
 * Applies `action` ({ type: view | ring | echo | lift | move, delta, to }) to the run in place.
 * Returns { changed, message }; a refused action leaves the run untouched.
 */
export function courtAction(state, action) {
  const type = action && action.type;
  if (!ACTION_TYPES.has(type)) return refuse(MESSAGES.unknown);
  if (state.solved) return refuse(MESSAGES.solved);
  const room = courtRoom(state);
  if (type === 'view') {
    state.view = turn(state.view, action.delta);
  } else if (type === 'ring') {
    if (room.rings.length === 0) return refuse(MESSAGES.noGallery);
    const index = hubIndex(room, state.player);
    if (index < 0) return refuse(MESSAGES.offHub);
    state.rings = state.rings.map((angle, i) => (i === index ? turn(angle, action.delta) : angle));
  } else if (type === 'lift') {
    if (!room.lift || state.player !== 'lift-hub') return refuse(MESSAGES.offLift);
    state.lift = state.lift === 1 ? 0 : 1;
  } else if (type === 'echo') {
    if (!room.echo) return refuse(MESSAGES.noEcho);
    if (state.player !== room.echo.from) return refuse(MESSAGES.offTerrace);
    if (state.echo !== null) {
      if (!reachesEchoHub(state, room, null)) return refuse(MESSAGES.echoHolds);
      state.echo = null;
    } else {
      state.echo = state.rings[room.echo.ring];
    }
  } else {
    const neighbours = courtGraph(state).get(state.player) || [];
    if (!neighbours.includes(action.to)) return refuse(MESSAGES.notJoined);
    if (action.to === room.goal && !goalOpen(state)) {
      return refuse(room.door ? MESSAGES.doorClosed : MESSAGES.circuitOpen);
    }
    state.player = action.to;
    const tile = cacheEntry(state, {}).byId.get(action.to);
    if ((tile.kind === 'bell' || tile.kind === 'memory') && !state.marks.includes(tile.id)) {
      state.marks = [...state.marks, tile.id];
    }
    if (state.player === room.goal) state.solved = true;
  }
  state.steps += 1;
  return { changed: true, message: state.solved ? MESSAGES.remembered : '' };
}

// ---------------------------------------------------------------------------------------------
// Restoring stored runs. Stored data may be anything; every field is taken only when it is valid.

// Stored runs are JSON data; a plain copy of whatever arrived (null when it cannot be copied:
// cycles, throwing getters) can then be read without guarding every access.
function plainCopy(value) {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function quarterOrNull(value) {
  return Number.isInteger(value) && value >= 0 && value <= 3 ? value : null;
}

function markIds(room) {
  return new Set(room.tiles.map(([id]) => id).filter((id) => {
    const kind = fixedKind(id);
    return kind === 'bell' || kind === 'memory';
  }));
}

function restoredMarks(room, value) {
  const allowed = markIds(room);
  if (!Array.isArray(value) || !value.every((id) => typeof id === 'string' && allowed.has(id))) return [];
  return [...new Set(value)];
}

function restoredHints(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  return Math.min(3, Math.max(0, Math.floor(value)));
}

function hasTile(state, id) {
  return typeof id === 'string' && cacheEntry(state, {}).byId.has(id);
}

// Saves of the first version had one gallery with a `hinge` angle and unprefixed tile names.
// The result is a current run, so restoring it again cannot come back here.
function migrateLegacy(raw, room) {
  const gallery = room.rings[0];
  const hinge = raw.hinge;
  const migrated = {
    room: raw.room,
    version: RUN_VERSION,
    view: raw.view,
    rings: room.rings.map((ring, index) => (index === 0 && Number.isInteger(hinge) ? ((hinge % 4) + 4) % 4 : ring.angle)),
    echo: raw.echo,
    player: 'start',
    marks: raw.marks,
    steps: raw.steps,
    hints: raw.hints,
  };
  for (const key of ['seed', 'generatorVersion']) {
    if (raw[key] !== undefined) migrated[key] = raw[key];
  }
  const player = raw.player;
  const echoHeld = quarterOrNull(migrated.echo) !== null;
  if (typeof player === 'string' && gallery) {
    const arm = /^arm-(-?\d+)$/.exec(player);
    const echo = /^echo-(-?\d+)$/.exec(player);
    if (arm) migrated.player = `${gallery.id}-arm-${Number(arm[1])}`;
    else if (echo && echoHeld) migrated.player = `${gallery.id}-echo-${Number(echo[1])}`;
    else if (player === 'hub') migrated.player = `${gallery.id}-hub`;
    else migrated.player = player;
  } else if (typeof player === 'string') {
    migrated.player = player;
  }
  // A name that matches no tile falls back to the start when the run is restored.
  return migrated;
}

/** A valid run from stored data of any shape; an unusable room, version or seed gives chapter I. */
export function restoreCourtRun(stored) {
  const raw = plainCopy(stored);
  if (!isPlainObject(raw)) return newCourtRun(0);
  const roomIndex = raw.room;
  if (!Number.isInteger(roomIndex) || roomIndex < 0 || roomIndex > 7) return newCourtRun(0);
  const version = raw.version;
  const seed = raw.seed;
  const hasSeed = seed !== undefined && seed !== null;
  if (hasSeed && (!Number.isInteger(seed) || seed < 0 || seed > MAX_SEED || raw.generatorVersion !== 1)) {
    return newCourtRun(0);
  }
  if (version === 1) {
    const legacyRoom = courtRoom(hasSeed ? { room: roomIndex, seed } : { room: roomIndex });
    return restoreCourtRun(migrateLegacy(raw, legacyRoom));
  }
  if (version !== 2 && version !== 3) return newCourtRun(0);

  const state = newCourtRun(roomIndex, hasSeed ? seed : undefined);
  const room = courtRoom(state);
  const lift = raw.lift;
  if (room.lift && (lift === 0 || lift === 1)) state.lift = lift;
  const view = quarterOrNull(raw.view);
  if (view !== null) state.view = view;
  const { rings } = raw;
  if (Array.isArray(rings)) {
    state.rings = state.rings.map((angle, index) => quarterOrNull(rings[index]) ?? angle);
  }
  const echo = quarterOrNull(raw.echo);
  if (room.echo && echo !== null) state.echo = echo;
  state.marks = restoredMarks(room, raw.marks);
  const steps = raw.steps;
  state.steps = Number.isSafeInteger(steps) && steps >= 0 ? steps : 0;
  state.hints = restoredHints(raw.hints);
  const player = raw.player;
  if (hasTile(state, player)) state.player = player;
  // Edited marks can close the door the figure stands on; a closed door has no way out.
  if (room.door && state.player === room.door.id && !courtDoorOpen(state)) state.player = 'start';

  // A figure left on the terrace without its echo and without a way back gets the first echo
  // angle that opens one, so the run can go on.
  if (room.echo && state.player === room.echo.from && state.echo === null && !reachesEchoHub(state, room, null)) {
    state.echo = [0, 1, 2, 3].find((angle) => reachesEchoHub(state, room, angle)) ?? 3;
  }
  state.solved = state.player === room.goal && goalOpen(state);
  return state;
}

export { lcgStep };

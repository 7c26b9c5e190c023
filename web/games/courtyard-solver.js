// Fairness proof for Zire Viraz rooms: explore every state the player can reach from the start,
// then walk backward from the solved ones. A room passes only when it can be solved and no
// reachable state is a dead end. Random courtyards are audited before a player sees them.
//
// Audits can take a second or more, so both the audit and the search over candidate seeds are
// steppers: `run(sliceMs)` works for about that long and returns null while unfinished. Time
// budgets count working time only, so a search cut into slices between other page work decides
// exactly as the same search run in one go.
import { courtRoom, courtGraph, courtAction, newCourtRun } from './courtyard-engine.js';

const CHECK_EVERY = 128;
const SLICE_CHECK_EVERY = 16;
const GOLDEN = 2654435761;
const ATTEMPTS = 12;
const FALLBACK_SEED = 1;

/** Budgets of the view's audits; the whole search gives up on candidates after `searchMs`. */
export const COURT_AUDIT_LIMITS = Object.freeze({
  maxStates: 16000,
  maxMs: 1100,
  fallbackMs: 2000,
  searchMs: 4000,
});

const now = () => performance.now();

/** The node key of a run: tile, view, angles, echo, lift and the sorted marks (not counters). */
export function courtStateKey(state) {
  const { marks } = state;
  const sorted = marks.length > 1 ? [...marks].sort() : marks;
  // The same text as JSON.stringify of the list for the rooms' plain ids, built without it:
  // the solver makes one key per accepted action.
  const names = sorted.length ? `"${sorted.join('","')}"` : '';
  return `["${state.player}",${state.view},[${state.rings.join(',')}],${state.echo},${state.lift ?? 0},[${names}]]`;
}

/**
 * The candidate actions of a run, in a fixed order: a forward view turn, a forward gallery turn
 * on a hub, the echo on the terrace, the lift on its tile, then a move to every neighbour.
 * Flags `view`, `ring`, `echo` and `lift` (all on by default) leave kinds out.
 */
export function courtActions(state, flags = {}) {
  if (state.solved) return [];
  const room = courtRoom(state);
  const actions = [];
  if (flags.view !== false) actions.push({ type: 'view', delta: 1 });
  if (flags.ring !== false && room.rings.some((ring) => `${ring.id}-hub` === state.player)) {
    actions.push({ type: 'ring', delta: 1 });
  }
  if (flags.echo !== false && room.echo && state.player === room.echo.from) actions.push({ type: 'echo' });
  if (flags.lift !== false && room.lift && state.player === 'lift-hub') actions.push({ type: 'lift' });
  for (const to of courtGraph(state).get(state.player) || []) actions.push({ type: 'move', to });
  return actions;
}

function copyRun(state) {
  return { ...state, rings: [...state.rings], marks: [...state.marks] };
}

/**
 * A stepwise audit of `start`. Options: `maxStates` (70000), `maxMs` (2500 ms of working time),
 * the flags of `courtActions`, and `clock` (a milliseconds function, for tests).
 * Returns { run(sliceMs = Infinity) → result or null while unfinished, states() }.
 */
export function startCourtAudit(start, options = {}) {
  const maxStates = options.maxStates ?? 70000;
  const maxMs = options.maxMs ?? 2500;
  const clock = options.clock || now;
  const nodes = [copyRun(start)];
  const index = new Map([[courtStateKey(start), 0]]);
  const preds = [[]];
  const parent = [-1];
  const via = [null];
  const wins = [];
  let next = 0;
  let worked = 0;
  let budgetChecked = -1;
  let result = null;

  function finish() {
    const reach = new Uint8Array(nodes.length);
    const queue = [...wins];
    for (const win of wins) reach[win] = 1;
    for (let head = 0; head < queue.length; head += 1) {
      for (const from of preds[queue[head]]) {
        if (!reach[from]) {
          reach[from] = 1;
          queue.push(from);
        }
      }
    }
    let winning = 0;
    for (const flag of reach) winning += flag;
    const solution = [];
    if (wins.length > 0) {
      for (let at = wins[0]; at > 0; at = parent[at]) solution.push(via[at]);
      solution.reverse();
    }
    let reason = 'ok';
    if (wins.length === 0) reason = 'unsolvable';
    else if (winning < nodes.length) reason = 'softlock';
    return { valid: reason === 'ok', reason, states: nodes.length, winning, solution, ms: worked };
  }

  function run(sliceMs = Infinity) {
    if (result) return result;
    const began = clock();
    const first = next;
    const spent = () => worked + (clock() - began);
    while (next < nodes.length) {
      if (next % CHECK_EVERY === 0 && budgetChecked !== next) {
        budgetChecked = next;
        if (nodes.length > maxStates || spent() > maxMs) {
          worked = spent();
          result = { valid: false, reason: 'budget', states: nodes.length };
          return result;
        }
      }
      // Slices end on a finer grid than the budget checks, so a slice overruns its time by
      // a few expansions at most.
      if (next % SLICE_CHECK_EVERY === 0 && next > first && clock() - began >= sliceMs) {
        worked = spent();
        return null;
      }
      const n = next;
      next += 1;
      const state = nodes[n];
      if (state.solved) {
        wins.push(n);
        continue;
      }
      for (const action of courtActions(state, options)) {
        const after = copyRun(state);
        if (!courtAction(after, action).changed) continue;
        const key = courtStateKey(after);
        let target = index.get(key);
        if (target === undefined) {
          target = nodes.length;
          index.set(key, target);
          nodes.push(after);
          preds.push([]);
          parent.push(n);
          via.push(action);
        }
        preds[target].push(n);
      }
    }
    worked = spent();
    result = finish();
    return result;
  }

  return { run, states: () => nodes.length };
}

/**
 * Audits a start state in one go: { valid, reason (ok, unsolvable, softlock, budget), states,
 * and when the exploration finished winning, solution, ms }. Options as `startCourtAudit`.
 */
export function analyseCourt(start, options = {}) {
  return startCourtAudit(start, options).run();
}

/** The structure of a generated room as text; seeds that grow the same courtyard share it. */
export function generatedFingerprint(room) {
  return JSON.stringify([
    room.family, room.tiles, room.rings, room.echo, room.circuit, room.stairs, room.seams,
    room.lift, room.door, room.goalNeeds,
  ]);
}

/**
 * A stepwise search for a fair random courtyard from `seed`: up to twelve candidate seeds, each
 * audited within the view's budgets and skipped when its structure is in `avoid`; after twelve
 * failures, or once `searchMs` of working time is spent on candidates, the known-good seed 1.
 * `run(sliceMs)` returns null while unfinished, then { run, audit, fingerprint, attempt } or
 * { …, fallback: true }; it throws "No verified courtyard available" when even seed 1 fails.
 * `progress()` tells { attempt, states } for the page to show.
 */
export function startCourtSearch(seed, avoid = [], options = {}) {
  const limits = { ...COURT_AUDIT_LIMITS, ...options };
  const clock = limits.clock || now;
  const avoided = new Set(avoid);
  let attempt = 0;
  let candidate = null;
  let searched = 0;
  let fallback = null;
  let result = null;

  function prepare(candidateSeed) {
    const run = newCourtRun(0, candidateSeed);
    return { run, fingerprint: generatedFingerprint(courtRoom(run)), audit: null };
  }

  function run(sliceMs = Infinity) {
    if (result) return result;
    const began = clock();
    const left = () => sliceMs - (clock() - began);
    // Every call makes some progress, however thin its slice.
    let moved = false;
    while (!fallback && attempt < ATTEMPTS && searched < limits.searchMs) {
      if (moved && left() <= 0) return null;
      moved = true;
      if (!candidate) {
        candidate = prepare((seed + attempt * GOLDEN) % 2 ** 32);
        if (avoided.has(candidate.fingerprint)) {
          candidate = null;
          attempt += 1;
          continue;
        }
        candidate.audit = startCourtAudit(candidate.run, { maxStates: limits.maxStates, maxMs: limits.maxMs, clock });
      }
      const sliceStart = clock();
      const audit = candidate.audit.run(left());
      searched += clock() - sliceStart;
      if (!audit) return null;
      if (audit.valid) {
        result = { run: candidate.run, audit, fingerprint: candidate.fingerprint, attempt };
        return result;
      }
      candidate = null;
      attempt += 1;
    }
    if (!fallback) {
      fallback = prepare(FALLBACK_SEED);
      fallback.audit = startCourtAudit(fallback.run, { maxStates: limits.maxStates, maxMs: limits.fallbackMs, clock });
    }
    const audit = fallback.audit.run(Math.max(left(), 1));
    if (!audit) return null;
    if (!audit.valid) throw new Error('No verified courtyard available');
    result = { run: fallback.run, audit, fingerprint: fallback.fingerprint, fallback: true };
    return result;
  }

  function progress() {
    const current = fallback || candidate;
    return { attempt, fallback: Boolean(fallback), states: current && current.audit ? current.audit.states() : 0 };
  }

  return { run, progress };
}

/** The search of `startCourtSearch` in one go. */
export function validatedCourt(seed, avoid = [], options = {}) {
  return startCourtSearch(seed, avoid, options).run();
}

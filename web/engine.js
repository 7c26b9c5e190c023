// Tempo helpers and the blind sample duel. Pure: values in, new values out; nothing here touches
// the document, timers, storage, audio or the bridge.

const MIN_BPM = 20;
const MAX_BPM = 400;
const NOTE_DENOMINATORS = [1, 2, 4, 8, 16, 32];

/**
 * The tempo as a number when it is a usable BPM (20..400, fractions kept), else null.
 * Anything the user or the host hands us goes through here first, so strings are converted.
 */
export function validBpm(value) {
  // Number(null) and Number('') are 0 and Number([]) is 0 too; none of them is a tempo anyone
  // typed, and 0 is refused by the range anyway.
  let bpm;
  try {
    bpm = Number(value);
  } catch {
    // Symbols and objects with hostile valueOf cannot be converted; they are simply not a tempo.
    return null;
  }
  return Number.isFinite(bpm) && bpm >= MIN_BPM && bpm <= MAX_BPM ? bpm : null;
}

/**
 * Note lengths in milliseconds for whole to 1/32 notes: straight, dotted and triplet.
 * @throws {RangeError} when the tempo is not a valid BPM.
 */
export function beatTimes(bpm) {
  const tempo = validBpm(bpm);
  if (tempo === null) throw new RangeError('BPM must be 20–400');
  return NOTE_DENOMINATORS.map((denominator) => {
    const straight = (60000 / tempo) * 4 / denominator;
    return { label: `1/${denominator}`, straight, dotted: straight * 1.5, triplet: straight * 2 / 3 };
  });
}

/** The value limited to min..max. */
export function clamp(value, min, max) {
  return Math.min(max, Math.max(min, value));
}

// ---------------------------------------------------------------------------------------------
// Sample duel

function freezeState(pending, kept, rejected, round, history) {
  return Object.freeze({
    pending: Object.freeze(pending),
    kept: Object.freeze(kept),
    rejected: Object.freeze(rejected),
    round,
    history: Object.freeze(history),
  });
}

/**
 * A new duel over the ids in the order given (the page shuffles them first).
 * @throws {RangeError} for fewer than two ids; {Error} for duplicate ids.
 */
export function createDuel(ids) {
  if (!Array.isArray(ids) || ids.length < 2) throw new RangeError('Import at least two samples');
  if (new Set(ids).size !== ids.length) throw new Error('Sample IDs must be unique');
  return freezeState([...ids], [], [], 0, []);
}

/** True once fewer than two samples wait to be judged. */
function finished(state) {
  return state.pending.length < 2;
}

/**
 * Judges the current pair. `picks` lists the pair positions to keep: 0 = A, 1 = B.
 * [0, 1] keeps both, [] rejects both. A finished duel is returned unchanged.
 * @throws {RangeError} for any pick other than 0 or 1.
 */
export function pickDuel(state, picks) {
  if (finished(state)) return state;
  if (!Array.isArray(picks) || picks.some((pick) => pick !== 0 && pick !== 1)) {
    throw new RangeError('Invalid selection');
  }
  const pair = state.pending.slice(0, 2);
  // A pick named twice still keeps that sample once; walking the pair (not the picks) also keeps
  // A before B whatever order the picks came in.
  const kept = [...state.kept];
  const rejected = [...state.rejected];
  pair.forEach((id, position) => (picks.includes(position) ? kept : rejected).push(id));
  const snapshot = Object.freeze({
    pending: Object.freeze([...state.pending]),
    kept: Object.freeze([...state.kept]),
    rejected: Object.freeze([...state.rejected]),
    round: state.round,
  });
  return freezeState(state.pending.slice(2), kept, rejected, state.round + 1,
    [...state.history, snapshot]);
}

/** Goes back one judged pair; with nothing to undo the state comes back unchanged. */
export function undoDuel(state) {
  if (state.history.length === 0) return state;
  const snapshot = state.history[state.history.length - 1];
  return freezeState([...snapshot.pending], [...snapshot.kept], [...snapshot.rejected],
    snapshot.round, state.history.slice(0, -1));
}

/** The kept ids followed by any still pending (the odd sample out is never paired). */
export function duelWinners(state) {
  return [...state.kept, ...state.pending];
}

const MATCH_OFF_GAIN = 0.65;
const TARGET_RMS = 0.15;
const PEAK_CEILING = 0.8;
const MAX_BOOST = 4;
const ACTIVE_FLOOR = 0.001;

/**
 * Audition gain for one sample given its channels (arrays of samples). Matched, the RMS of the
 * audible samples is brought to 0.15 while the peak stays at or under 0.8 and the boost at or
 * under 4; a silent sample gets 0 so nothing is sent at full level by mistake.
 */
export function previewGain(channels, match = true) {
  if (!match) return MATCH_OFF_GAIN;
  let peak = 0;
  let sumSquares = 0;
  let count = 0;
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i += 1) {
      const magnitude = Math.abs(channel[i]);
      if (magnitude > peak) peak = magnitude;
      if (magnitude > ACTIVE_FLOOR) {
        sumSquares += magnitude * magnitude;
        count += 1;
      }
    }
  }
  if (count === 0 || peak === 0) return 0;
  return Math.min(TARGET_RMS / Math.sqrt(sumSquares / count), PEAK_CEILING / peak, MAX_BOOST);
}

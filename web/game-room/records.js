// The room's bookkeeping on a game's saved record: merging a game's save patch, counting plays and
// adding play time. Pure: records in, new records out.

/** Keys of a game's record that belong to the room; a game's own patch never overwrites them. */
const ROOM_KEYS = new Set(['sessions', 'seconds']);

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A stored counter as a whole number of at least 0 (a damaged value counts as 0). */
export function storedCount(value) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

/**
 * The record with a game's save patch laid over it: keys replaced shallowly, except `court`,
 * which is merged one level deeper so that what the game does not send (the court's audio
 * settings, written by the dialog's controls) survives. A patch is copied through JSON, so what
 * lands in the profile is plain data the game can no longer change behind the room's back.
 */
export function applyGamePatch(record, patch) {
  const next = isRecord(record) ? { ...record } : {};
  if (!isRecord(patch)) return next;
  const copy = JSON.parse(JSON.stringify(patch));
  for (const [key, value] of Object.entries(copy)) {
    if (ROOM_KEYS.has(key)) continue;
    if (key === 'court' && isRecord(value)) next.court = { ...(isRecord(next.court) ? next.court : {}), ...value };
    else next[key] = value;
  }
  return next;
}

/** The record with one more play counted. */
export function countPlay(record) {
  const next = isRecord(record) ? { ...record } : {};
  next.sessions = storedCount(next.sessions) + 1;
  return next;
}

/**
 * Adds unrecorded play time to the record's whole seconds. The part that does not make a whole
 * second is carried to the next recording instead of being dropped, so frequent pauses never
 * lose time. Returns { record, carry }.
 */
export function addPlayTime(record, unrecorded) {
  const next = isRecord(record) ? { ...record } : {};
  const time = Number.isFinite(unrecorded) ? unrecorded : 0;
  const added = Math.max(0, Math.round(time));
  next.seconds = storedCount(next.seconds) + added;
  return { record: next, carry: time - added };
}

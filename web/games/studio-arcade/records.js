// The scores falling blocks and sky patrol keep between games: the best score, and for falling
// blocks the best per mode key ("forty", "endless", "daily:2025-03-09"), latest forty keys only.

const KEEP_RECORDS = 40;

const score = (value) => typeof value === 'number' && Number.isFinite(value) && value >= 0;

/** A stored best score, or 0. */
export function readBest(value) {
  return score(value) ? value : 0;
}

/** Stored per-mode records: only finite scores ≥ 0, the latest forty keys in their order. */
export function readRecords(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const kept = Object.entries(value).filter(([, best]) => score(best));
  return Object.fromEntries(kept.slice(-KEEP_RECORDS));
}

/** The records with `key` raised to `value` (when higher) and moved to the latest place. */
export function raiseRecord(records, key, value) {
  const { [key]: previous, ...others } = records;
  const kept = Object.entries(others).slice(-(KEEP_RECORDS - 1));
  return Object.fromEntries([...kept, [key, Math.max(score(previous) ? previous : 0, value)]]);
}

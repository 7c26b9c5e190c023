// Chapter progress of the Zire Viraz: what the saved `court` record restores to, what a solve
// adds, and the save patch. Progress only grows: undo and restarts never take a chapter back.
import { restoreCourtRun } from '../courtyard-engine.js';

export const CHAPTER_COUNT = 8;
const LAST_CHAPTER = CHAPTER_COUNT - 1;
const RECENT_KEPT = 4;

// The saved record is JSON data; a plain copy of it (an empty record when it cannot be copied)
// is read without guarding every access.
function plainRecord(value) {
  try {
    const copy = JSON.parse(JSON.stringify(value ?? {}));
    return copy !== null && typeof copy === 'object' && !Array.isArray(copy) ? copy : {};
  } catch {
    return {};
  }
}

const listOf = (value) => (Array.isArray(value) ? value : []);

/**
 * The game's progress from its saved `court` record (any shape): the run in play, `unlocked`,
 * `completed` (ascending), `campaignRun`, `randomClears` and the last four `recent` fingerprints.
 */
export function restoreProgress(court) {
  const saved = plainRecord(court);
  const run = restoreCourtRun(saved.run);
  const storedUnlocked = saved.unlocked;
  let unlocked = typeof storedUnlocked === 'number' && Number.isFinite(storedUnlocked)
    ? Math.floor(Math.min(LAST_CHAPTER, Math.max(0, storedUnlocked)))
    : 0;
  const completed = [...new Set(listOf(saved.completed)
    .filter((n) => Number.isInteger(n) && n >= 0 && n <= LAST_CHAPTER))].sort((a, b) => a - b);
  // Saves from the three-chapter game knew nothing of later chapters: finishing its last one
  // opens the fourth, and anything completed opens the chapter after it.
  if (completed.includes(2)) unlocked = Math.max(unlocked, 3);
  if (completed.length > 0) unlocked = Math.max(unlocked, Math.min(LAST_CHAPTER, completed.at(-1) + 1));
  unlocked = Math.max(unlocked, run.room);
  const { campaignRun, randomClears } = saved;
  return {
    run,
    unlocked,
    completed,
    campaignRun: campaignRun !== null && typeof campaignRun === 'object' && !Array.isArray(campaignRun) ? campaignRun : null,
    randomClears: Number.isSafeInteger(randomClears) && randomClears > 0 ? randomClears : 0,
    recent: listOf(saved.recent).filter((item) => typeof item === 'string').slice(-RECENT_KEPT),
  };
}

/** Counts a solve of the run in play: a random clear, or a chapter completed and the next opened. */
export function recordSolve(progress) {
  if (Number.isInteger(progress.run.seed)) {
    progress.randomClears += 1;
    return;
  }
  const chapter = progress.run.room;
  if (!progress.completed.includes(chapter)) {
    progress.completed = [...progress.completed, chapter].sort((a, b) => a - b);
  }
  progress.unlocked = Math.max(progress.unlocked, Math.min(LAST_CHAPTER, chapter + 1));
}

/** Keeps a new random courtyard's fingerprint among the last four. */
export function rememberCourt(progress, fingerprint) {
  progress.recent = [...progress.recent, fingerprint].slice(-RECENT_KEPT);
}

/** The save patch: the game's own keys of `court`, deep-copied; the audio settings are not the game's. */
export function progressPatch(progress) {
  return {
    court: structuredClone({
      run: progress.run,
      unlocked: progress.unlocked,
      completed: progress.completed,
      campaignRun: progress.campaignRun,
      randomClears: progress.randomClears,
      recent: progress.recent,
    }),
  };
}

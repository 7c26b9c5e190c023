// The profile: the one JSON-shaped value that holds every piece of page state. This module makes
// fresh profiles and repairs whatever comes back from storage or the host project. It never
// throws: a stored value of the wrong shape is replaced field by field, never refused.

const GAME_KEYS = Object.freeze(['arcade', 'fishing', 'merge', 'mines', 'expedition', 'greenhouse', 'blocks', 'sky']);
const MAX_NOTES = 200;
const MAX_NOTE_TEXT = 50000;
const MAX_PROJECT_NAME = 80;
const DEFAULT_PROJECT_NAME = '未命名工程';
const PROJECT_ID = /^[0-9a-f-]{36}$/;

function randomId() {
  return globalThis.crypto.randomUUID();
}

// Reads one field without letting a hostile getter or proxy escape as an exception.
function read(value, key) {
  try {
    return value[key];
  } catch {
    return undefined;
  }
}

function isArray(value) {
  try {
    return Array.isArray(value);
  } catch {
    return false;
  }
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !isArray(value);
}

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

function defaultNotes(now) {
  return [
    { id: 'welcome', text: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', done: false, date: now },
    { id: 'next-session', text: '（示例）下次开工：\n听一遍整体，再决定要改什么。', done: false, date: now },
  ];
}

function emptyGames() {
  const games = {};
  for (const key of GAME_KEYS) games[key] = {};
  return games;
}

/** A fresh default profile; each call gets a new project id and new note dates. */
export function newProfile(reduceMotion = false) {
  const now = Date.now();
  return {
    schemaVersion: 3,
    bpm: 120,
    sound: false,
    reduceMotion: reduceMotion === true,
    pongBest: 0,
    fishBest: 0,
    libraryProject: { id: randomId(), name: DEFAULT_PROJECT_NAME },
    games: emptyGames(),
    lastGame: 'expedition',
    notes: defaultNotes(now),
    worklog: { version: 1, entries: [], session: null, lastSession: null },
    reference: { version: 1, decisions: [], settings: { length: 8, match: true, volume: 0.8 } },
    tempoTool: { a4: 440, sampleRate: 48000, beatsPerBar: 4, beatUnit: 4 },
  };
}

function repairBest(value, fallback) {
  return finite(value) ? Math.max(0, Math.floor(value)) : fallback;
}

function repairProject(value, fallback) {
  if (!isPlainObject(value)) return fallback;
  const id = read(value, 'id');
  if (typeof id !== 'string' || !PROJECT_ID.test(id)) return fallback;
  const stored = read(value, 'name');
  let name = '';
  if (stored !== undefined && stored !== null) {
    try {
      name = String(stored);
    } catch {
      name = '';
    }
  }
  return { id, name: (name || DEFAULT_PROJECT_NAME).slice(0, MAX_PROJECT_NAME) };
}

function repairGames(value, fallback) {
  if (!isPlainObject(value)) return fallback;
  const games = emptyGames();
  for (const key of GAME_KEYS) {
    const game = read(value, key);
    if (!isPlainObject(game)) continue;
    try {
      games[key] = { ...game };
    } catch {
      games[key] = {};
    }
  }
  return games;
}

function repairNote(value, index, now) {
  const id = read(value, 'id');
  const text = read(value, 'text');
  const date = read(value, 'date');
  return {
    id: typeof id === 'string' ? id : `restored-${index}`,
    text: typeof text === 'string' ? text.slice(0, MAX_NOTE_TEXT) : '',
    done: read(value, 'done') === true,
    date: finite(date) && date > 0 ? date : now,
  };
}

function repairNotes(value, fallback, now) {
  if (!isArray(value)) return fallback;
  const notes = [];
  try {
    const length = value.length;
    for (let i = 0; i < length && notes.length < MAX_NOTES; i += 1) {
      const item = read(value, i);
      if (isPlainObject(item)) notes.push(repairNote(item, notes.length, now));
    }
  } catch {
    // A list that fails half-way keeps what was read before the failure.
  }
  return notes;
}

/**
 * Repairs any value into a profile: the defaults of `newProfile(reduceMotion)`, overwritten field by
 * field by whatever passes that field's rule. Unknown keys are dropped; nothing here throws.
 */
export function normalizeProfile(raw, reduceMotion = false) {
  const profile = newProfile(reduceMotion);
  if (!isPlainObject(raw)) return profile;
  const now = Date.now();

  const bpm = read(raw, 'bpm');
  if (finite(bpm) && bpm >= 20 && bpm <= 400) profile.bpm = bpm;
  const sound = read(raw, 'sound');
  if (typeof sound === 'boolean') profile.sound = sound;
  const motion = read(raw, 'reduceMotion');
  if (typeof motion === 'boolean') profile.reduceMotion = motion;
  profile.pongBest = repairBest(read(raw, 'pongBest'), profile.pongBest);
  profile.fishBest = repairBest(read(raw, 'fishBest'), profile.fishBest);
  profile.libraryProject = repairProject(read(raw, 'libraryProject'), profile.libraryProject);
  profile.games = repairGames(read(raw, 'games'), profile.games);
  const lastGame = read(raw, 'lastGame');
  if (typeof lastGame === 'string' && GAME_KEYS.includes(lastGame)) profile.lastGame = lastGame;
  profile.notes = repairNotes(read(raw, 'notes'), profile.notes, now);
  // The tools repair their own slices when they are mounted or updated.
  for (const slice of ['worklog', 'reference', 'tempoTool']) {
    const value = read(raw, slice);
    if (isPlainObject(value)) profile[slice] = value;
  }
  return profile;
}

/**
 * The project profile with the game progress (`games`, `lastGame`) of the shared cross-project
 * entry, when that entry carries a games object.
 */
export function mergeProjectAndShared(project, shared, reduceMotion = false) {
  const profile = normalizeProfile(project, reduceMotion);
  if (!isPlainObject(shared) || !isPlainObject(read(shared, 'games'))) return profile;
  const progress = normalizeProfile(shared, reduceMotion);
  profile.games = progress.games;
  profile.lastGame = progress.lastGame;
  return profile;
}

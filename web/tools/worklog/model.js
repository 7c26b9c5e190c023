// The work log's data: limits, repair of stored values, the record operations and the character
// budget. Pure: every operation repairs its input first and returns a new state; nothing here
// touches the document, storage or the bridge.

export const WORKLOG_VERSION = 1;

export const WORKLOG_STATUSES = Object.freeze(['open', 'tried', 'adopted', 'parked']);

export const WORKLOG_STATUS_LABELS = Object.freeze({
  open: '未完成',
  tried: '已尝试',
  adopted: '已采纳',
  parked: '搁置',
});

export const WORKLOG_LIMITS = Object.freeze({
  entries: 200,
  decisions: 100,
  sessions: 50,
  referenceIds: 20,
  importCharacters: 400000,
  stateCharacters: 80000,
  text: Object.freeze({
    problem: 900,
    attempt: 900,
    result: 900,
    nextStep: 240,
    versionName: 60,
    section: 24,
    decisionSummary: 400,
    decisionChoice: 80,
    decisionReason: 600,
    sessionSummary: 900,
    nextSessionText: 240,
    noteText: 50000,
    title: 120,
  }),
});

const TEXT = WORKLOG_LIMITS.text;
const ID_CHARACTERS = 120;
const MAX_TIME = 8640000000000000;
// Stored lists are read only this far, however long they are.
const STORED_DECISIONS = 200;
const STORED_SESSIONS = 100;
const SESSION_ENTRY_IDS = 60;
const SESSION_CARRY_IDS = 40;
const NOTES_READ = 200;
const REFERENCE_ID_SEPARATORS = /[,，;；\s]+/;

// ---------------------------------------------------------------------------------------------
// Reading values of unknown shape without letting a hostile getter or proxy escape.

function read(value, key) {
  try {
    return value[key];
  } catch {
    return undefined;
  }
}

function isList(value) {
  try {
    return Array.isArray(value);
  } catch {
    return false;
  }
}

function isRecord(value) {
  return value !== null && typeof value === 'object' && !isList(value);
}

/** The elements of a stored list in order (nothing for anything else); the caller stops early. */
function* eachItem(value) {
  if (!isList(value)) return;
  let length = 0;
  try {
    length = value.length;
  } catch {
    return;
  }
  for (let i = 0; i < length; i += 1) yield read(value, i);
}

/** The first `limit` elements of a stored list that pass `keep`. */
function listHead(value, limit, keep = () => true) {
  const items = [];
  for (const item of eachItem(value)) {
    if (items.length >= limit) break;
    if (keep(item)) items.push(item);
  }
  return items;
}

/** Text as stored: line breaks normalised to "\n", trimmed, cut to `limit`. */
export function cleanText(value, limit) {
  if (typeof value !== 'string') return '';
  return value.replace(/\r\n?/g, '\n').trim().slice(0, limit);
}

function cleanId(value) {
  return typeof value === 'string' ? value.trim().slice(0, ID_CHARACTERS) : '';
}

function cleanTime(value) {
  return typeof value === 'number' && Number.isFinite(value) && value > 0
    ? Math.min(Math.floor(value), MAX_TIME)
    : null;
}

/** The first usable time among the given stored values, else now. */
function timeOf(now, ...values) {
  for (const value of values) {
    const time = cleanTime(value);
    if (time !== null) return time;
  }
  return now;
}

let idCounter = 0;

/** A new record id: the prefix, "-" and a random UUID (or a time-and-counter form without one). */
export function newId(prefix) {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.randomUUID === 'function') return `${prefix}-${crypto.randomUUID()}`;
  idCounter += 1;
  const random = Math.random().toString(36).slice(2, 8).padEnd(6, '0');
  return [prefix, Date.now().toString(36), idCounter.toString(36), random].join('-');
}

/** The stored id unless it is empty or taken; then a new one. Records the id as taken. */
function uniqueId(stored, prefix, taken) {
  let id = cleanId(stored);
  if (!id || taken.has(id)) id = newId(prefix);
  taken.add(id);
  return id;
}

function validStatus(value) {
  return WORKLOG_STATUSES.includes(value) ? value : null;
}

/**
 * Reference ids from a list or from a text split at commas, semicolons (half and full width)
 * and white space: strings or numbers only, trimmed, no empties, no repeats, at most 20.
 */
export function parseReferenceIds(value) {
  const raw = typeof value === 'string' ? value.split(REFERENCE_ID_SEPARATORS) : eachItem(value);
  const ids = [];
  for (const item of raw) {
    if (ids.length >= WORKLOG_LIMITS.referenceIds) break;
    let text = '';
    if (typeof item === 'string') text = item;
    else if (typeof item === 'number' && Number.isFinite(item)) text = String(item);
    text = text.trim().slice(0, ID_CHARACTERS);
    if (text && !ids.includes(text)) ids.push(text);
  }
  return ids;
}

// ---------------------------------------------------------------------------------------------
// Record repair

function repairEntry(raw, taken, now) {
  const createdAt = timeOf(now, read(raw, 'createdAt'), read(raw, 'date'));
  const source = read(raw, 'source') === 'legacy-note' ? 'legacy-note' : 'manual';
  return {
    id: uniqueId(read(raw, 'id'), 'entry', taken),
    createdAt,
    updatedAt: Math.max(createdAt, timeOf(createdAt, read(raw, 'updatedAt'))),
    problem: cleanText(read(raw, 'problem'), TEXT.problem),
    attempt: cleanText(read(raw, 'attempt'), TEXT.attempt),
    result: cleanText(read(raw, 'result'), TEXT.result),
    nextStep: cleanText(read(raw, 'nextStep'), TEXT.nextStep),
    status: validStatus(read(raw, 'status')) || 'open',
    versionName: cleanText(read(raw, 'versionName'), TEXT.versionName),
    section: cleanText(read(raw, 'section'), TEXT.section),
    source,
    legacyNoteId: source === 'legacy-note' ? cleanId(read(raw, 'legacyNoteId')) : '',
  };
}

/** A repaired decision, or null when it says nothing (no summary, reason or reference). */
function repairDecision(raw, taken, now) {
  const summary = cleanText(read(raw, 'summary'), TEXT.decisionSummary)
    || cleanText(read(raw, 'title'), TEXT.decisionSummary);
  const reason = cleanText(read(raw, 'reason'), TEXT.decisionReason);
  const referenceIds = parseReferenceIds(read(raw, 'referenceIds'));
  if (!summary && !reason && !referenceIds.length) return null;
  return {
    id: uniqueId(read(raw, 'id'), 'decision', taken),
    createdAt: timeOf(now, read(raw, 'createdAt'), read(raw, 'date')),
    summary,
    choice: cleanText(read(raw, 'choice'), TEXT.decisionChoice),
    reason,
    referenceIds,
    versionName: cleanText(read(raw, 'versionName'), TEXT.versionName),
    section: cleanText(read(raw, 'section'), TEXT.section),
  };
}

function repairCounts(raw) {
  const counts = {};
  let total = 0;
  for (const status of WORKLOG_STATUSES) {
    const value = isRecord(raw) ? read(raw, status) : undefined;
    counts[status] = typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
    total += counts[status];
  }
  counts.total = total;
  return counts;
}

function repairIdList(value, limit) {
  const ids = [];
  for (const item of eachItem(value)) {
    if (ids.length >= limit) break;
    const id = cleanId(item);
    if (id && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

function repairSession(raw, taken, now) {
  return {
    id: uniqueId(read(raw, 'id'), 'session', taken),
    endedAt: timeOf(now, read(raw, 'endedAt'), read(raw, 'date')),
    summary: cleanText(read(raw, 'summary'), TEXT.sessionSummary),
    nextFirstStep: cleanText(read(raw, 'nextFirstStep'), TEXT.nextStep),
    versionName: cleanText(read(raw, 'versionName'), TEXT.versionName),
    section: cleanText(read(raw, 'section'), TEXT.section),
    counts: repairCounts(read(raw, 'counts')),
    entryIds: repairIdList(read(raw, 'entryIds'), SESSION_ENTRY_IDS),
  };
}

function repairNextSession(raw, now) {
  if (!isRecord(raw)) return null;
  const card = {
    text: cleanText(read(raw, 'text'), TEXT.nextSessionText)
      || cleanText(read(raw, 'nextFirstStep'), TEXT.nextSessionText),
    versionName: cleanText(read(raw, 'versionName'), TEXT.versionName),
    section: cleanText(read(raw, 'section'), TEXT.section),
    fromSessionId: cleanId(read(raw, 'fromSessionId')),
    updatedAt: timeOf(now, read(raw, 'updatedAt')),
  };
  return card.text || card.versionName || card.section || card.fromSessionId ? card : null;
}

const newestFirst = (key) => (a, b) => b[key] - a[key];

// ---------------------------------------------------------------------------------------------
// State

/** An empty work log. */
export function newWorklogState() {
  return { version: WORKLOG_VERSION, entries: [], decisions: [], sessions: [], nextSession: null };
}

function repairState(raw, now) {
  const state = newWorklogState();
  if (!isRecord(raw)) return state;

  const entryIds = new Set();
  state.entries = listHead(read(raw, 'entries'), WORKLOG_LIMITS.entries, isRecord)
    .map((item) => repairEntry(item, entryIds, now));

  const decisionIds = new Set();
  const decisions = [];
  for (const item of eachItem(read(raw, 'decisions'))) {
    if (decisions.length >= STORED_DECISIONS) break;
    const decision = isRecord(item) ? repairDecision(item, decisionIds, now) : null;
    if (decision) decisions.push(decision);
  }
  state.decisions = decisions.sort(newestFirst('createdAt')).slice(0, WORKLOG_LIMITS.decisions);

  // Older logs kept one end-of-session record instead of a list.
  let sessions = listHead(read(raw, 'sessions'), STORED_SESSIONS, isRecord);
  if (!sessions.length) {
    const last = read(raw, 'lastSession');
    const single = read(raw, 'session');
    if (isRecord(last)) sessions = [last];
    else if (isRecord(single) && (read(single, 'endedAt') !== undefined || read(single, 'summary') !== undefined)) {
      sessions = [single];
    }
  }
  const sessionIds = new Set();
  state.sessions = sessions.map((item) => repairSession(item, sessionIds, now))
    .sort(newestFirst('endedAt'))
    .slice(0, WORKLOG_LIMITS.sessions);

  const card = read(raw, 'nextSession');
  state.nextSession = repairNextSession(isRecord(card) ? card : read(raw, 'session'), now);
  return state;
}

/** Repairs any value into a work log state within the limits and the budget. Never throws. */
export function normalizeWorklogState(raw) {
  return budgetWorklog(repairState(raw, Date.now())).state;
}

function stateCharacters(state) {
  return JSON.stringify(state).length;
}

/** Entries, decisions and sessions together. */
export function recordCount(state) {
  return state.entries.length + state.decisions.length + state.sessions.length;
}

/**
 * Keeps the state under the character budget: the lists are cut to their limits, then the oldest
 * sessions go, then the oldest decisions, then the oldest entries, and last the next-session card.
 * Records whose ids are in `keep` (the ones an action just touched) are never dropped, so the
 * record being edited survives its own edit. Returns the state and the number of records dropped.
 */
export function budgetWorklog(state, keep = []) {
  const protectedIds = new Set(keep);
  const next = {
    ...state,
    entries: state.entries.slice(0, WORKLOG_LIMITS.entries),
    decisions: state.decisions.slice(0, WORKLOG_LIMITS.decisions),
    sessions: state.sessions.slice(0, WORKLOG_LIMITS.sessions),
  };
  let dropped = recordCount(state) - recordCount(next);
  let size = stateCharacters(next);
  for (const list of ['sessions', 'decisions', 'entries']) {
    const records = next[list];
    // Oldest last: walk from the end, skipping what must stay.
    for (let i = records.length - 1; i >= 0 && size > WORKLOG_LIMITS.stateCharacters; i -= 1) {
      if (protectedIds.has(records[i].id)) continue;
      // The text shrinks by the record and one separating comma (none when it was alone).
      size -= JSON.stringify(records[i]).length + (records.length > 1 ? 1 : 0);
      records.splice(i, 1);
      dropped += 1;
    }
  }
  if (size > WORKLOG_LIMITS.stateCharacters && next.nextSession && !protectedIds.has('nextSession')) {
    next.nextSession = null;
  }
  return { state: next, dropped };
}

// ---------------------------------------------------------------------------------------------
// Entries

function requireRecord(value, message) {
  if (!isRecord(value)) throw new TypeError(message);
}

function requireStatus(value) {
  if (value !== undefined && validStatus(value) === null) {
    throw new RangeError(`无效的工作日志状态：${String(value)}`);
  }
}

const ENTRY_TEXT_FIELDS = Object.freeze({
  problem: TEXT.problem,
  attempt: TEXT.attempt,
  result: TEXT.result,
  nextStep: TEXT.nextStep,
  versionName: TEXT.versionName,
  section: TEXT.section,
});

/** Adds an entry in front. Throws for a non-object input or an unknown status. */
export function addEntry(state, input) {
  requireRecord(input, '工作日志条目必须是对象');
  requireStatus(read(input, 'status'));
  const now = Date.now();
  const current = repairState(state, now);
  const createdAt = timeOf(now, read(input, 'createdAt'));
  const entry = repairEntry({
    problem: read(input, 'problem'),
    attempt: read(input, 'attempt'),
    result: read(input, 'result'),
    nextStep: read(input, 'nextStep'),
    status: read(input, 'status'),
    versionName: read(input, 'versionName'),
    section: read(input, 'section'),
    createdAt,
    updatedAt: createdAt,
  }, new Set(current.entries.map((item) => item.id)), now);
  return budgetWorklog({ ...current, entries: [entry, ...current.entries] }, [entry.id]).state;
}

/** Changes the given fields of one entry. Throws for a missing or unknown id, a bad patch or status. */
export function updateEntry(state, id, patch) {
  if (typeof id !== 'string' || !id) throw new TypeError('需要工作日志条目 ID');
  const now = Date.now();
  const current = repairState(state, now);
  const index = current.entries.findIndex((entry) => entry.id === id);
  if (index < 0) throw new Error(`工作日志条目不存在：${id}`);
  requireRecord(patch, '更新内容必须是对象');
  const status = read(patch, 'status');
  requireStatus(status);
  const entry = { ...current.entries[index] };
  for (const [field, limit] of Object.entries(ENTRY_TEXT_FIELDS)) {
    const value = read(patch, field);
    if (value !== undefined) entry[field] = cleanText(value, limit);
  }
  if (status !== undefined) entry.status = status;
  entry.updatedAt = Math.max(entry.createdAt, Math.min(Math.floor(now), MAX_TIME));
  const entries = current.entries.slice();
  entries[index] = entry;
  return budgetWorklog({ ...current, entries }, [id]).state;
}

/** Drops the entry with that id. */
export function removeEntry(state, id) {
  const current = repairState(state, Date.now());
  return { ...current, entries: current.entries.filter((entry) => entry.id !== id) };
}

// ---------------------------------------------------------------------------------------------
// Decisions

/** Adds a decision in front. Throws for a non-object input or an empty summary. */
export function addDecision(state, input) {
  requireRecord(input, '决策必须是对象');
  const summary = cleanText(read(input, 'summary'), TEXT.decisionSummary)
    || cleanText(read(input, 'title'), TEXT.decisionSummary);
  if (!summary) throw new RangeError('决策摘要不能为空');
  const now = Date.now();
  const current = repairState(state, now);
  const decision = repairDecision({
    summary,
    choice: read(input, 'choice'),
    reason: read(input, 'reason'),
    referenceIds: read(input, 'referenceIds'),
    versionName: read(input, 'versionName'),
    section: read(input, 'section'),
    createdAt: now,
  }, new Set(current.decisions.map((item) => item.id)), now);
  return budgetWorklog({ ...current, decisions: [decision, ...current.decisions] }, [decision.id]).state;
}

/** Drops the decision with that id. */
export function removeDecision(state, id) {
  const current = repairState(state, Date.now());
  return { ...current, decisions: current.decisions.filter((decision) => decision.id !== id) };
}

// ---------------------------------------------------------------------------------------------
// Counting, summary and the end of a session

function countEntries(entries) {
  const counts = { open: 0, tried: 0, adopted: 0, parked: 0 };
  for (const entry of entries) counts[entry.status] += 1;
  return { ...counts, total: entries.length };
}

/** The number of entries per status and in total. */
export function countStatuses(state) {
  return countEntries(repairState(state, Date.now()).entries);
}

const carriesOver = (entry) => entry.status === 'open' || entry.status === 'tried';

function firstNextStep(entries) {
  const found = entries.find((entry) => entry.nextStep);
  return found ? found.nextStep : '';
}

function summarizeState(state) {
  const carryOver = state.entries.filter(carriesOver);
  return {
    counts: countEntries(state.entries),
    carryOver: carryOver.slice(0, 5),
    adopted: state.entries.filter((entry) => entry.status === 'adopted').slice(0, 5),
    decisions: state.decisions.slice(0, 3),
    nextFirstStep: (state.nextSession && state.nextSession.text) || firstNextStep(carryOver.slice(0, 5)),
  };
}

/** Counts, up to five carried-over and adopted entries, the three newest decisions, the next step. */
export function summarize(state) {
  return summarizeState(repairState(state, Date.now()));
}

/** What the "continue from here" card shows. */
export function nextSessionCard(state) {
  const card = repairState(state, Date.now()).nextSession;
  const title = '下次从这里继续';
  if (!card) {
    return {
      title, empty: true, text: '', versionName: '', section: '', fromSessionId: '', updatedAt: null,
      hint: '结束一次制作后，下一次开工的第一步会留在这里。',
    };
  }
  return {
    title,
    empty: false,
    text: card.text,
    versionName: card.versionName,
    section: card.section,
    fromSessionId: card.fromSessionId,
    updatedAt: card.updatedAt,
    hint: card.text ? '' : '这次没有写下一步，可以补一行。',
  };
}

/**
 * Ends the working session: a session record with the status snapshot and the carried-over
 * entries, and a new next-session card. Returns { state, session, summary }.
 */
export function endSession(state, input = {}) {
  const given = isRecord(input) ? input : {};
  const now = Date.now();
  const current = repairState(state, now);
  const counts = countEntries(current.entries);
  const carryOver = current.entries.filter(carriesOver);
  const nextFirstStep = cleanText(read(given, 'nextFirstStep'), TEXT.nextStep) || firstNextStep(carryOver);
  const versionName = cleanText(read(given, 'versionName'), TEXT.versionName);
  const section = cleanText(read(given, 'section'), TEXT.section);
  const session = {
    id: uniqueId('', 'session', new Set(current.sessions.map((item) => item.id))),
    endedAt: Math.min(Math.floor(now), MAX_TIME),
    summary: cleanText(read(given, 'summary'), TEXT.sessionSummary),
    nextFirstStep,
    versionName,
    section,
    counts,
    entryIds: carryOver.slice(0, SESSION_CARRY_IDS).map((entry) => entry.id),
  };
  const nextSession = { text: nextFirstStep, versionName, section, fromSessionId: session.id, updatedAt: session.endedAt };
  const next = budgetWorklog({ ...current, sessions: [session, ...current.sessions], nextSession },
    [session.id, 'nextSession']).state;
  return { state: next, session, summary: { ...summarizeState(next), session } };
}

// ---------------------------------------------------------------------------------------------
// Quick notes

/**
 * The quick notes as the work log reads them: at most 200, texts kept as written, ids cleaned and
 * unique. A missing or repeated id is replaced by one made from the note's position, the same on
 * every reading, so converting the notes again still recognises that note.
 */
export function normalizeNotes(notes) {
  const taken = new Set();
  const now = Date.now();
  return listHead(notes, NOTES_READ, isRecord).map((note, index) => {
    let id = cleanId(read(note, 'id'));
    for (let n = 0; !id || taken.has(id); n += 1) id = `note-${index + 1}${n ? `-${n}` : ''}`;
    taken.add(id);
    const text = read(note, 'text');
    return {
      id,
      text: typeof text === 'string' ? text.slice(0, TEXT.noteText) : '',
      done: read(note, 'done') === true,
      date: timeOf(now, read(note, 'date')),
    };
  });
}

/**
 * The entries the quick notes would become: one per note with text that no entry of
 * `options.state` came from yet. The notes themselves are not changed.
 */
export function migrateNotes(notes, options = {}) {
  const state = isRecord(options) && options.state !== undefined ? repairState(options.state, Date.now()) : newWorklogState();
  const converted = new Set(state.entries.filter((entry) => entry.source === 'legacy-note').map((entry) => entry.legacyNoteId));
  const taken = new Set(state.entries.map((entry) => entry.id));
  const entries = [];
  for (const note of normalizeNotes(notes)) {
    if (!note.text.trim() || converted.has(note.id)) continue;
    converted.add(note.id);
    entries.push(repairEntry({
      createdAt: note.date,
      updatedAt: note.date,
      problem: note.text,
      status: note.done ? 'adopted' : 'open',
      source: 'legacy-note',
      legacyNoteId: note.id,
    }, taken, note.date));
  }
  return entries;
}

/** Puts the not yet converted notes in front of the entries, in note order. Converting twice adds nothing. */
export function mergeNotesIntoWorklog(state, notes) {
  const current = repairState(state, Date.now());
  const entries = migrateNotes(notes, { state: current });
  if (!entries.length) return current;
  return budgetWorklog({ ...current, entries: [...entries, ...current.entries] }).state;
}

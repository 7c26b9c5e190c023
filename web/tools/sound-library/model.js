// The collection view's rules that need no document: labels, list filtering, clip names, the
// new record, and how typing, dragging and arrow keys change a trim.
import { normalizeEdit } from '../../library-engine.js';
import { normalizeProcessing, normalizeGranular } from '../../sample-processing.js';

export const DEFAULT_PROJECT_NAME = '未命名工程';
export const DEFAULT_SOUND_NAME = '未命名声音';
const NAME_LIMIT = 160;
const PROJECT_NAME_LIMIT = 80;
const KEY_STEP_SECONDS = 0.01;

const ORIGIN_LABELS = Object.freeze({
  duel: '采样对决',
  garden: '口袋温室',
  import: '本机导入',
  example: '示例素材',
  render: '处理后的素材',
});

const CLIP_SUFFIXES = Object.freeze({ granular: '粒子', process: '处理' });

/** Text of a stored field; records from other projects may hold anything. */
export function text(value) {
  return typeof value === 'string' ? value : '';
}

/** The first `limit` characters (code points, as the native store counts them). */
export function cut(value, limit) {
  const chars = Array.from(text(value));
  return chars.length > limit ? chars.slice(0, limit).join('') : text(value);
}

export function originLabel(source) {
  return Object.hasOwn(ORIGIN_LABELS, source) ? ORIGIN_LABELS[source] : '本机素材';
}

export function durationOf(entry) {
  const duration = entry && entry.audio ? entry.audio.duration : 0;
  return typeof duration === 'number' && Number.isFinite(duration) && duration > 0 ? duration : 0;
}

/** "★ · 采样对决 · 1.25 s" */
export function rowMeta(entry) {
  return `${entry.favorite === true ? '★ · ' : ''}${originLabel(entry.source)} · ${durationOf(entry).toFixed(2)} s`;
}

/** The row's second line: the use, else the note, else the project. */
export function rowNote(entry) {
  return text(entry.use) || text(entry.note) || text(entry.projectName) || DEFAULT_PROJECT_NAME;
}

/** Newest first; a record without a usable date sorts last. */
export function sortEntries(list) {
  const created = (entry) => (Number.isFinite(entry.created) ? entry.created : 0);
  return list.filter((entry) => entry && typeof entry === 'object' && typeof entry.id === 'string')
    .sort((a, b) => created(b) - created(a));
}

/** Whether an entry belongs in the tab ("project", "all" or "favorite"). */
export function inFilter(entry, filter, projectId) {
  if (filter === 'favorite') return entry.favorite === true;
  if (filter === 'all') return true;
  return entry.projectId === projectId;
}

/** The rows shown: the tab, then the lower-cased search over name, use and note. */
export function visibleEntries(entries, { filter, query, projectId }) {
  const needle = String(query || '').trim().toLowerCase();
  return entries.filter((entry) => inFilter(entry, filter, projectId)
    && (!needle || `${text(entry.name)} ${text(entry.use)} ${text(entry.note)}`.toLowerCase().includes(needle)));
}

/** "kick.final.wav" in process mode gives "kick.final-处理.wav". */
export function clipName(name, mode) {
  const base = text(name);
  const dot = base.lastIndexOf('.');
  return `${dot > 0 ? base.slice(0, dot) : base}-${CLIP_SUFFIXES[mode] || 'clip'}.wav`;
}

/** "立体声 · 48.0 kHz · 1.25 秒" */
export function formatLine(buffer) {
  return `${buffer.numberOfChannels === 2 ? '立体声' : '单声道'} · ${(buffer.sampleRate / 1000).toFixed(1)} kHz · ${buffer.duration.toFixed(2)} 秒`;
}

/** A project name as stored: trimmed, at most 80 characters, never empty. */
export function cleanProjectName(name) {
  return cut(text(name).trim(), PROJECT_NAME_LIMIT) || DEFAULT_PROJECT_NAME;
}

/**
 * The record for a new sound. `facts` are the decoded audio's; `meta` may carry `name`,
 * `source`, `note`, `recipe` and `renderRecipe`.
 */
export function newRecord({ id, now, fileName, type, facts, project, meta = {} }) {
  const record = {
    id,
    name: cut(text(meta.name) || text(fileName) || DEFAULT_SOUND_NAME, NAME_LIMIT),
    source: text(meta.source) || 'import',
    created: now,
    updated: now,
    projectId: project.id,
    projectName: text(project.name) || DEFAULT_PROJECT_NAME,
    use: '',
    note: text(meta.note),
    favorite: false,
    type: text(type) || 'audio/wav',
    audio: { ...facts },
    edit: normalizeEdit({}, facts.duration, facts.sampleRate),
    processing: normalizeProcessing(),
    granular: normalizeGranular(),
  };
  if (meta.recipe && typeof meta.recipe === 'object') record.recipe = meta.recipe;
  if (meta.renderRecipe && typeof meta.renderRecipe === 'object') record.renderRecipe = meta.renderRecipe;
  return record;
}

/** The decoded audio's facts as stored in a record. */
export function audioFacts(buffer) {
  return { duration: buffer.duration, sampleRate: buffer.sampleRate, channels: buffer.numberOfChannels };
}

/**
 * A trim field typed by the user: seconds for start and end, milliseconds for the fades. A start
 * typed at or past the end takes the end along to one second later. Null when the text is not
 * a number yet.
 */
export function typedEdit(edit, field, value, duration, rate) {
  if (String(value).trim() === '') return null;
  const number = Number(value);
  if (!Number.isFinite(number)) return null;
  const next = { ...edit };
  if (field === 'fadeIn' || field === 'fadeOut') next[field] = number / 1000;
  else next[field] = number;
  if (field === 'start' && number >= edit.end) next.end = Math.min(duration, number + 1);
  return normalizeEdit(next, duration, rate);
}

/** The edge a press moves: the handle pressed, else the nearer of start and end (ties: end). */
export function pressedEdge(edit, time, handle) {
  if (handle === 'start' || handle === 'end') return handle;
  return Math.abs(time - edit.start) < Math.abs(time - edit.end) ? 'start' : 'end';
}

/** Moves one edge to `time`, keeping at least one sample between start and end. */
export function moveEdge(edit, edge, time, duration, rate) {
  const sample = 1 / rate;
  const at = Math.min(duration, Math.max(0, time));
  const next = { ...edit };
  if (edge === 'start') next.start = Math.max(0, Math.min(at, edit.end - sample));
  else next.end = Math.min(duration, Math.max(at, edit.start + sample));
  return normalizeEdit(next, duration, rate);
}

/** Left/Right move the start by 0.01 s; with Shift, the end. Null for any other key. */
export function keyEdit(edit, key, shift, duration, rate) {
  if (key !== 'ArrowLeft' && key !== 'ArrowRight') return null;
  const edge = shift ? 'end' : 'start';
  const step = key === 'ArrowLeft' ? -KEY_STEP_SECONDS : KEY_STEP_SECONDS;
  return moveEdge(edit, edge, edit[edge] + step, duration, rate);
}

// The reference state kept in the project: listening settings, the two slots' file records and
// the comparison decisions, their repair, validation, the character budget and the export text.
import {
  LIMITS, read, isArray, isObject, isPlainObject, toNumber, round, clampNumber, cleanText, baseName,
} from './values.js';

export const REFERENCE_VERSION = 1;

export const DECISION_CHOICES = Object.freeze(['a', 'b', 'both', 'neither']);

export const DECISION_CHOICE_LABELS = Object.freeze({
  a: 'A 更好',
  b: 'B 更好',
  both: '都可以',
  neither: '都不选',
});

export const REASON_TAGS = Object.freeze([
  Object.freeze({ id: 'low', label: '低频' }),
  Object.freeze({ id: 'mid', label: '中频' }),
  Object.freeze({ id: 'high', label: '高频' }),
  Object.freeze({ id: 'dynamics', label: '动态' }),
  Object.freeze({ id: 'space', label: '空间 / 混响' }),
  Object.freeze({ id: 'vocal', label: '人声 / 主体' }),
  Object.freeze({ id: 'noise', label: '噪声 / 失真' }),
  Object.freeze({ id: 'balance', label: '整体平衡' }),
  Object.freeze({ id: 'loudness', label: '响度' }),
  Object.freeze({ id: 'other', label: '其他' }),
]);

export const REFERENCE_BANDS = Object.freeze(['full', 'low', 'mid', 'high']);

const TAG_IDS = new Set(REASON_TAGS.map((tag) => tag.id));
const MAX_TAGS = 8;
const MAX_ID_CHARS = 120;
const MAX_START_SECONDS = 300;
// The latest date a record may carry (in the year 2243); anything later reads as this.
const MAX_DATE = 8640000000000;
const DEFAULT_LENGTH = 8;
const DEFAULT_VOLUME = 0.8;
const BUDGET_PASSES = 200;

export const EXPORT_FILE_NAME = 'Kibbo Games - 参考对比记录.json';
export const EXPORT_MIME = 'application/json';

let fallbackCounter = 0;

function newRecordId() {
  const uuid = globalThis.crypto && typeof globalThis.crypto.randomUUID === 'function'
    ? globalThis.crypto.randomUUID() : null;
  if (uuid) return `ref-${uuid}`;
  fallbackCounter += 1;
  return `ref-${Date.now().toString(36)}-${fallbackCounter.toString(36)}`;
}

function firstDefined(value, keys) {
  for (const key of keys) {
    const found = read(value, key);
    if (found !== undefined) return found;
  }
  return undefined;
}

/** A stored flag: booleans as they are; a stored 0 counts as false when `zeroIsFalse`. */
function readFlag(value, fallback, zeroIsFalse = false) {
  if (typeof value === 'boolean') return value;
  if (zeroIsFalse && value === 0) return false;
  return fallback;
}

function sizeOf(value) {
  const size = toNumber(value);
  return size === null ? 0 : Math.max(0, Math.floor(size));
}

/** The listening settings, repaired; defaults for anything missing or unusable. */
export function normalizeReferenceSettings(raw) {
  const source = isPlainObject(raw) ? raw : {};
  const band = read(source, 'band');
  return {
    length: round(clampNumber(read(source, 'length'), LIMITS.minSegmentSeconds, LIMITS.maxSegmentSeconds, DEFAULT_LENGTH), 2),
    match: readFlag(read(source, 'match'), true, true),
    volume: round(clampNumber(read(source, 'volume'), 0, 1, DEFAULT_VOLUME), 3),
    hideNames: readFlag(read(source, 'hideNames'), true),
    band: REFERENCE_BANDS.includes(band) ? band : 'full',
  };
}

/** A slot's saved file record (name, size, start) or null without a usable name. */
function normalizeFileRecord(raw) {
  if (typeof raw === 'string') raw = { name: raw };
  if (!isPlainObject(raw)) return null;
  const name = cleanText(read(raw, 'name'), LIMITS.maxNameChars);
  if (!name) return null;
  return {
    name,
    size: sizeOf(read(raw, 'size')),
    start: round(clampNumber(read(raw, 'start'), 0, MAX_START_SECONDS, 0), 3),
  };
}

/** A decision's file entry (name and size) or null without a usable name. */
function decisionFile(raw) {
  const record = normalizeFileRecord(raw);
  return record ? { name: record.name, size: record.size } : null;
}

function tagsFrom(raw) {
  if (typeof raw === 'string') return [raw];
  return isArray(raw) ? Array.from(raw) : [];
}

function repairTags(raw) {
  const tags = [];
  for (const tag of tagsFrom(raw)) {
    const id = typeof tag === 'string' ? tag.trim() : '';
    if (TAG_IDS.has(id) && !tags.includes(id)) tags.push(id);
    if (tags.length === MAX_TAGS) break;
  }
  return tags;
}

function repairSegment(raw) {
  if (!isPlainObject(raw)) return null;
  return {
    length: round(clampNumber(read(raw, 'length'), LIMITS.minSegmentSeconds, LIMITS.maxSegmentSeconds, DEFAULT_LENGTH), 3),
    startA: round(clampNumber(read(raw, 'startA'), 0, MAX_START_SECONDS, 0), 3),
    startB: round(clampNumber(read(raw, 'startB'), 0, MAX_START_SECONDS, 0), 3),
    match: readFlag(read(raw, 'match'), true),
    volume: round(clampNumber(read(raw, 'volume'), 0, 1, DEFAULT_VOLUME), 3),
    hidden: readFlag(read(raw, 'hidden'), false),
  };
}

function utcDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

/** A decision record repaired field by field, or null when it cannot be one (no choice, no files). */
export function normalizeDecision(raw) {
  if (!isPlainObject(raw)) return null;
  const choiceText = read(raw, 'choice');
  const choice = typeof choiceText === 'string' ? choiceText.trim() : '';
  if (!DECISION_CHOICES.includes(choice)) return null;
  const files = read(raw, 'files');
  const a = decisionFile(isObject(files) ? read(files, 'a') : undefined);
  const b = decisionFile(isObject(files) ? read(files, 'b') : undefined);
  if (!a || !b) return null;

  const id = cleanText(firstDefined(raw, ['id', 'recordId']), MAX_ID_CHARS) || newRecordId();
  const storedDate = toNumber(firstDefined(raw, ['createdAt', 'date', 'created']));
  const createdAt = Math.min(MAX_DATE, storedDate !== null && storedDate > 0 ? Math.floor(storedDate) : Date.now());
  const hiddenAtDecision = read(raw, 'hiddenAtDecision');
  const choiceLabel = DECISION_CHOICE_LABELS[choice];
  return {
    id,
    createdAt,
    choice,
    choiceLabel,
    reasonTags: repairTags(firstDefined(raw, ['reasonTags', 'reasonTag', 'tags'])),
    note: cleanText(read(raw, 'note'), LIMITS.maxNoteChars),
    associationId: cleanText(firstDefined(raw, ['associationId', 'association']), LIMITS.maxAssociationChars),
    files: { a, b },
    segment: repairSegment(read(raw, 'segment')),
    hiddenAtDecision: typeof hiddenAtDecision === 'boolean' ? hiddenAtDecision : Boolean(read(raw, 'hidden')),
    label: cleanText(`${choiceLabel} · ${utcDay(createdAt)} · ${baseName(a.name)} / ${baseName(b.name)}`,
      LIMITS.maxLabelChars, false),
  };
}

function repairDecisions(raw) {
  const decisions = [];
  if (!isArray(raw)) return decisions;
  const seen = new Set();
  try {
    for (let i = 0; i < raw.length && decisions.length < LIMITS.maxDecisions; i += 1) {
      const record = normalizeDecision(read(raw, i));
      if (!record || seen.has(record.id)) continue;
      seen.add(record.id);
      decisions.push(record);
    }
  } catch {
    // A list that fails half-way keeps what was read before the failure.
  }
  return decisions;
}

/**
 * The profile's reference slice, repaired: version, decisions (newest first, unique ids, at
 * most 50), settings and the two saved file records. Accepts the older flat form (settings at
 * the top level; files as fileA/a and fileB/b). Never throws.
 */
export function normalizeReferenceState(raw) {
  const source = isPlainObject(raw) ? raw : {};
  const settings = read(source, 'settings');
  const files = read(source, 'files');
  const fileA = isPlainObject(files) ? read(files, 'a') : firstDefined(source, ['fileA', 'a']);
  const fileB = isPlainObject(files) ? read(files, 'b') : firstDefined(source, ['fileB', 'b']);
  return {
    version: REFERENCE_VERSION,
    decisions: repairDecisions(read(source, 'decisions')),
    settings: normalizeReferenceSettings(isPlainObject(settings) ? settings : source),
    files: { a: normalizeFileRecord(fileA), b: normalizeFileRecord(fileB) },
  };
}

function textError(value, field, limit, codes, messages) {
  if (value === undefined || value === null) return null;
  if (typeof value !== 'string') return { field, code: codes[0], message: messages[0] };
  if (value.replace(/\r\n?/g, '\n').trim().length > limit) return { field, code: codes[1], message: messages[1] };
  return null;
}

/**
 * Every reason a decision input cannot be recorded, as { field, code, message }; without any,
 * the repaired record (a new id when none was given, now when no date was given).
 */
export function validateDecisionInput(input) {
  if (!isPlainObject(input)) {
    return { ok: false, errors: [{ field: 'record', code: 'invalid-record', message: '对比记录格式无效。' }] };
  }
  const errors = [];
  const choice = read(input, 'choice');
  if (typeof choice !== 'string' || !DECISION_CHOICES.includes(choice.trim())) {
    errors.push({ field: 'choice', code: 'invalid-choice', message: '请选择 A 更好、B 更好、都可以或都不选。' });
  }
  const tags = firstDefined(input, ['reasonTags', 'reasonTag', 'tags']);
  if (tags !== undefined && tags !== null) {
    if (typeof tags !== 'string' && !isArray(tags)) {
      errors.push({ field: 'reasonTags', code: 'invalid-tags', message: '原因标签格式无效。' });
    } else {
      const given = tagsFrom(tags).map((tag) => (typeof tag === 'string' ? tag.trim() : tag));
      const unknown = given.find((tag) => !TAG_IDS.has(tag));
      if (unknown !== undefined) {
        errors.push({ field: 'reasonTags', code: 'unknown-tag', message: `未知的原因标签：${String(unknown)}` });
      }
      if (new Set(given).size > MAX_TAGS) {
        errors.push({ field: 'reasonTags', code: 'too-many-tags', message: `原因标签最多选择 ${MAX_TAGS} 个。` });
      }
    }
  }
  const noteError = textError(read(input, 'note'), 'note', LIMITS.maxNoteChars,
    ['invalid-note', 'note-too-long'], ['备注必须是文字。', `备注最多 ${LIMITS.maxNoteChars} 个字符。`]);
  if (noteError) errors.push(noteError);
  const associationError = textError(firstDefined(input, ['associationId', 'association']), 'associationId',
    LIMITS.maxAssociationChars, ['invalid-association', 'association-too-long'],
    ['关联 ID 必须是文字。', `关联 ID 最多 ${LIMITS.maxAssociationChars} 个字符。`]);
  if (associationError) errors.push(associationError);
  const files = read(input, 'files');
  for (const slot of ['a', 'b']) {
    if (!decisionFile(isObject(files) ? read(files, slot) : undefined)) {
      errors.push({
        field: `files.${slot}`, code: 'missing-file-name', message: `缺少 ${slot.toUpperCase()} 文件的文件名，请先载入音频。`,
      });
    }
  }
  const createdAt = read(input, 'createdAt');
  if (createdAt !== undefined && createdAt !== null && !(toNumber(createdAt) > 0)) {
    errors.push({ field: 'createdAt', code: 'invalid-date', message: '记录日期无效。' });
  }
  const segment = read(input, 'segment');
  if (segment !== undefined && segment !== null && !isPlainObject(segment)) {
    errors.push({ field: 'segment', code: 'invalid-segment', message: '片段参数格式无效。' });
  }
  if (errors.length) return { ok: false, errors };
  const record = normalizeDecision(input);
  if (!record) return { ok: false, errors: [{ field: 'record', code: 'invalid-record', message: '对比记录格式无效。' }] };
  return { ok: true, errors: [], record };
}

/** The repaired record. @throws {RangeError} with `code` "invalid-decision" and the `errors`. */
export function createDecision(input) {
  const result = validateDecisionInput(input);
  if (result.ok) return result.record;
  const error = new RangeError(`对比记录无效：${result.errors.map((entry) => entry.message).join(' ')}`);
  error.code = 'invalid-decision';
  error.errors = result.errors;
  throw error;
}

/**
 * The state with the decision first (an older record with its id removed), at most 50, and the
 * oldest dropped while the whole state's JSON is over 48,000 characters. A save is never
 * refused for size. @throws {RangeError} for a record that cannot be repaired.
 */
export function addDecision(state, decision) {
  const record = normalizeDecision(decision);
  if (!record) throw new RangeError('对比记录无效，未保存。');
  const next = normalizeReferenceState(state);
  next.decisions = [record, ...next.decisions.filter((entry) => entry.id !== record.id)].slice(0, LIMITS.maxDecisions);
  for (let pass = 0; pass < BUDGET_PASSES && next.decisions.length > 1
    && JSON.stringify(next).length > LIMITS.maxStateCharacters; pass += 1) {
    next.decisions.pop();
  }
  return next;
}

/** The export file's text: the repaired decisions, newest first, indented by two spaces. */
export function exportDecisions(state, { now = Date.now() } = {}) {
  const { decisions } = normalizeReferenceState(state);
  return JSON.stringify({
    product: 'Kibbo Games',
    kind: 'reference-decisions',
    version: REFERENCE_VERSION,
    exportedAt: new Date(now).toISOString(),
    count: decisions.length,
    note: '参考片段对比记录：只含文件名与决策元数据，不含音频。',
    decisions,
  }, null, 2);
}

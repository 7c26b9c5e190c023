import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  normalizeReferenceSettings, normalizeReferenceState, normalizeDecision, validateDecisionInput,
  createDecision, addDecision, exportDecisions, REASON_TAGS,
} from './records.js';

const DAY = Date.parse('2026-03-02T09:30:00Z');
const DEFAULT_SETTINGS = { length: 8, match: true, volume: 0.8, hideNames: true, band: 'full' };

function decision(overrides = {}) {
  return {
    id: 'ref-1',
    createdAt: DAY,
    choice: 'a',
    files: { a: { name: 'mixes/Mix v3.wav', size: 1200 }, b: 'refs\\Reference.mp3' },
    ...overrides,
  };
}

test('settings: ranges, rounding, defaults and the stored 0 for match', () => {
  const cases = [
    [undefined, {}],
    ['junk', {}],
    [{ length: 50 }, { length: 30 }],
    [{ length: 0.1 }, { length: 0.25 }],
    [{ length: '1.234' }, { length: 1.23 }],
    [{ length: 'long' }, {}],
    [{ match: 0 }, { match: false }],
    [{ match: false }, { match: false }],
    [{ match: 'no' }, {}],
    [{ volume: 1.5 }, { volume: 1 }],
    [{ volume: 0.12345 }, { volume: 0.123 }],
    [{ hideNames: false }, { hideNames: false }],
    [{ hideNames: 0 }, {}],
    [{ band: 'mid' }, { band: 'mid' }],
    [{ band: 'MID' }, {}],
  ];
  for (const [raw, changed] of cases) {
    assert.deepEqual(normalizeReferenceSettings(raw), { ...DEFAULT_SETTINGS, ...changed }, JSON.stringify(raw));
  }
});

test('state: defaults, the older flat form, file records and decisions repaired in order', () => {
  const hostile = new Proxy({}, { get() { throw new Error('trap'); } });
  for (const raw of [undefined, null, 7, [], hostile, { decisions: hostile, files: hostile }]) {
    assert.deepEqual(normalizeReferenceState(raw), {
      version: 1, decisions: [], settings: DEFAULT_SETTINGS, files: { a: null, b: null },
    });
  }
  // The profile's first-run value.
  assert.deepEqual(normalizeReferenceState({ version: 1, decisions: [], settings: { length: 8, match: true, volume: 0.8 } }).settings,
    DEFAULT_SETTINGS);
  const flat = normalizeReferenceState({ length: 4, match: 0, fileA: { name: ' a.wav ', size: -3, start: 400 }, b: 'b.wav' });
  assert.deepEqual(flat.settings, { ...DEFAULT_SETTINGS, length: 4, match: false });
  assert.deepEqual(flat.files, { a: { name: 'a.wav', size: 0, start: 300 }, b: { name: 'b.wav', size: 0, start: 0 } });
  const nested = normalizeReferenceState({
    settings: { band: 'low' },
    files: { a: { name: 'x'.repeat(250), size: 10.7, start: 1.23456 }, b: { name: '   ' } },
  });
  assert.deepEqual(nested.files.a, { name: 'x'.repeat(200), size: 10, start: 1.235 });
  assert.equal(nested.files.b, null);
  assert.equal(nested.settings.band, 'low');

  const many = Array.from({ length: 60 }, (_, i) => decision({ id: `ref-${i}` }));
  const loaded = normalizeReferenceState({ decisions: [decision({ choice: 'maybe' }), ...many, decision({ id: 'ref-0', choice: 'b' })] });
  assert.equal(loaded.decisions.length, 50);
  assert.equal(loaded.decisions[0].id, 'ref-0');
  assert.equal(loaded.decisions[0].choice, 'a', 'a later duplicate of an id is dropped');
  assert.equal(loaded.decisions[49].id, 'ref-49');
});

test('decision repair: every field by its rule', () => {
  const record = normalizeDecision({
    recordId: '  ref-kept  ',
    date: DAY + 0.9,
    choice: ' both ',
    tags: ['high', 'bogus', 'high', ' low ', 'noise', 'space', 'vocal', 'balance', 'loudness', 'other', 'dynamics', 'mid'],
    note: '  line one\r\nline two\rline three  ',
    association: 'worklog-7',
    files: { a: { name: '/x/y/A.wav', size: '12' }, b: { name: 'C:\\m\\B.flac', size: -1 } },
    segment: { length: 45, startA: -1, startB: 2.34567, match: 'yes', volume: 2, hidden: true },
    hidden: 1,
    extra: 'dropped',
  });
  assert.deepEqual(record, {
    id: 'ref-kept',
    createdAt: DAY,
    choice: 'both',
    choiceLabel: '都可以',
    reasonTags: ['high', 'low', 'noise', 'space', 'vocal', 'balance', 'loudness', 'other'],
    note: 'line one\nline two\nline three',
    associationId: 'worklog-7',
    files: { a: { name: '/x/y/A.wav', size: 12 }, b: { name: 'C:\\m\\B.flac', size: 0 } },
    segment: { length: 30, startA: 0, startB: 2.346, match: true, volume: 1, hidden: true },
    hiddenAtDecision: true,
    label: '都可以 · 2026-03-02 · A.wav / B.flac',
  });
  assert.deepEqual(Object.keys(record), ['id', 'createdAt', 'choice', 'choiceLabel', 'reasonTags', 'note',
    'associationId', 'files', 'segment', 'hiddenAtDecision', 'label']);

  const cases = [
    [{ choice: 'maybe' }, null],
    [{ files: { a: 'a.wav' } }, null],
    [{ files: { a: 'a.wav', b: { size: 3 } } }, null],
    [{ reasonTag: 'low' }, (r) => assert.deepEqual(r.reasonTags, ['low'])],
    [{ segment: 'x' }, (r) => assert.equal(r.segment, null)],
    [{ segment: {} }, (r) => assert.deepEqual(r.segment, { length: 8, startA: 0, startB: 0, match: true, volume: 0.8, hidden: false })],
    [{ hiddenAtDecision: false, hidden: true }, (r) => assert.equal(r.hiddenAtDecision, false)],
    [{ createdAt: 9e15 }, (r) => assert.equal(r.createdAt, 8640000000000)],
    [{ createdAt: 8640000000000.5 }, (r) => assert.equal(r.createdAt, 8640000000000)],
    [{ createdAt: 1700000000000.9 }, (r) => assert.equal(r.createdAt, 1700000000000)],
    [{ note: 'n'.repeat(500) }, (r) => assert.equal(r.note.length, 400)],
    [{ files: { a: 'a'.repeat(100), b: 'b'.repeat(100) } }, (r) => assert.equal(r.label.length, 120)],
  ];
  for (const [changes, check] of cases) {
    const repaired = normalizeDecision(decision(changes));
    if (check === null) assert.equal(repaired, null, JSON.stringify(changes));
    else check(repaired);
  }

  const before = Date.now();
  const fresh = normalizeDecision(decision({ id: '   ', createdAt: 'yesterday' }));
  assert.match(fresh.id, /^ref-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
  assert.ok(fresh.createdAt >= before && fresh.createdAt <= Date.now());
});

test('decision ids without a UUID source use the time and a counter', (t) => {
  const original = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
  t.after(() => Object.defineProperty(globalThis, 'crypto', original));
  const first = normalizeDecision(decision({ id: undefined })).id;
  const second = normalizeDecision(decision({ id: undefined })).id;
  assert.match(first, /^ref-[0-9a-z]+-[0-9a-z]+$/);
  assert.notEqual(first, second);
});

test('validation collects every error; a valid input gives the record', () => {
  const errors = (input) => validateDecisionInput(input).errors.map((e) => [e.field, e.code, e.message]);
  assert.deepEqual(errors('x'), [['record', 'invalid-record', '对比记录格式无效。']]);
  assert.deepEqual(errors({}), [
    ['choice', 'invalid-choice', '请选择 A 更好、B 更好、都可以或都不选。'],
    ['files.a', 'missing-file-name', '缺少 A 文件的文件名，请先载入音频。'],
    ['files.b', 'missing-file-name', '缺少 B 文件的文件名，请先载入音频。'],
  ]);
  const nine = REASON_TAGS.slice(0, 9).map((tag) => tag.id);
  const cases = [
    [{ reasonTags: 5 }, [['reasonTags', 'invalid-tags', '原因标签格式无效。']]],
    [{ reasonTags: ['low', 'treble', 'bass'] }, [['reasonTags', 'unknown-tag', '未知的原因标签：treble']]],
    [{ reasonTags: nine }, [['reasonTags', 'too-many-tags', '原因标签最多选择 8 个。']]],
    [{ note: 12 }, [['note', 'invalid-note', '备注必须是文字。']]],
    [{ note: 'n'.repeat(401) }, [['note', 'note-too-long', '备注最多 400 个字符。']]],
    [{ associationId: {} }, [['associationId', 'invalid-association', '关联 ID 必须是文字。']]],
    [{ associationId: 'i'.repeat(121) }, [['associationId', 'association-too-long', '关联 ID 最多 120 个字符。']]],
    [{ createdAt: -5 }, [['createdAt', 'invalid-date', '记录日期无效。']]],
    [{ segment: [1] }, [['segment', 'invalid-segment', '片段参数格式无效。']]],
    [{ note: `  ${'n'.repeat(400)}\r\n` }, []],
  ];
  for (const [changes, expected] of cases) assert.deepEqual(errors(decision(changes)), expected, JSON.stringify(changes).slice(0, 60));

  // The same nine tags repaired keep the first eight.
  assert.deepEqual(normalizeDecision(decision({ reasonTags: nine })).reasonTags, nine.slice(0, 8));
  const valid = validateDecisionInput(decision({ id: undefined, createdAt: undefined }));
  assert.equal(valid.ok, true);
  assert.match(valid.record.id, /^ref-/);
  assert.ok(valid.record.createdAt > DAY - 365 * 864e5);

  assert.equal(createDecision(decision()).label, 'A 更好 · 2026-03-02 · Mix v3.wav / Reference.mp3');
  assert.throws(() => createDecision(decision({ choice: 'x', note: 3 })), (error) => error instanceof RangeError
    && error.code === 'invalid-decision'
    && error.message === '对比记录无效：请选择 A 更好、B 更好、都可以或都不选。 备注必须是文字。'
    && error.errors.length === 2);
});

test('adding: newest first, one record per id, at most 50, oldest dropped over 48,000 characters', () => {
  let state = normalizeReferenceState({});
  state = addDecision(state, decision({ id: 'one' }));
  state = addDecision(state, decision({ id: 'two' }));
  state = addDecision(state, decision({ id: 'one', choice: 'neither' }));
  assert.deepEqual(state.decisions.map((d) => [d.id, d.choice]), [['one', 'neither'], ['two', 'a']]);
  assert.throws(() => addDecision(state, { choice: 'a' }), { name: 'RangeError', message: '对比记录无效，未保存。' });

  const input = normalizeReferenceState({ decisions: Array.from({ length: 50 }, (_, i) => decision({ id: `old-${i}` })) });
  const capped = addDecision(input, decision({ id: 'new' }));
  assert.equal(capped.decisions.length, 50);
  assert.equal(capped.decisions[0].id, 'new');
  assert.equal(capped.decisions.at(-1).id, 'old-48');
  assert.equal(input.decisions.length, 50, 'the input state is left unchanged');

  const heavy = (id) => decision({ id, note: '备'.repeat(400), files: { a: 'a'.repeat(200), b: 'b'.repeat(200) }, associationId: 'x'.repeat(120) });
  let big = normalizeReferenceState({});
  for (let i = 0; i < 50; i += 1) big = addDecision(big, heavy(`heavy-${i}`));
  assert.ok(JSON.stringify(big).length <= 48000);
  assert.ok(big.decisions.length < 50 && big.decisions.length > 30);
  assert.equal(big.decisions[0].id, 'heavy-49');
  const kept = big.decisions.length;
  assert.equal(big.decisions.at(-1).id, `heavy-${50 - kept}`, 'the oldest go first');
});

test('export: the file layout, keys in order', () => {
  const state = addDecision(normalizeReferenceState({}), decision());
  const text = exportDecisions(state, { now: DAY });
  const parsed = JSON.parse(text);
  assert.deepEqual(Object.keys(parsed), ['product', 'kind', 'version', 'exportedAt', 'count', 'note', 'decisions']);
  assert.deepEqual({ ...parsed, decisions: undefined }, {
    product: 'Kibbo Games',
    kind: 'reference-decisions',
    version: 1,
    exportedAt: '2026-03-02T09:30:00.000Z',
    count: 1,
    note: '参考片段对比记录：只含文件名与决策元数据，不含音频。',
    decisions: undefined,
  });
  assert.deepEqual(parsed.decisions, state.decisions);
  assert.ok(text.startsWith('{\n  "product": "Kibbo Games",'));
  assert.equal(JSON.parse(exportDecisions('junk')).count, 0);
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  WORKLOG_LIMITS, newWorklogState, normalizeWorklogState, parseReferenceIds,
  addEntry, updateEntry, removeEntry, addDecision, removeDecision,
  countStatuses, summarize, nextSessionCard, endSession, normalizeNotes, migrateNotes,
  mergeNotesIntoWorklog, exportWorklogJSON, exportWorklogMarkdown, exportWorklogText,
  importWorklogJSON, budgetWorklog,
} from './worklog.js';

const NOW = Date.parse('2026-03-02T09:00:00Z');
const T1 = Date.parse('2026-02-27T10:30:00Z');
const T2 = Date.parse('2026-02-28T14:05:00Z');
const T3 = Date.parse('2026-03-01T20:00:00Z');

function fixedClock(t, now = NOW) {
  t.mock.timers.enable({ apis: ['Date'], now });
}

const EMPTY = { version: 1, entries: [], decisions: [], sessions: [], nextSession: null };

test('anything that is not a stored log repairs to an empty one, without throwing', () => {
  const hostile = new Proxy({}, { get() { throw new Error('trap'); } });
  const hostileList = new Proxy([], { get() { throw new Error('trap'); } });
  const firstRun = { version: 1, entries: [], session: null, lastSession: null };
  for (const raw of [undefined, null, 0, 'log', [], firstRun, hostile, { entries: hostileList, decisions: 5 }]) {
    assert.deepEqual(normalizeWorklogState(raw), EMPTY);
  }
  assert.deepEqual(newWorklogState(), EMPTY);
});

test('entries are repaired field by field', (t) => {
  fixedClock(t);
  const long = 'x'.repeat(1000);
  const [a, b, c, d] = normalizeWorklogState({
    entries: [
      null,
      {
        id: `  ${'i'.repeat(130)} `, date: T1 + 0.7, updatedAt: T1 - 5, problem: ` 一\r\n二\r三 `,
        attempt: long, result: 7, nextStep: long, status: 'done', versionName: long, section: long,
        source: 'legacy-note', legacyNoteId: ' welcome ',
      },
      { id: 'i'.repeat(120), createdAt: 0, updatedAt: T2, status: 'tried', legacyNoteId: 'ignored' },
      { id: '   ', createdAt: T1, status: 'parked', source: 'import' },
      'not an entry',
      { id: 'dup', createdAt: -1, updatedAt: 'soon' },
    ],
  }).entries;
  assert.equal(a.id, 'i'.repeat(120));
  assert.equal(a.createdAt, T1);
  assert.equal(a.updatedAt, T1, 'never earlier than created');
  assert.equal(a.problem, '一\n二\n三');
  assert.equal(a.attempt.length, 900);
  assert.equal(a.result, '');
  assert.equal(a.nextStep.length, 240);
  assert.equal(a.status, 'open');
  assert.equal(a.versionName.length, 60);
  assert.equal(a.section.length, 24);
  assert.deepEqual([a.source, a.legacyNoteId], ['legacy-note', 'welcome']);
  assert.match(b.id, /^entry-[0-9a-f-]{36}$/, 'an id already used gets a new one');
  assert.deepEqual([b.createdAt, b.updatedAt, b.status, b.source, b.legacyNoteId], [NOW, NOW, 'tried', 'manual', '']);
  assert.match(c.id, /^entry-/);
  assert.deepEqual([c.status, c.source], ['parked', 'manual']);
  assert.deepEqual([d.id, d.createdAt, d.updatedAt], ['dup', NOW, NOW]);
  assert.deepEqual(Object.keys(a), ['id', 'createdAt', 'updatedAt', 'problem', 'attempt', 'result', 'nextStep',
    'status', 'versionName', 'section', 'source', 'legacyNoteId']);

  const many = normalizeWorklogState({ entries: Array.from({ length: 260 }, (_, i) => ({ id: `e${i}` })) });
  assert.equal(many.entries.length, 200);
  assert.equal(many.entries[199].id, 'e199');
});

test('reference ids come from a list or a text split at commas, semicolons and spaces', () => {
  const cases = [
    ['ref-1, ref-2；ref-3 ref-4', ['ref-1', 'ref-2', 'ref-3', 'ref-4']],
    ['a，b;c\n\td  ', ['a', 'b', 'c', 'd']],
    [['x', 'x', ' y ', '', 12, Infinity, null, { id: 'z' }], ['x', 'y', '12']],
    [Array.from({ length: 30 }, (_, i) => `r${i}`), Array.from({ length: 20 }, (_, i) => `r${i}`)],
    [['r'.repeat(200)], ['r'.repeat(120)]],
    [undefined, []],
    [42, []],
  ];
  for (const [raw, ids] of cases) assert.deepEqual(parseReferenceIds(raw), ids, JSON.stringify(raw));
});

test('decisions: empty ones are dropped, the rest sorted newest first and kept to 100', (t) => {
  fixedClock(t);
  const state = normalizeWorklogState({
    decisions: [
      { id: 'old', createdAt: T1, title: '  标题作摘要 ', choice: 'A', reason: 'r' },
      { id: 'empty', createdAt: T3, summary: ' ', reason: '', referenceIds: [] },
      { id: 'ref-only', date: T2, referenceIds: 'ref-9' },
      { id: 'new', createdAt: T3, summary: '最新' },
    ],
  });
  assert.deepEqual(state.decisions.map((d) => d.id), ['new', 'ref-only', 'old']);
  assert.deepEqual(state.decisions[2], {
    id: 'old', createdAt: T1, summary: '标题作摘要', choice: 'A', reason: 'r', referenceIds: [], versionName: '', section: '',
  });
  assert.deepEqual(state.decisions[1].referenceIds, ['ref-9']);

  const stored = Array.from({ length: 260 }, (_, i) => ({ id: `d${i}`, createdAt: T1 + i, summary: `s${i}` }));
  const kept = normalizeWorklogState({ decisions: stored }).decisions;
  assert.equal(kept.length, 100);
  assert.equal(kept[0].id, 'd199', 'only the first 200 stored decisions are read');
  assert.equal(kept[99].id, 'd100');
});

test('sessions: the list, or the older single-record forms, sorted and kept to 50', (t) => {
  fixedClock(t);
  const session = {
    id: 's', endedAt: T2, summary: '摘要', nextFirstStep: '下一步',
    counts: { open: 2.9, tried: -1, adopted: 'x', parked: 1 }, entryIds: ['a', 'a', ' b ', 5, ...Array.from({ length: 70 }, (_, i) => `e${i}`)],
  };
  const [repaired] = normalizeWorklogState({ sessions: [session] }).sessions;
  assert.deepEqual(repaired.counts, { open: 2, tried: 0, adopted: 0, parked: 1, total: 3 });
  assert.equal(repaired.entryIds.length, 60);
  assert.deepEqual(repaired.entryIds.slice(0, 3), ['a', 'b', 'e0']);

  const cases = [
    [{ lastSession: { id: 'last', endedAt: T1 }, session: { id: 'single', endedAt: T2 } }, ['last']],
    [{ sessions: [], session: { id: 'single', summary: 's' } }, ['single']],
    [{ session: { id: 'card-only', text: '只是卡片' } }, []],
    [{ sessions: [{ id: 'a', endedAt: T1 }, { id: 'b', endedAt: T3 }], lastSession: { id: 'ignored' } }, ['b', 'a']],
  ];
  for (const [raw, ids] of cases) {
    assert.deepEqual(normalizeWorklogState(raw).sessions.map((s) => s.id), ids, JSON.stringify(raw));
  }
  const many = normalizeWorklogState({ sessions: Array.from({ length: 120 }, (_, i) => ({ id: `s${i}`, endedAt: T1 + i })) });
  assert.equal(many.sessions.length, 50);
  assert.equal(many.sessions[0].id, 's99', 'only the first 100 stored sessions are read');
});

test('the next-session card comes from nextSession or the older session field', (t) => {
  fixedClock(t);
  const cases = [
    [{ nextSession: { text: ' 从副歌开始 ', versionName: 'V3', fromSessionId: ' s1 ', updatedAt: T2 } },
      { text: '从副歌开始', versionName: 'V3', section: '', fromSessionId: 's1', updatedAt: T2 }],
    [{ session: { nextFirstStep: '检查低频', section: '桥段' } },
      { text: '检查低频', versionName: '', section: '桥段', fromSessionId: '', updatedAt: NOW }],
    [{ nextSession: { text: '  ', versionName: '', section: '' } }, null],
    [{ nextSession: 'text' }, null],
  ];
  for (const [raw, card] of cases) assert.deepEqual(normalizeWorklogState(raw).nextSession, card, JSON.stringify(raw));
  assert.deepEqual(nextSessionCard(EMPTY), {
    title: '下次从这里继续', empty: true, text: '', versionName: '', section: '', fromSessionId: '', updatedAt: null,
    hint: '结束一次制作后，下一次开工的第一步会留在这里。',
  });
  const blank = nextSessionCard({ nextSession: { versionName: 'V1', updatedAt: T1 } });
  assert.equal(blank.hint, '这次没有写下一步，可以补一行。');
});

test('entry operations and their refusals', (t) => {
  fixedClock(t);
  let state = addEntry(EMPTY, { problem: ' 鼓太响 ', status: 'tried' });
  state = addEntry(state, { nextStep: '听一遍', createdAt: T1 });
  assert.deepEqual(state.entries.map((e) => [e.problem || e.nextStep, e.status, e.createdAt, e.updatedAt]),
    [['听一遍', 'open', T1, T1], ['鼓太响', 'tried', NOW, NOW]]);
  t.mock.timers.tick(5000);
  const id = state.entries[1].id;
  const updated = updateEntry(state, id, { result: '好多了', status: 'adopted', problem: 'p'.repeat(1000) });
  assert.deepEqual([updated.entries[1].result, updated.entries[1].status, updated.entries[1].problem.length, updated.entries[1].updatedAt],
    ['好多了', 'adopted', 900, NOW + 5000]);
  assert.equal(state.entries[1].result, '', 'the input state is not changed');
  assert.deepEqual(removeEntry(updated, id).entries.map((e) => e.nextStep), ['听一遍']);

  const refusals = [
    [() => addEntry(EMPTY, null), TypeError, '工作日志条目必须是对象'],
    [() => addEntry(EMPTY, { status: 'done' }), RangeError, '无效的工作日志状态：done'],
    [() => updateEntry(state, '', {}), TypeError, '需要工作日志条目 ID'],
    [() => updateEntry(state, 'entry-missing', {}), Error, '工作日志条目不存在：entry-missing'],
    [() => updateEntry(state, id, 'patch'), TypeError, '更新内容必须是对象'],
    [() => updateEntry(state, id, { status: 'x' }), RangeError, '无效的工作日志状态：x'],
  ];
  for (const [call, type, message] of refusals) assert.throws(call, (error) => error instanceof type && error.message === message, message);
});

test('decision operations: the summary is required, references alone are not enough', (t) => {
  fixedClock(t);
  const state = addDecision(EMPTY, { title: '换军鼓', referenceIds: 'ref-1；ref-2', choice: 'A' });
  assert.deepEqual(state.decisions[0], {
    id: state.decisions[0].id, createdAt: NOW, summary: '换军鼓', choice: 'A', reason: '', referenceIds: ['ref-1', 'ref-2'],
    versionName: '', section: '',
  });
  assert.match(state.decisions[0].id, /^decision-/);
  assert.deepEqual(removeDecision(state, state.decisions[0].id).decisions, []);
  assert.throws(() => addDecision(EMPTY, 'x'), { name: 'TypeError', message: '决策必须是对象' });
  assert.throws(() => addDecision(EMPTY, { referenceIds: ['ref-1'] }), { name: 'RangeError', message: '决策摘要不能为空' });
});

test('counting, the summary and ending a session', (t) => {
  fixedClock(t);
  const log = normalizeWorklogState({
    entries: [
      { id: 'a', status: 'adopted', nextStep: '不算' },
      { id: 'b', status: 'open' },
      { id: 'c', status: 'tried', nextStep: '从第二段开始' },
      { id: 'd', status: 'parked' },
    ],
    decisions: [1, 2, 3, 4].map((n) => ({ id: `d${n}`, createdAt: T1 + n, summary: `s${n}` })),
  });
  assert.deepEqual(countStatuses(log), { open: 1, tried: 1, adopted: 1, parked: 1, total: 4 });
  const summary = summarize(log);
  assert.deepEqual(summary.carryOver.map((e) => e.id), ['b', 'c']);
  assert.deepEqual(summary.adopted.map((e) => e.id), ['a']);
  assert.deepEqual(summary.decisions.map((d) => d.id), ['d4', 'd3', 'd2']);
  assert.equal(summary.nextFirstStep, '从第二段开始');

  const ended = endSession(log, {});
  assert.equal(ended.state.nextSession.text, '从第二段开始', 'with nothing filled in the first carried-over step is used');
  assert.deepEqual(ended.session.counts, { open: 1, tried: 1, adopted: 1, parked: 1, total: 4 });
  assert.deepEqual(ended.session.entryIds, ['b', 'c']);
  assert.deepEqual(ended.state.nextSession, {
    text: '从第二段开始', versionName: '', section: '', fromSessionId: ended.session.id, updatedAt: NOW,
  });
  assert.equal(ended.state.sessions[0], ended.session);
  assert.equal(ended.summary.session, ended.session);

  const given = endSession(log, { summary: ' 定了混响 ', nextFirstStep: '先听桥段', versionName: 'V3', section: '桥段' });
  assert.deepEqual([given.session.summary, given.state.nextSession.text, given.state.nextSession.section], ['定了混响', '先听桥段', '桥段']);
  assert.equal(endSession(EMPTY, {}).state.nextSession.text, '');
});

test('quick notes convert once, in note order, and are never changed', (t) => {
  fixedClock(t);
  const notes = Object.freeze([
    Object.freeze({ id: 'welcome', text: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', done: false, date: T1 }),
    Object.freeze({ id: 'next-session', text: '（示例）下次开工：\n听一遍整体，再决定要改什么。', done: true, date: T2 }),
    Object.freeze({ id: 'blank', text: '  \n ', done: false, date: T2 }),
  ]);
  const once = mergeNotesIntoWorklog(addEntry(EMPTY, { problem: '已有' }), notes);
  assert.deepEqual(once.entries.map((e) => [e.legacyNoteId, e.status, e.source, e.createdAt, e.updatedAt]), [
    ['welcome', 'open', 'legacy-note', T1, T1],
    ['next-session', 'adopted', 'legacy-note', T2, T2],
    ['', 'open', 'manual', NOW, NOW],
  ]);
  assert.equal(once.entries[0].problem, '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。');
  assert.deepEqual(migrateNotes(notes, { state: once }), []);
  assert.deepEqual(mergeNotesIntoWorklog(once, notes), once);

  // Ids the log cannot keep as they are (too long, missing, repeated) still convert only once.
  const awkward = [
    { id: 'n'.repeat(150), text: 'long id', date: T1 },
    { text: 'no id', date: T1 },
    { id: 'same', text: 'first', date: T1 },
    { id: 'same', text: 'second', date: T1 },
  ];
  const converted = mergeNotesIntoWorklog(EMPTY, awkward);
  assert.equal(converted.entries.length, 4);
  assert.equal(mergeNotesIntoWorklog(converted, awkward).entries.length, 4);
  assert.deepEqual(normalizeNotes(awkward).map((n) => n.id), ['n'.repeat(120), 'note-2', 'same', 'note-4']);
});

function bigEntry(id, at) {
  return { id, createdAt: at, problem: 'p'.repeat(900), attempt: 'a'.repeat(900), result: 'r'.repeat(900) };
}

test('over budget the oldest sessions go first, then decisions, then entries', (t) => {
  fixedClock(t);
  const raw = {
    entries: Array.from({ length: 40 }, (_, i) => bigEntry(`e${i}`, T1)),
    decisions: Array.from({ length: 10 }, (_, i) => ({ id: `d${i}`, createdAt: T1 - i, summary: 's'.repeat(400), reason: 'r'.repeat(600) })),
    sessions: Array.from({ length: 10 }, (_, i) => ({ id: `s${i}`, endedAt: T1 - i, summary: 's'.repeat(900) })),
    nextSession: { text: 'keep' },
  };
  const state = normalizeWorklogState(raw);
  assert.ok(JSON.stringify(state).length <= WORKLOG_LIMITS.stateCharacters);
  assert.deepEqual(state.sessions, []);
  assert.deepEqual(state.decisions, []);
  assert.equal(state.entries.length, 27);
  assert.equal(state.entries.at(-1).id, 'e26', 'the oldest entries went');
  assert.equal(state.nextSession.text, 'keep');

  // Lighter loads stop earlier in the same order.
  const cases = [[20, 20, 10, 9], [25, 25, 6, 0]];
  for (const [stored, entries, decisions, sessions] of cases) {
    const lighter = normalizeWorklogState({ ...raw, entries: raw.entries.slice(0, stored) });
    assert.deepEqual([lighter.entries.length, lighter.decisions.length, lighter.sessions.length], [entries, decisions, sessions]);
    assert.equal(lighter.decisions.at(-1).id, `d${decisions - 1}`, 'the oldest decisions went');
    if (sessions) assert.equal(lighter.sessions.at(-1).id, `s${sessions - 1}`, 'the oldest session went');
  }
});

test('the budget never drops the record an action just touched', (t) => {
  fixedClock(t);
  // Just under the budget, the oldest entry (last in the list) is the one being written.
  let state = normalizeWorklogState({ entries: Array.from({ length: 29 }, (_, i) => bigEntry(`e${i}`, T1)) });
  state = normalizeWorklogState({ ...state, entries: [...state.entries.slice(0, 28), { id: 'e28', createdAt: T1 }] });
  const oldest = 'e28';
  const grown = updateEntry(state, oldest, { problem: 'x'.repeat(900), attempt: 'y'.repeat(900), result: 'z'.repeat(900) });
  assert.ok(grown.entries.some((e) => e.id === oldest), 'the edited entry stays');
  assert.ok(grown.entries.length < state.entries.length, 'an older one made room');
  assert.doesNotThrow(() => updateEntry(grown, oldest, { nextStep: '下一步' }));
  assert.ok(JSON.stringify(grown).length <= WORKLOG_LIMITS.stateCharacters);

  const full = normalizeWorklogState({ entries: Array.from({ length: 29 }, (_, i) => bigEntry(`e${i}`, T1)) });
  const added = addEntry(full, { problem: 'n'.repeat(900), attempt: 'n'.repeat(900) });
  assert.equal(added.entries[0].problem, 'n'.repeat(900));
  const { dropped } = budgetWorklog({ ...full, entries: [bigEntry('new', NOW), ...full.entries] }, ['new']);
  assert.equal(dropped, 1);
});

const GOLDEN_STATE = {
  version: 1,
  entries: [
    { id: 'entry-a', createdAt: T1, updatedAt: T2, problem: '军鼓太靠前\n副歌尤其明显', attempt: '降低 2 dB', nextStep: '先听副歌', status: 'open', versionName: 'V2 混音', section: '副歌' },
    { id: 'entry-b', createdAt: T1, attempt: '换一颗底鼓', status: 'tried' },
    { id: 'entry-c', createdAt: T1, problem: '旧便签内容', status: 'adopted', source: 'legacy-note', legacyNoteId: 'welcome' },
  ],
  decisions: [
    { id: 'decision-a', createdAt: T3, summary: '副歌前的军鼓换成更干的那颗', choice: 'A', reason: '更清楚', referenceIds: ['ref-1', 'ref-2'], versionName: 'V2', section: '副歌' },
    { id: 'decision-b', createdAt: T1, summary: '保留原始电平' },
  ],
  sessions: [{ id: 'session-a', endedAt: T3, summary: '定了预延迟', nextFirstStep: '检查低频', versionName: 'V2', counts: { open: 1, tried: 1, adopted: 1 }, entryIds: ['entry-a', 'entry-b'] }],
  nextSession: { text: '检查低频', versionName: 'V2', fromSessionId: 'session-a', updatedAt: T3 },
};
const GOLDEN_NOTES = [
  { id: 'welcome', text: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', done: true, date: T1 },
  { id: 'n2', text: '', done: false, date: T1 },
];

test('Markdown export, golden', (t) => {
  fixedClock(t);
  const expected = [
    '# Kibbo Games · 制作工作日志',
    '',
    '导出时间：2026-03-02T09:00:00.000Z',
    '记录统计：未完成 1 · 已尝试 1 · 已采纳 1 · 搁置 0（共 3 条）',
    '说明：全部内容由用户手动记录；不包含自动识别插件、自动打分或扫描工程文件的结果。',
    '',
    '## 下次从这里继续',
    '检查低频',
    '版本名：V2 · 更新：2026-03-01T20:00:00.000Z',
    '',
    '## 最近一次「结束本次制作」',
    '时间：2026-03-01T20:00:00.000Z',
    '摘要：定了预延迟',
    '下次第一步：检查低频',
    '状态快照：未完成 1 · 已尝试 1 · 已采纳 1 · 搁置 0',
    '版本名：V2',
    '',
    '## 未完成（1）',
    '### [未完成] 军鼓太靠前',
    '- 当前问题：军鼓太靠前',
    '副歌尤其明显',
    '- 准备尝试：降低 2 dB',
    '- 下一次开工第一步：先听副歌',
    '- 版本名：V2 混音 · 区段：副歌 · 记录时间：2026-02-28T14:05:00.000Z',
    '',
    '## 已尝试（1）',
    '### [已尝试] （未写当前问题）',
    '- 准备尝试：换一颗底鼓',
    '- 记录时间：2026-02-27T10:30:00.000Z',
    '',
    '## 已采纳（1）',
    '### [已采纳] 旧便签内容',
    '- 当前问题：旧便签内容',
    '- 记录时间：2026-02-27T10:30:00.000Z · 来自旧便签',
    '',
    '## 最近决策',
    '1. 2026-03-01T20:00:00.000Z · 副歌前的军鼓换成更干的那颗',
    '   - 选择：A',
    '   - 原因：更清楚',
    '   - 参考片段记录 ID：ref-1, ref-2',
    '   - 版本名：V2 · 区段：副歌',
    '2. 2026-02-27T10:30:00.000Z · 保留原始电平',
    '',
    '## 旧便签（原样保留，2 条）',
    '- [x] （示例）副歌前留半拍空白，',
    '试试更干一点的军鼓。',
    '- [ ] （空便签）',
    '',
    '---',
    '由 Kibbo Games 制作工作日志导出。',
    '',
  ].join('\n');
  assert.equal(exportWorklogMarkdown(GOLDEN_STATE, { notes: GOLDEN_NOTES }), expected);
});

test('plain text export, golden', (t) => {
  fixedClock(t);
  const expected = [
    '[Kibbo Games · 制作工作日志]',
    '================================',
    '导出时间：2026-03-02T09:00:00.000Z',
    '记录统计：未完成 1 · 已尝试 1 · 已采纳 1 · 搁置 0（共 3 条）',
    '说明：全部内容由用户手动记录；不包含自动识别插件、自动打分或扫描工程文件的结果。',
    '',
    '【下次从这里继续】',
    '检查低频',
    '版本名：V2 · 更新：2026-03-01T20:00:00.000Z',
    '',
    '【最近一次「结束本次制作」】',
    '时间：2026-03-01T20:00:00.000Z',
    '摘要：定了预延迟',
    '下次第一步：检查低频',
    '状态快照：未完成 1 · 已尝试 1 · 已采纳 1 · 搁置 0',
    '版本名：V2',
    '',
    '【未完成（1）】',
    '- [未完成] 军鼓太靠前',
    '当前问题：军鼓太靠前',
    '副歌尤其明显',
    '准备尝试：降低 2 dB',
    '下一次开工第一步：先听副歌',
    '版本名：V2 混音 · 区段：副歌 · 记录时间：2026-02-28T14:05:00.000Z',
    '',
    '【已尝试（1）】',
    '- [已尝试] （未写当前问题）',
    '准备尝试：换一颗底鼓',
    '记录时间：2026-02-27T10:30:00.000Z',
    '',
    '【已采纳（1）】',
    '- [已采纳] 旧便签内容',
    '当前问题：旧便签内容',
    '记录时间：2026-02-27T10:30:00.000Z · 来自旧便签',
    '',
    '【最近决策】',
    '- 2026-03-01T20:00:00.000Z · 副歌前的军鼓换成更干的那颗',
    '  选择：A',
    '  原因：更清楚',
    '  参考片段记录 ID：ref-1, ref-2',
    '  版本名：V2 · 区段：副歌',
    '- 2026-02-27T10:30:00.000Z · 保留原始电平',
    '',
    '--------------------------------',
    '由 Kibbo Games 制作工作日志导出。',
    '',
  ].join('\n');
  assert.equal(exportWorklogText(GOLDEN_STATE), expected);
  const empty = exportWorklogText(EMPTY).split('\n');
  assert.deepEqual(empty.slice(6, 11), ['【下次从这里继续】', '（还没有结束本次制作的记录。）', '', '【结构化记录】', '（还没有结构化记录。可以从旧便签快速转换第一条。）']);
});

test('JSON export, golden, and it imports back to the same state', (t) => {
  fixedClock(t);
  const state = {
    entries: [{ id: 'entry-a', createdAt: T1, problem: '鼓', status: 'tried' }],
    decisions: [{ id: 'decision-a', createdAt: T2, summary: '换', referenceIds: 'r1 r2' }],
  };
  const expected = `{
  "product": "Kibbo Games",
  "kind": "worklog",
  "formatVersion": 1,
  "exportedAt": "2026-03-02T09:00:00.000Z",
  "note": "手动制作记录；不包含自动识别插件、自动打分或扫描工程文件的结果。",
  "worklog": {
    "version": 1,
    "entries": [
      {
        "id": "entry-a",
        "createdAt": 1772188200000,
        "updatedAt": 1772188200000,
        "problem": "鼓",
        "attempt": "",
        "result": "",
        "nextStep": "",
        "status": "tried",
        "versionName": "",
        "section": "",
        "source": "manual",
        "legacyNoteId": ""
      }
    ],
    "decisions": [
      {
        "id": "decision-a",
        "createdAt": 1772287500000,
        "summary": "换",
        "choice": "",
        "reason": "",
        "referenceIds": [
          "r1",
          "r2"
        ],
        "versionName": "",
        "section": ""
      }
    ],
    "sessions": [],
    "nextSession": null
  }
}`;
  const text = exportWorklogJSON(state);
  assert.equal(text, expected);
  assert.deepEqual(importWorklogJSON(text), normalizeWorklogState(state));
  const full = exportWorklogJSON(GOLDEN_STATE);
  assert.deepEqual(importWorklogJSON(full), normalizeWorklogState(GOLDEN_STATE));
});

test('import: the error ladder and the accepted shapes', () => {
  const refusals = [
    ['x'.repeat(400001), '导入内容过大（超过约 400 KB 字符），请检查文件。'],
    ['{"entries": [', '导入内容不是有效的 JSON。'],
    [undefined, '导入内容不是有效的 JSON。'],
    ['[1, 2]', '工作日志必须是 JSON 对象。'],
    ['"log"', '工作日志必须是 JSON 对象。'],
    ['{"kind": "reference-decisions", "formatVersion": 1, "worklog": {}}', '这不是 Kibbo Games 工作日志文件。'],
    ['{"kind": "worklog", "worklog": {}}', '工作日志格式版本无效。'],
    ['{"kind": "worklog", "formatVersion": 1.5, "worklog": {}}', '工作日志格式版本无效。'],
    ['{"kind": "worklog", "formatVersion": "1", "worklog": {}}', '工作日志格式版本无效。'],
    ['{"kind": "worklog", "formatVersion": 2, "version": 1, "worklog": {}}', '工作日志来自更新的版本，请升级后再导入。'],
    ['{"kind": "worklog", "version": 1, "worklog": []}', '工作日志文件缺少 worklog 数据。'],
    ['{"title": "not a log"}', '缺少工作日志数据（entries / decisions / sessions）。'],
  ];
  for (const [text, message] of refusals) {
    assert.throws(() => importWorklogJSON(text), { message }, String(text).slice(0, 60));
  }
  const accepted = [
    '{"kind": "worklog", "version": 1, "worklog": {"entries": [{"id": "e1"}]}}',
    '{"worklog": {"entries": [{"id": "e1"}]}}',
    '{"entries": [{"id": "e1"}]}',
  ];
  for (const text of accepted) assert.deepEqual(importWorklogJSON(text).entries.map((e) => e.id), ['e1'], text);
  assert.deepEqual(importWorklogJSON('{"nextSession": null}'), EMPTY);
  assert.doesNotThrow(() => importWorklogJSON(' '.repeat(399985) + '{"entries": []}'));
});

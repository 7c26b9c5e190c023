// The work log on the notes page, standalone and with the fake bridge: capturing and editing
// entries, decisions linked to reference records, ending a session, converting quick notes once,
// exports, the confirmed import, the budget's notice, and saving with the project.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startSession } from './support/session.js';
import { openPerTest } from './support/per-test.js';
import { watchToasts } from './support/observe.js';
import { dispatch, sentEvents } from './support/fake-backend.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

const open = openPerTest(() => session);

const panel = '#worklog-panel';
const storedProfile = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-v1')));
const saved = (page) => page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'AUTO SAVED');
const entryTexts = (page) => page.$$eval(`${panel} .worklog-entry [data-field="problem"]`, (els) => els.map((el) => el.value));
const field = (form, name) => `${panel} [data-form="${form}"][name="${name}"]`;

/** Opens the page with a project profile already in browser storage. */
function openWith(profile, options = {}) {
  return open({
    hash: 'notes',
    ...options,
    before: (stored) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('kibbo-games-v1', stored);
        sessionStorage.setItem('seeded', '1');
      }
    },
    beforeArg: JSON.stringify(profile),
  });
}

test('entries: capture, keep drafts across renders, edit in place, delete, and survive a reload', async () => {
  const { page, errors } = await open({ hash: 'notes' });
  const toasts = await watchToasts(page);
  assert.equal(await page.textContent(`${panel} .worklog-count`), '0 条记录 · 0 条决策');
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '至少写一句：当前问题、准备尝试或下一次的第一步。');

  await page.fill(field('decision', 'summary'), '还没写完的决策');
  await page.fill(field('capture', 'problem'), '副歌军鼓太靠前');
  await page.selectOption(field('capture', 'status'), 'tried');
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '已记下这一条。');
  assert.deepEqual(await entryTexts(page), ['副歌军鼓太靠前']);
  assert.equal(await page.inputValue(field('capture', 'problem')), '', 'the submitted form empties');
  assert.equal(await page.inputValue(field('decision', 'summary')), '还没写完的决策', 'another form keeps what was typed');
  assert.equal(await page.textContent(`${panel} .worklog-status`), '已尝试');

  await page.selectOption(`${panel} .worklog-entry [data-field="status"]`, 'adopted');
  assert.equal(await page.textContent(`${panel} .worklog-status`), '已采纳');
  await page.fill(`${panel} .worklog-entry [data-field="result"]`, '降了 2 dB，清楚多了');
  await page.press(`${panel} .worklog-entry [data-field="result"]`, 'Tab');
  await saved(page);
  const [entry] = (await storedProfile(page)).worklog.entries;
  assert.deepEqual([entry.problem, entry.status, entry.result], ['副歌军鼓太靠前', 'adopted', '降了 2 dB，清楚多了']);

  await page.reload();
  assert.deepEqual(await entryTexts(page), ['副歌军鼓太靠前']);
  const reloadedToasts = await watchToasts(page);
  await page.click(`${panel} [data-action="remove-entry"]`);
  assert.equal((await reloadedToasts()).at(-1), '记录已删除。');
  assert.deepEqual(await entryTexts(page), []);
  assert.deepEqual(errors, []);
});

test('decisions link to reference records read from the profile, and a malformed slice reads as none', async () => {
  const reference = {
    version: 1,
    decisions: [
      { id: 'ref-1', label: 'A 更好 · 2026-03-01 · mix-v2.wav / ref.wav' },
      { id: 'ref-2', note: '没有标签' },
      null,
      { label: 'no id' },
      'ref-3',
    ],
  };
  const { page, errors } = await openWith({ notes: [], reference });
  const toasts = await watchToasts(page);
  const options = await page.$$eval(`${field('decision', 'reference')} option`, (els) => els.map((el) => [el.value, el.textContent]));
  assert.deepEqual(options, [['', '（不关联参考片段）'], ['ref-1', 'A 更好 · 2026-03-01 · mix-v2.wav / ref.wav'], ['ref-2', 'ref-2']]);

  await page.selectOption(field('decision', 'reference'), 'ref-1');
  await page.click(`${panel} [data-form-name="decision"] button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '保存决策失败：决策摘要不能为空');
  await page.fill(field('decision', 'summary'), '副歌前的军鼓换成更干的那颗');
  await page.fill(field('decision', 'ids'), 'ref-1, gone-7；x y');
  await page.click(`${panel} [data-form-name="decision"] button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '决策已保存到当前工程。');
  const links = await page.textContent(`${panel} .worklog-decision .worklog-meta:last-child`);
  assert.equal(links, '参考片段记录：A 更好 · 2026-03-01 · mix-v2.wav / ref.wav、gone-7、x、y');
  await saved(page);
  assert.deepEqual((await storedProfile(page)).worklog.decisions[0].referenceIds, ['ref-1', 'gone-7', 'x', 'y']);

  const malformed = await openWith({ notes: [], reference: { decisions: 'broken' } });
  assert.equal(await malformed.page.$$eval(`${field('decision', 'reference')} option`, (els) => els.length), 1);
  assert.deepEqual([...errors, ...malformed.errors], []);
});

test('ending a session updates the card; quick notes convert once and stay notes', async () => {
  const { page } = await open({ hash: 'notes' });
  const toasts = await watchToasts(page);
  assert.equal(await page.textContent(`${panel} .worklog-next .badge`), '等待结束记录');
  await page.click(`${panel} [data-action="migrate-notes"]`);
  assert.equal((await toasts()).at(-1), '2 条旧便签已转为结构化记录，原便签保留。');
  assert.equal((await entryTexts(page)).length, 2);
  await page.click(`${panel} [data-action="migrate-notes"]`);
  assert.equal((await toasts()).at(-1), '没有新的便签需要转换。');
  assert.equal((await entryTexts(page)).length, 2);
  assert.equal(await page.$$eval('.note-card', (els) => els.length), 2, 'the quick notes are still there');
  assert.match(await page.textContent(`${panel} .worklog-entry .worklog-time`), / · 来自旧便签$/);

  await page.fill(`${panel} .worklog-entry:nth-of-type(2) [data-field="nextStep"]`, '先听一遍整体');
  await page.press(`${panel} .worklog-entry:nth-of-type(2) [data-field="nextStep"]`, 'Tab');
  await page.click(`${panel} [data-form-name="session"] button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '已结束本次制作；下次从这里继续卡片已更新。');
  assert.equal(await page.textContent(`${panel} .worklog-next-text`), '先听一遍整体');
  const summary = await page.textContent(`${panel} .worklog-summary`);
  assert.match(summary, /未完成 2 · 已尝试 0 · 已采纳 0 · 搁置 0/);
  assert.match(summary, /没有填写手动摘要；只记录了当前状态快照。/);
  await page.click(`${panel} [data-action="dismiss-summary"]`);
  assert.equal(await page.$(`${panel} .worklog-summary`), null);

  // A quick note written later converts on its own, the earlier two are not converted again.
  await page.click('#add-note');
  await page.keyboard.type('桥段的混响再短一点');
  await page.click(`${panel} [data-action="migrate-notes"]`);
  assert.equal((await toasts()).at(-1), '1 条旧便签已转为结构化记录，原便签保留。');
  assert.deepEqual((await entryTexts(page))[0], '桥段的混响再短一点');
});

test('exports: Markdown and text with the notes as downloads, hosted through the bridge', async () => {
  const { page } = await open({ hash: 'notes' });
  await page.fill(field('capture', 'problem'), '低频太多');
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  const [markdown] = await Promise.all([page.waitForEvent('download'), page.click(`${panel} [data-action="export-markdown"]`)]);
  assert.equal(markdown.suggestedFilename(), 'Kibbo-Games-工作日志.md');
  const body = fs.readFileSync(await markdown.path(), 'utf8');
  assert.match(body, /^# Kibbo Games · 制作工作日志\n\n导出时间：/);
  assert.match(body, /\n### \[未完成\] 低频太多\n/);
  assert.match(body, /\n## 旧便签（原样保留，2 条）\n- \[ \] （示例）副歌前留半拍空白，/);
  const [json] = await Promise.all([page.waitForEvent('download'), page.click(`${panel} [data-action="export-json"]`)]);
  assert.equal(json.suggestedFilename(), 'Kibbo-Games-工作日志.json');
  assert.equal(JSON.parse(fs.readFileSync(await json.path(), 'utf8')).worklog.entries[0].problem, '低频太多');

  const hosted = await open({ hosted: true, hash: 'notes' });
  await hosted.page.click(`${panel} [data-action="export-text"]`);
  const [event] = await sentEvents(hosted.page, 'exportText');
  assert.equal(event.payload.name, 'Kibbo-Games-工作日志.txt');
  assert.match(event.payload.text, /^\[Kibbo Games · 制作工作日志\]\n={32}\n/);
});

test('import asks before it replaces the log, and refuses what is not a work log', async () => {
  const { page } = await open({ hash: 'notes' });
  const toasts = await watchToasts(page);
  const choose = (name, text) => page.setInputFiles(`${panel} [data-import]`, { name, mimeType: 'application/json', buffer: Buffer.from(text) });

  await choose('refs.json', JSON.stringify({ kind: 'reference-decisions', formatVersion: 1, decisions: [] }));
  await page.waitForFunction(() => window.__toasts.length > 0);
  assert.equal((await toasts()).at(-1), '导入失败：这不是 Kibbo Games 工作日志文件。');

  await page.fill(field('capture', 'problem'), '现有记录');
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  const file = JSON.stringify({ entries: [{ id: 'e1', problem: '导入的记录' }, { id: 'e2', problem: '第二条' }] });
  await choose('log.json', file);
  await page.waitForSelector(`${panel} .worklog-confirm`);
  assert.match(await page.textContent(`${panel} .worklog-confirm`), /现有 1 条记录.*「log\.json」中的 2 条记录/);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'confirm-import');
  assert.deepEqual(await entryTexts(page), ['现有记录'], 'nothing is replaced before the user confirms');
  await page.click(`${panel} [data-action="cancel-import"]`);
  assert.deepEqual(await entryTexts(page), ['现有记录']);

  await choose('log.json', file);
  await page.click(`${panel} [data-action="confirm-import"]`);
  assert.equal((await toasts()).at(-1), '已导入工作日志。');
  assert.deepEqual(await entryTexts(page), ['导入的记录', '第二条']);
  await saved(page);
  assert.equal((await storedProfile(page)).worklog.entries.length, 2);
});

test('a full log drops its oldest records, never the one just written, and says so', async () => {
  const big = (i) => ({ id: `e${i}`, createdAt: 1772188200000, problem: 'p'.repeat(900), attempt: 'a'.repeat(900), result: 'r'.repeat(900) });
  const { page } = await openWith({ notes: [], worklog: { entries: Array.from({ length: 27 }, (_, i) => big(i)) } });
  const toasts = await watchToasts(page);
  assert.equal(await page.textContent(`${panel} .worklog-count`), '27 条记录 · 0 条决策');
  await page.fill(field('capture', 'problem'), '新'.repeat(900));
  await page.fill(field('capture', 'attempt'), '试'.repeat(900));
  await page.fill(field('capture', 'result'), '果'.repeat(900));
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  assert.equal((await toasts()).at(-1), '已记下这一条。工作日志已满，最早的 1 条记录已移除；建议先导出备份。');
  assert.equal((await entryTexts(page))[0], '新'.repeat(900));
  await saved(page);
  const ids = (await storedProfile(page)).worklog.entries.map((entry) => entry.id);
  assert.equal(ids.length, 27);
  assert.equal(ids.includes('e26'), false, 'the oldest entry made room');
});

test('hosted: the log is restored with the project, and a profile too large to save says which part', async () => {
  // On the home page, so the notes grid does not have to lay out a megabyte of text.
  const { page } = await open({ hosted: true });
  const toasts = await watchToasts(page);
  await dispatch(page, 'restoreState', { json: JSON.stringify({ notes: [], worklog: { entries: [{ id: 'r1', problem: '工程里的记录' }] } }) });
  assert.deepEqual(await entryTexts(page), ['工程里的记录']);

  const notes = Array.from({ length: 21 }, (_, i) => ({ id: `n${i}`, text: '字'.repeat(50000), done: false, date: 1 }));
  await dispatch(page, 'restoreState', { json: JSON.stringify({ notes }) });
  await page.fill('#quick-note', 'x'.repeat(50000));
  await page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'NOT SAVED');
  assert.match((await toasts()).at(-1), /^未能保存到 DAW 工程：工程数据 \d+ 字符，超过插件 1048576 字符的上限；其中便签占 \d+ 字符，请先导出再删减。$/);
  assert.deepEqual(await sentEvents(page, 'saveState'), []);

  await page.fill('#quick-note', '');
  await page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'AUTO SAVED');
  assert.equal((await sentEvents(page, 'saveState')).length, 1);
});

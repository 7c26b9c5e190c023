// The desk in a plain browser (standalone): navigation, break timer, tempo, notes, settings and
// persistence in browser storage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startSession } from './support/session.js';
import { watchToasts } from './support/observe.js';

const START = Date.parse('2026-03-02T09:00:00Z');
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

const activeSections = (page) => page.$$eval('section.page.active', (els) => els.map((el) => el.id));
const activeNav = (page) => page.$$eval('.nav-button.active', (els) => els.map((el) => el.dataset.page));
const text = (page, selector) => page.textContent(selector);

function storedProfile(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-v1')));
}

test('navigation shows exactly one section and keeps the hash', async () => {
  const { page, errors } = await session.open();
  assert.deepEqual(await activeSections(page), ['page-home']);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('native')), false);
  assert.equal(await text(page, '#host-status'), '独立预览模式');
  for (const key of ['collection', 'duel', 'reference', 'notes', 'color', 'tools', 'home']) {
    await page.click(`.nav-button[data-page="${key}"]`);
    assert.deepEqual(await activeSections(page), [`page-${key}`]);
    assert.deepEqual(await activeNav(page), [key]);
    assert.equal(await page.evaluate(() => window.location.hash), `#${key}`);
  }
  const triggers = [['#launch-duel', 'duel'], ['.brand', 'home'], ['#open-notes', 'notes'], ['.brand', 'home'], ['#open-tools', 'tools']];
  for (const [selector, key] of triggers) {
    await page.click(selector);
    assert.deepEqual(await activeSections(page), [`page-${key}`], selector);
    assert.deepEqual(await activeNav(page), [key], selector);
  }
  assert.deepEqual(errors, []);

  for (const [hash, expected] of [['tools', 'page-tools'], ['notes', 'page-notes'], ['nowhere', 'page-home']]) {
    const opened = await session.open({ hash });
    assert.deepEqual(await activeSections(opened.page), [expected], hash);
    assert.equal(await opened.page.$$eval('.nav-button.active', (els) => els.length), 1);
  }
});

test('the document carries the regions, texts and empty mount points', async () => {
  const { page } = await session.open();
  assert.equal(await page.title(), 'Kibbo Games · 录音室游乐场');
  assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
  const navigation = await page.$$eval('.nav-button', (els) => els.map((el) => [el.dataset.page, el.querySelector('.nav-label').textContent]));
  assert.deepEqual(navigation, [
    ['home', '游乐场'], ['collection', '声音收藏'], ['duel', '采样对决'], ['reference', '参考对比'],
    ['notes', '工作日志'], ['color', '音轨染色'], ['tools', '制作小工具'],
  ]);
  const sections = await page.$$eval('section.page', (els) => els.map((el) => el.id));
  assert.deepEqual(sections, ['page-home', 'page-duel', 'page-reference', 'page-collection', 'page-notes', 'page-color', 'page-tools']);
  // The mount points are empty in the document as served; the tools fill them at start-up.
  const mounts = ['reference-workspace', 'sound-library', 'worklog-panel', 'tempo-workbench', 'collection-grid', 'collection-summary'];
  const children = await page.evaluate(async (ids) => {
    const served = new DOMParser().parseFromString(await (await fetch(location.href)).text(), 'text/html');
    return ids.map((id) => served.getElementById(id).childNodes.length);
  }, mounts);
  mounts.forEach((id, i) => assert.equal(children[i], 0, `#${id} is empty in the document`));
  assert.ok(await page.$eval('#track-color', (el) => el.querySelector('.track-color') !== null), 'colour panel mounted');
  assert.ok(await page.$eval('#sound-library', (el) => el.querySelector('.shelf') !== null), 'sound collection mounted');
  assert.ok(await page.$eval('#worklog-panel', (el) => el.querySelector('.worklog') !== null), 'work log mounted');
  assert.ok(await page.$eval('#tempo-workbench', (el) => el.querySelector('.tempo-workbench-panel') !== null), 'tempo workbench mounted');
  const icons = await page.$$eval('svg symbol', (els) => els.map((el) => el.id));
  assert.deepEqual(icons, ['i-grid', 'i-play', 'i-note', 'i-wave', 'i-clock', 'i-arrow', 'i-volume', 'i-mute', 'i-settings', 'i-star', 'i-pause', 'i-reset', 'i-paw']);
  const ring = await page.$eval('#timer-progress', (el) => [el.getAttribute('r'), el.getAttribute('stroke-dasharray'), el.ownerSVGElement.getAttribute('viewBox')]);
  assert.deepEqual(ring, ['71', '446.1', '0 0 160 160']);
  // Nothing is fetched from anywhere: no link, no external script, no web font.
  assert.equal(await page.$$eval('link, script[src], img, iframe', (els) => els.length), 0);
});

test('break timer: pause keeps the remaining time, zero toasts once and restarts a full break', async () => {
  const { page } = await session.open({ clock: START });
  const toasts = await watchToasts(page);
  assert.equal(await text(page, '#timer-display'), '05:00');
  assert.equal(await text(page, '#timer-start'), '开始休息');

  await page.click('#timer-start');
  assert.equal(await text(page, '#timer-start'), '暂停休息');
  assert.equal(await page.$eval('#timer-start use', (el) => el.getAttribute('href')), '#i-pause');
  await page.clock.fastForward(149600);
  await page.click('#timer-start');
  assert.equal(await text(page, '#timer-display'), '02:31');
  assert.equal(await text(page, '#timer-start'), '开始休息');
  assert.equal(await page.getAttribute('#timer-progress', 'stroke-dashoffset'), (446.1 * (1 - 150.4 / 300)).toFixed(2));

  await page.clock.runFor(60000);
  assert.equal(await text(page, '#timer-display'), '02:31', 'paused time stands still');
  await page.click('#timer-start');
  await page.clock.runFor(1000);
  await page.click('#timer-start');
  assert.equal(await page.getAttribute('#timer-progress', 'stroke-dashoffset'), (446.1 * (1 - 149.4 / 300)).toFixed(2));
  assert.equal(await text(page, '#timer-display'), '02:30');

  await page.click('#timer-start');
  await page.clock.fastForward(149400 + 5000);
  assert.equal(await text(page, '#timer-display'), '00:00');
  assert.equal(await text(page, '#timer-mode'), '休息结束');
  assert.equal(await text(page, '#timer-start'), '再休息一会儿');
  assert.equal(await page.$eval('#timer-start use', (el) => el.getAttribute('href')), '#i-reset');
  assert.equal(await page.getAttribute('#timer-progress', 'stroke-dashoffset'), '446.10');
  assert.deepEqual((await toasts()).filter((t) => t === '休息结束，慢慢回到音乐里。'), ['休息结束，慢慢回到音乐里。']);

  await page.click('#timer-start');
  assert.equal(await text(page, '#timer-display'), '05:00');
  assert.equal(await text(page, '#timer-mode'), '短暂休息');

  await page.click('[data-minutes="3"]');
  assert.equal(await text(page, '#timer-display'), '03:00');
  assert.equal(await text(page, '#timer-start'), '开始休息');
  assert.deepEqual(await page.$$eval('[data-minutes].active', (els) => els.map((el) => el.dataset.minutes)), ['3']);
  await page.click('#timer-start');
  await page.clock.runFor(10000);
  await page.click('#timer-reset');
  assert.equal(await text(page, '#timer-display'), '03:00');
});

test('the session clock counts hours, minutes and seconds', async () => {
  const { page } = await session.open({ clock: START });
  await page.clock.fastForward(3 * 3600 * 1000 + 62 * 1000);
  assert.equal(await text(page, '#session-clock'), '03:01:02');
});

test('tap tempo: 500 ms taps give 120, a long pause restarts, seven taps count', async () => {
  const { page } = await session.open({ clock: START });
  const toasts = await watchToasts(page);
  await page.fill('#bpm-input', '90');
  await page.press('#bpm-input', 'Enter');
  assert.equal(await text(page, '#quarter-ms'), '667 ms');

  const tapAfter = async (ms, button = '#tap-tempo') => {
    await page.clock.runFor(ms);
    await page.click(button);
  };
  await tapAfter(0);
  assert.equal((await toasts()).at(-1), '继续点击，测出你的速度。');
  for (let i = 0; i < 3; i += 1) await tapAfter(500);
  assert.equal(await page.inputValue('#bpm-input'), '120');
  assert.equal(await page.inputValue('#tools-bpm'), '120');
  assert.equal(await text(page, '#quarter-ms'), '500 ms');
  assert.equal(await text(page, '#dotted-ms'), '375 ms');

  const before = (await toasts()).length;
  await tapAfter(2300);
  assert.equal((await toasts()).length, before + 1);
  assert.equal((await toasts()).at(-1), '继续点击，测出你的速度。');
  assert.equal(await page.inputValue('#bpm-input'), '120');

  // First interval 400 ms, then six of 600 ms: all eight would give 105, the last seven give 100.
  await tapAfter(400);
  assert.equal(await page.inputValue('#bpm-input'), '150');
  for (let i = 0; i < 6; i += 1) await tapAfter(600);
  assert.equal(await page.inputValue('#bpm-input'), '100');
  assert.equal(await text(page, '#quarter-ms'), '600 ms');
  assert.equal(await text(page, '#dotted-ms'), '450 ms');

  // The tools page's TAP TEMPO shares the same history.
  await page.click('.nav-button[data-page="tools"]');
  await tapAfter(600, '#tools-tap');
  assert.equal(await page.inputValue('#tools-bpm'), '100');
  await tapAfter(300, '#tools-tap');
  assert.equal(await page.inputValue('#tools-bpm'), '109');
});

test('tempo boxes refuse tempos outside 20–400 and apply valid ones while typing', async () => {
  const { page } = await session.open();
  const toasts = await watchToasts(page);
  await page.click('.nav-button[data-page="tools"]');
  await page.fill('#tools-bpm', '96');
  assert.equal(await page.inputValue('#bpm-input'), '96');
  await page.press('#tools-bpm', 'Enter');
  assert.equal(await page.$eval('#timing-table tbody tr:nth-child(3) td:nth-child(2) button', (el) => el.textContent), '625');
  await page.fill('#tools-bpm', '401');
  await page.press('#tools-bpm', 'Enter');
  assert.equal((await toasts()).at(-1), '速度范围为 20–400 BPM');
  assert.equal(await page.inputValue('#tools-bpm'), '96');
  await page.fill('#tools-bpm', '4');
  assert.deepEqual(await toasts(), ['速度范围为 20–400 BPM'], 'a half-typed value raises no toast');
  assert.equal(await page.inputValue('#tools-bpm'), '4');
  await page.click('.brand');
  await page.fill('#bpm-input', '120.5');
  await page.press('#bpm-input', 'Tab');
  assert.equal(await page.inputValue('#tools-bpm'), '120.5');
});

test('the timing table lists straight, dotted and triplet values and copies them', async () => {
  const { page, context } = await session.open();
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const toasts = await watchToasts(page);
  await page.click('.nav-button[data-page="tools"]');
  const head = await page.$$eval('#timing-table thead th', (els) => els.map((el) => el.textContent));
  assert.deepEqual(head, ['音符', '直拍 / ms', '附点 / ms', '三连音 / ms']);
  const rows = await page.$$eval('#timing-table tbody tr', (trs) => trs.map((tr) => [...tr.children].map((cell) => cell.textContent)));
  assert.deepEqual(rows, [
    ['1/1', '2000', '3000', '1333.33'],
    ['1/2', '1000', '1500', '666.67'],
    ['1/4', '500', '750', '333.33'],
    ['1/8', '250', '375', '166.67'],
    ['1/16', '125', '187.5', '83.33'],
    ['1/32', '62.5', '93.75', '41.67'],
  ]);
  assert.equal(await text(page, '#timing-table tfoot'), '直拍 · 附点 × 1.5 · 三连音 × ⅔');
  const triplet = page.locator('#timing-table tbody tr:nth-child(3) td:nth-child(4) button');
  assert.equal(await triplet.getAttribute('title'), '复制333.33 ms');
  await triplet.click();
  await page.waitForFunction(() => window.__toasts.length > 0);
  assert.equal((await toasts()).at(-1), '已复制 333.33 ms');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '333.33');

  const refused = await session.open({
    hash: 'tools',
    before: () => {
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) } });
    },
  });
  const refusedToasts = await watchToasts(refused.page);
  await refused.page.click('#timing-table tbody tr:nth-child(6) td:nth-child(2) button');
  await refused.page.waitForFunction(() => window.__toasts.length > 0);
  assert.equal((await refusedToasts()).at(-1), '时值：62.5 ms');
});

test('quick notes: one note from an empty list, delete moves the next into the quick note', async () => {
  const { page } = await session.open();
  assert.equal(await page.inputValue('#quick-note'), '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。');
  assert.equal(await text(page, '#note-count'), '02');

  await page.click('.nav-button[data-page="notes"]');
  assert.equal(await text(page, '#notes-summary'), '2 张便签 · 0 项已完成');
  assert.deepEqual(await page.$$eval('.note-index', (els) => els.map((el) => el.textContent)), ['NOTE 01', 'NOTE 02']);
  assert.equal(await page.getAttribute('.note-card:nth-child(2) .note-text', 'aria-label'), '便签 2');
  assert.equal(await page.getAttribute('.note-card:nth-child(2) .note-delete', 'aria-label'), '删除便签 2');
  await page.click('.note-card:first-child .note-delete');
  assert.equal(await page.inputValue('#quick-note'), '（示例）下次开工：\n听一遍整体，再决定要改什么。');
  assert.equal(await text(page, '#note-count'), '01');
  await page.click('.note-card:first-child .note-delete');
  assert.equal(await page.inputValue('#quick-note'), '');
  assert.equal(await text(page, '#notes-grid'), '这里还很安静。新建一张便签，留下第一个点子。');
  assert.equal(await text(page, '#notes-summary'), '0 张便签 · 0 项已完成');

  await page.click('.brand');
  await page.fill('#quick-note', 'kick too boomy');
  await page.type('#quick-note', '?');
  await page.click('.nav-button[data-page="notes"]');
  assert.equal(await page.$$eval('.note-card', (els) => els.length), 1);
  assert.equal(await page.inputValue('.note-card .note-text'), 'kick too boomy?');
  assert.equal(await text(page, '#note-count'), '01');

  await page.click('#add-note');
  assert.equal(await page.$$eval('.note-card', (els) => els.length), 2);
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.note-card .note-text')), true);
  await page.keyboard.type('new first');
  assert.equal(await page.inputValue('#quick-note'), 'new first');
  await page.check('.note-card:nth-child(2) input[type="checkbox"]');
  assert.equal(await page.$eval('.note-card:nth-child(2)', (el) => el.classList.contains('done')), true);
  assert.equal(await text(page, '#notes-summary'), '2 张便签 · 1 项已完成');
  assert.equal(await text(page, '#note-count'), '01');
});

test('notes export as a text file', async () => {
  const { page } = await session.open({ hash: 'notes' });
  await page.check('.note-card:nth-child(1) input[type="checkbox"]');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-notes')]);
  assert.equal(download.suggestedFilename(), 'Kibbo Games - 灵感便签.txt');
  const body = fs.readFileSync(await download.path(), 'utf8');
  assert.equal(body, '[x] （示例）副歌前留半拍空白，\n试试更干一点的军鼓。\n\n[ ] （示例）下次开工：\n听一遍整体，再决定要改什么。');
});

test('settings: the dialog, reduced motion and the sound switch', async () => {
  const { page } = await session.open();
  const toasts = await watchToasts(page);
  await page.click('#settings-button');
  assert.equal(await page.$eval('#settings-dialog', (el) => el.open), true);
  await page.check('#setting-motion');
  assert.equal(await page.$eval('body', (el) => el.classList.contains('reduce-motion')), true);
  const animation = await page.$eval('.status-dot', (el) => getComputedStyle(el).animationName);
  assert.equal(animation, 'none');
  await page.click('#settings-close');
  assert.equal(await page.$eval('#settings-dialog', (el) => el.open), false);

  await page.click('#settings-button');
  await page.mouse.click(5, 5);
  assert.equal(await page.$eval('#settings-dialog', (el) => el.open), false, 'a backdrop click closes');

  await page.click('#sound-toggle');
  assert.equal(await page.getAttribute('#sound-toggle', 'aria-checked'), 'true');
  assert.equal((await toasts()).at(-1), '游戏音效已开启');
  assert.equal(await page.$eval('#setting-sound', (el) => el.checked), true);
  await page.click('#sound-toggle');
  assert.equal((await toasts()).at(-1), '游戏音效已关闭');

  await page.click('#settings-button');
  await page.uncheck('#setting-motion');
  assert.equal(await page.$eval('body', (el) => el.classList.contains('reduce-motion')), false);
});

test('the profile survives a reload and the save status follows', async () => {
  const { page } = await session.open();
  await page.fill('#quick-note', 'bounce at -14 LUFS');
  await page.fill('#bpm-input', '87.5');
  await page.click('#sound-toggle');
  await page.click('#settings-button');
  await page.check('#setting-motion');
  await page.click('#settings-close');
  await page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'AUTO SAVED');
  const stored = await storedProfile(page);
  assert.equal(stored.notes[0].text, 'bounce at -14 LUFS');
  assert.equal(stored.bpm, 87.5);
  assert.equal(stored.schemaVersion, 3);
  const shared = await page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-shared-v3')));
  assert.deepEqual(Object.keys(shared), ['games', 'lastGame']);

  await page.reload();
  assert.equal(await page.inputValue('#quick-note'), 'bounce at -14 LUFS');
  assert.equal(await page.inputValue('#bpm-input'), '87.5');
  assert.equal(await page.getAttribute('#sound-toggle', 'aria-checked'), 'true');
  assert.equal(await page.$eval('body', (el) => el.classList.contains('reduce-motion')), true);
  assert.equal(await page.$eval('#setting-motion', (el) => el.checked), true);
});

test('ten quick edits write the project copy once, 200 ms after the last', async () => {
  const { page } = await session.open({ storage: 'spy', clock: START });
  const writes = () => page.evaluate(() => window.__storageWrites.map(([key]) => key).filter((key) => key.startsWith('kibbo-games')));
  await page.focus('#quick-note');
  for (let i = 0; i < 10; i += 1) {
    await page.keyboard.type(String(i));
    await page.clock.runFor(15);
  }
  await page.clock.runFor(199 - 15);
  assert.deepEqual(await writes(), ['kibbo-games-shared-v3']);
  assert.equal(await text(page, '#note-save-status'), 'SAVING…');
  await page.clock.runFor(1);
  assert.deepEqual(await writes(), ['kibbo-games-shared-v3', 'kibbo-games-v1']);
  assert.equal(await text(page, '#note-save-status'), 'AUTO SAVED');
  await page.clock.runFor(5000);
  assert.equal((await writes()).length, 2);
  const stored = JSON.parse(await page.evaluate(() => window.__storageWrites.at(-1)[1]));
  assert.equal(stored.notes[0].text.endsWith('0123456789'), true);
});

test('a full storage warns once and shows NOT SAVED', async () => {
  const { page, errors } = await session.open({ storage: 'fail' });
  const toasts = await watchToasts(page);
  await page.fill('#quick-note', 'first');
  await page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'NOT SAVED');
  await page.fill('#quick-note', 'second');
  await page.click('#sound-toggle');
  await page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'NOT SAVED');
  const warnings = (await toasts()).filter((t) => t.includes('存储') || t.includes('持久'));
  assert.deepEqual(warnings, ['无法保存跨工程进度，请检查可用存储空间。']);
  assert.deepEqual(errors, []);
});

test('any stored content loads without an exception', async () => {
  const cases = [
    { project: 'not json at all', shared: '{"games": 5}', note: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', count: '02', bpm: '120' },
    { project: '[1,2,3]', shared: 'null', note: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', count: '02', bpm: '120' },
    { project: '{"bpm":"fast","notes":[null,{"text":5,"date":1e300},{"text":"kept","done":"yes"}],"games":[]}', shared: '"text"', note: '', count: '02', bpm: '120' },
    { project: '{"bpm":333,"notes":[],"reduceMotion":"yes","sound":1}', shared: '{"games":{"arcade":{"best":"x"}},"lastGame":7}', note: '', count: '00', bpm: '333' },
    { project: '{"notes":{"0":{"text":"object, not list"}},"libraryProject":"x"}', shared: '[]', note: '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', count: '02', bpm: '120' },
  ];
  for (const entry of cases) {
    const { page, errors } = await session.open({
      before: ([project, shared]) => {
        localStorage.setItem('kibbo-games-v1', project);
        localStorage.setItem('kibbo-games-shared-v3', shared);
      },
      beforeArg: [entry.project, entry.shared],
    });
    assert.equal(await page.inputValue('#quick-note'), entry.note, entry.project);
    assert.equal(await text(page, '#note-count'), entry.count, entry.project);
    assert.equal(await page.inputValue('#bpm-input'), entry.bpm, entry.project);
    await page.click('.nav-button[data-page="notes"]');
    assert.equal(await page.$$eval('.note-card', (els) => els.length), Number(entry.count), entry.project);
    assert.deepEqual(errors.map(String), [], entry.project);
  }
});

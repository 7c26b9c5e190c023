// The page inside the plug-in, through a fake bridge object: the handshake, restoring and saving
// the project profile, host tempo and messages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';
import { watchToasts, until } from './support/observe.js';
import { sentEvents, dispatch } from './support/fake-backend.js';

const START = Date.parse('2026-03-02T09:00:00Z');
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

const text = (page, selector) => page.textContent(selector);

function restorePayload(profile) {
  return { json: JSON.stringify(profile) };
}

test('start-up: every listener is in place and uiReady goes out last', async () => {
  const { page, errors } = await session.open({ hosted: true });
  const log = await page.evaluate(() => window.__fakeBridge.log);
  const emits = log.filter((entry) => entry.startsWith('emit:'));
  assert.deepEqual(emits, ['emit:uiReady']);
  const ready = log.indexOf('emit:uiReady');
  for (const name of ['colorState', 'restoreState', 'hostState', 'nativeMessage']) {
    const at = log.indexOf(`listen:${name}`);
    assert.ok(at >= 0 && at < ready, `${name} is listened to before uiReady`);
  }
  assert.deepEqual((await sentEvents(page, 'uiReady'))[0].payload, {});
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('native')), true);
  assert.equal(await text(page, '#host-status'), '等待宿主信息');
  assert.equal(await text(page, '#storage-info'), '便签和偏好随插件状态保存到 DAW 工程。');
  assert.equal(await page.$eval('.color-status', (el) => el.textContent), '连接 DAW · 默认关闭 · 效果参与音频导出');
  // A hosted page starts from the defaults, whatever the web view's storage holds for the project.
  assert.equal(await page.inputValue('#quick-note'), '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。');
  assert.deepEqual(errors, []);
});

test('restoreState replaces the profile and saves nothing back', async () => {
  const { page } = await session.open({ hosted: true, clock: START });
  const toasts = await watchToasts(page);
  await dispatch(page, 'restoreState', restorePayload({
    bpm: 96,
    sound: true,
    notes: [{ id: 'r1', text: 'restored note', done: false, date: 1700000000000 }, { id: 'r2', text: 'done one', done: true, date: 1 }],
    games: { arcade: { best: 7 } },
  }));
  assert.equal(await page.inputValue('#quick-note'), 'restored note');
  assert.equal(await page.inputValue('#bpm-input'), '96');
  assert.equal(await page.inputValue('#tools-bpm'), '96');
  assert.equal(await text(page, '#quarter-ms'), '625 ms');
  assert.equal(await text(page, '#note-count'), '01');
  assert.equal(await page.getAttribute('#sound-toggle', 'aria-checked'), 'true');
  assert.equal(await text(page, '#pong-best'), '007');
  await page.clock.runFor(2000);
  assert.deepEqual(await sentEvents(page, 'saveState'), []);

  const ignored = [
    { json: JSON.stringify({ bpm: 200 }) },
    { json: JSON.stringify({ notes: 'x', bpm: 200 }) },
    { json: 'null' },
    { json: '42' },
  ];
  for (const payload of ignored) {
    await dispatch(page, 'restoreState', payload);
    assert.equal(await page.inputValue('#bpm-input'), '96', payload.json);
  }
  assert.deepEqual(await toasts(), []);

  for (const payload of [{ json: '{"notes": [' }, { json: undefined }, {}]) {
    await dispatch(page, 'restoreState', payload);
    assert.equal((await toasts()).at(-1), '工程便签读取失败，当前内容仍可继续使用。');
    assert.equal(await page.inputValue('#quick-note'), 'restored note');
  }

  await page.click('.nav-button[data-page="notes"]');
  await dispatch(page, 'restoreState', restorePayload({ notes: [{ text: 'a' }, { text: 'b' }, { text: 'c' }] }));
  assert.deepEqual(await page.$$eval('.note-text', (els) => els.map((el) => el.value)), ['a', 'b', 'c']);
  assert.equal(await text(page, '#notes-summary'), '3 张便签 · 0 项已完成');
  await page.clock.runFor(2000);
  assert.deepEqual(await sentEvents(page, 'saveState'), []);
});

test('after a restore the shared game progress wins over the project’s', async () => {
  const { page } = await session.open({
    hosted: true,
    before: () => {
      localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games: { arcade: { best: 42 } }, lastGame: 'sky' }));
    },
  });
  assert.equal(await text(page, '#pong-best'), '042');
  await dispatch(page, 'restoreState', restorePayload({ notes: [], games: { arcade: { best: 7 } }, lastGame: 'mines' }));
  assert.equal(await text(page, '#pong-best'), '042');
  await page.fill('#quick-note', 'x');
  await page.waitForFunction(() => window.__fakeBridge.names().includes('saveState'));
  const saved = JSON.parse((await sentEvents(page, 'saveState'))[0].payload.json);
  assert.deepEqual(saved.games.arcade, { best: 42 });
  assert.equal(saved.lastGame, 'sky');
});

test('ten quick edits send one saveState; the shared entry is written only when progress changes', async () => {
  const { page, context } = await session.open({ hosted: true, clock: START, storage: 'spy' });
  const sharedWrites = () => page.evaluate(() => window.__storageWrites.filter(([key]) => key === 'kibbo-games-shared-v3').length);
  await page.focus('#quick-note');
  for (let i = 0; i < 10; i += 1) {
    await page.keyboard.type(String(i));
    await page.clock.runFor(15);
  }
  await page.clock.runFor(199 - 15);
  assert.deepEqual(await sentEvents(page, 'saveState'), []);
  await page.clock.runFor(1);
  const saves = await sentEvents(page, 'saveState');
  assert.equal(saves.length, 1);
  const saved = JSON.parse(saves[0].payload.json);
  assert.ok(saved.notes[0].text.endsWith('0123456789'));
  assert.ok(Array.isArray(saved.notes));
  assert.equal(await text(page, '#note-save-status'), 'AUTO SAVED');
  assert.equal(await sharedWrites(), 1, 'the first change writes the shared entry');
  assert.equal(await page.evaluate(() => localStorage.getItem('kibbo-games-v1')), null, 'hosted, the project copy stays out of browser storage');

  await page.click('#sound-toggle');
  await page.clock.runFor(300);
  assert.equal(await sharedWrites(), 1, 'no progress change, no write');
  assert.equal((await sentEvents(page, 'saveState')).length, 2);

  // Another window of the same origin records game progress; this page takes it in and writes
  // the shared entry again only once its own progress differs from what it wrote last.
  await page.evaluate(() => {
    window.__sharedNotices = 0;
    window.addEventListener('storage', () => { window.__sharedNotices += 1; });
  });
  const other = await context.newPage();
  await other.goto(session.url);
  await other.evaluate(() => localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games: { arcade: { best: 321 } }, lastGame: 'arcade' })));
  await until(() => page.evaluate(() => window.__sharedNotices > 0));
  await page.click('#sound-toggle');
  await page.clock.runFor(300);
  assert.equal(await sharedWrites(), 2);
  const last = await page.evaluate(() => window.__storageWrites.filter(([key]) => key === 'kibbo-games-shared-v3').at(-1)[1]);
  assert.deepEqual(JSON.parse(last).games.arcade, { best: 321 });
});

test('leaving the page saves at once', async () => {
  const { page } = await session.open({ hosted: true, clock: START });
  await page.fill('#quick-note', 'last words');
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  const saves = await sentEvents(page, 'saveState');
  assert.equal(saves.length, 1);
  assert.equal(JSON.parse(saves[0].payload.json).notes[0].text, 'last words');
  await page.clock.runFor(1000);
  assert.equal((await sentEvents(page, 'saveState')).length, 1, 'the pending debounced save was cancelled');
});

test('hostState drives the tempo boxes, HOST SYNC and the host badge', async () => {
  const { page } = await session.open({ hosted: true, clock: START });
  const toasts = await watchToasts(page);
  const states = [
    { state: { bpm: 128, playing: true, connected: true }, mode: 'HOST SYNC', disabled: true, bpm: '128', quarter: '469 ms', badge: '宿主播放中 · 已连接' },
    { state: { bpm: 128, playing: false, connected: true }, mode: 'HOST SYNC', disabled: true, bpm: '128', quarter: '469 ms', badge: '宿主已连接' },
    { state: { bpm: 0, playing: false, connected: true }, mode: 'MANUAL', disabled: false, bpm: '120', quarter: '500 ms', badge: '宿主已连接' },
    { state: { bpm: 401, playing: true, connected: false }, mode: 'MANUAL', disabled: false, bpm: '120', quarter: '500 ms', badge: '独立运行模式' },
    { state: { bpm: 99.5 }, mode: 'HOST SYNC', disabled: true, bpm: '99.5', quarter: '603 ms', badge: '独立运行模式' },
    { state: {}, mode: 'MANUAL', disabled: false, bpm: '120', quarter: '500 ms', badge: '独立运行模式' },
  ];
  for (const { state, mode, disabled, bpm, quarter, badge } of states) {
    await dispatch(page, 'hostState', state);
    const label = JSON.stringify(state);
    assert.equal(await text(page, '#bpm-mode'), mode, label);
    assert.equal(await page.$eval('#bpm-input', (el) => el.disabled), disabled, label);
    assert.equal(await page.$eval('#tools-bpm', (el) => el.disabled), disabled, label);
    assert.equal(await page.inputValue('#bpm-input'), bpm, label);
    assert.equal(await text(page, '#quarter-ms'), quarter, label);
    assert.equal(await text(page, '#host-status'), badge, label);
  }
  await page.clock.runFor(1000);
  assert.deepEqual(await sentEvents(page, 'saveState'), [], 'a host tempo never saves');

  await dispatch(page, 'hostState', { bpm: 140, connected: true });
  await page.click('#tap-tempo');
  assert.equal((await toasts()).at(-1), '当前跟随 DAW 速度，请在宿主中调整。');
  await page.click('.nav-button[data-page="tools"]');
  assert.equal(await page.$eval('#timing-table tbody tr:nth-child(3) td:nth-child(2)', (el) => el.textContent), '428.57');
});

test('native messages, exports, copies and the break timer go through the bridge', async () => {
  const { page } = await session.open({ hosted: true, clock: START });
  const toasts = await watchToasts(page);
  await dispatch(page, 'nativeMessage', { message: '便签未保存：数据格式无效或内容过长。' });
  assert.equal((await toasts()).at(-1), '便签未保存：数据格式无效或内容过长。');

  await page.click('.nav-button[data-page="notes"]');
  await page.click('#export-notes');
  const exported = await sentEvents(page, 'exportNotes');
  assert.deepEqual(exported.map((event) => event.payload), [{ text: '[ ] （示例）副歌前留半拍空白，\n试试更干一点的军鼓。\n\n[ ] （示例）下次开工：\n听一遍整体，再决定要改什么。' }]);

  await page.click('.nav-button[data-page="tools"]');
  await page.click('#timing-table tbody tr:nth-child(2) td:nth-child(4) button');
  assert.deepEqual((await sentEvents(page, 'copyText')).map((event) => event.payload), [{ text: '666.67' }]);
  assert.equal((await toasts()).at(-1), '已复制 666.67 ms');

  await page.click('.brand');
  await page.click('[data-minutes="3"]');
  await page.click('#timer-start');
  await page.clock.fastForward(181000);
  await page.clock.runFor(1000);
  assert.deepEqual((await sentEvents(page, 'timerComplete')).map((event) => event.payload), [{}]);
});

test('the colour panel receives colorState and sends colorParam through the bridge', async () => {
  const { page } = await session.open({ hosted: true, hash: 'color' });
  await dispatch(page, 'colorState', { colorEnabled: 1, colorDrive: 6, colorStyle: 2, inputPeak: 0.5, outputPeak: 0.25 });
  assert.equal(await page.textContent('#color-enabled'), '染色已开启 · 旁通');
  await page.click('[data-style="1"]');
  const params = await sentEvents(page, 'colorParam');
  assert.equal(params.length, 9);
  assert.ok(params.every((event) => event.payload.gesture === 'set'));
  assert.deepEqual(params.find((event) => event.payload.id === 'colorStyle').payload, { id: 'colorStyle', value: 1, gesture: 'set' });
});

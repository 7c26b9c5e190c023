// The Zire Viraz in Chromium: a small stand-in for the game room (canvas, frame loop, pointer and
// keys, the callbacks) drives the game object from the page's own modules, with a controlled
// clock so every animation and sound is placed on a known frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startSession } from './support/session.js';
import { resultsDir } from './support/build.js';
import { openCourtHarness } from './courtyard-harness.js';

const START = Date.parse('2026-03-02T09:00:00Z');
let session;
let harness;

// One page serves every test: each launch makes a fresh game object from its saved record.
before(async () => {
  session = await startSession();
  const { page, errors } = await session.open({ clock: START });
  await openCourtHarness(page, session.url);
  harness = { page, errors };
});

after(async () => {
  await session.close();
});

/** The harness with a new game launched from `saved` (the game's profile record). */
async function launch(saved = {}) {
  const { page } = harness;
  await page.evaluate((record) => window.__launch(record), saved);
  await page.focus('#stage');
  return harness;
}

const snapshot = (page) => page.evaluate(() => window.__game.getSnapshot());
const calls = (page) => page.evaluate(() => window.__calls);
const frames = (page, ms) => page.clock.runFor(ms);
const point = async (page, id) => (await snapshot(page)).points.find((item) => item.id === id);

function runRecord(room, fields = {}) {
  return { room, version: 3, ...fields };
}

async function clickTile(page, id) {
  const p = await point(page, id);
  assert.ok(p, `tile ${id} is on screen`);
  await page.mouse.click(p.x, p.y);
}

test('dragging a hub: one turn sound once past 6 units; released short it springs back, long it turns', async () => {
  const { page, errors } = await launch({ court: { run: runRecord(1, { player: 'a-hub' }) } });
  const hub = await point(page, 'a-hub');
  const drag = async (dx, steps) => {
    await page.mouse.move(hub.x, hub.y);
    await page.mouse.down();
    for (const x of steps) await page.mouse.move(hub.x + x, hub.y);
    await page.mouse.move(hub.x + dx, hub.y);
    await page.mouse.up();
  };
  const turnSounds = async () => (await calls(page)).sfx.filter((call) => call.id.startsWith('turn'));

  await page.mouse.move(hub.x, hub.y);
  await page.mouse.down();
  await page.mouse.move(hub.x + 5, hub.y);
  assert.equal((await turnSounds()).length, 0, 'not yet at 5 units');
  await page.mouse.move(hub.x + 7, hub.y);
  assert.deepEqual((await turnSounds()).map((call) => call.id), ['turn-red']);
  await page.mouse.move(hub.x + 30, hub.y);
  assert.ok(Math.abs((await snapshot(page)).view.rings[0] - 0.25) < 0.01, 'the gallery follows the drag');
  await page.mouse.up();
  await frames(page, 400);
  let state = await snapshot(page);
  assert.deepEqual([state.run.rings, state.view.rings, state.run.steps], [[0], [0], 0]);
  assert.equal((await turnSounds()).length, 1, 'springing back makes no sound');

  await drag(50, [3, 10, 30]);
  assert.equal((await turnSounds()).length, 2);
  await frames(page, 700);
  state = await snapshot(page);
  assert.deepEqual([state.run.rings, state.view.rings, state.run.steps], [[1], [1], 1]);
  assert.equal((await turnSounds()).length, 2, 'the turn itself adds no second sound');

  // Backwards past the threshold turns backwards.
  await drag(-45, [-20]);
  await frames(page, 700);
  assert.deepEqual((await snapshot(page)).run.rings, [0]);
  assert.deepEqual(errors, []);
});

test('a route onto a bell: the footstep at once, the bell when the figure lands; walking animates', async () => {
  const { page } = await launch({ court: { run: runRecord(1, { player: 'a-arm-1' }) } });
  await clickTile(page, 'bell');
  assert.deepEqual((await snapshot(page)).route, ['a-arm-2', 'east', 'bell']);
  await frames(page, 2000);
  const { sfx } = await calls(page);
  assert.deepEqual(sfx.map((call) => call.id), ['footstep', 'footstep', 'footstep', 'bell-one']);
  const lastStep = sfx[2].at;
  const landing = sfx[3].at - lastStep;
  assert.ok(landing >= 190 && landing <= 240, `the bell ${landing} ms after its footstep`);
  const state = await snapshot(page);
  assert.deepEqual([state.run.player, state.run.marks, state.run.steps], ['bell', ['bell'], 3]);
  // Walking onto the woken bell again: a footstep, no bell.
  await clickTile(page, 'east');
  await frames(page, 400);
  await clickTile(page, 'bell');
  await frames(page, 400);
  assert.deepEqual((await calls(page)).sfx.slice(4).map((call) => call.id), ['footstep', 'footstep']);
});

test('reduced motion: a route is walked one tile a frame and the bell sounds with the footstep', async () => {
  const { page } = await launch({ reduceMotion: true, court: { run: runRecord(1, { player: 'a-arm-1' }) } });
  await clickTile(page, 'bell');
  await frames(page, 100);
  const { sfx } = await calls(page);
  assert.deepEqual(sfx.map((call) => call.id), ['footstep', 'footstep', 'footstep', 'bell-one']);
  assert.equal(sfx[3].at, sfx[2].at);
  assert.ok(sfx[1].at - sfx[0].at < 40 && sfx[2].at - sfx[1].at < 40, 'one tile per frame');
  // Turns jump too: the displayed view is the state's at once.
  await page.keyboard.press('e');
  assert.equal((await snapshot(page)).view.view, 1);
});

test('undo after solving keeps the chapter completed; Enter goes on to the next chapter', async () => {
  const { page } = await launch({ court: { run: runRecord(0, { view: 0, player: 'd' }), unlocked: 0 } });
  await clickTile(page, 'exit');
  await frames(page, 400);
  let state = await snapshot(page);
  assert.deepEqual([state.run.solved, state.completed, state.unlocked], [true, [0], 1]);
  assert.equal(await page.evaluate(() => window.__game.getHUD()), '借来的高度 · 1 步 · 已完成 1/8 庭院');
  await page.keyboard.press('q');
  assert.equal((await snapshot(page)).run.view, 0, 'a solved run takes no turns');
  await page.keyboard.press('u');
  state = await snapshot(page);
  assert.deepEqual([state.run.player, state.run.solved, state.completed, state.unlocked], ['d', false, [0], 1]);
  assert.equal(state.message, '已回到上一步。');
  await page.keyboard.press('u');
  assert.equal((await snapshot(page)).message, '当前没有可以撤销的操作。');
  await clickTile(page, 'exit');
  await frames(page, 400);
  await page.keyboard.press('Enter');
  state = await snapshot(page);
  assert.deepEqual([state.run.room, state.run.player, state.message], [1, 'start', '先唤醒东侧的钟，再寻找通往高塔的路。站上圆形回廊，才能转动它。']);
  assert.equal((await calls(page)).saves.at(-1).court.run.room, 1);
});

test('locked chapters ignore their keys and chips; an old three-chapter save opens chapter IV', async () => {
  const { page } = await launch({ court: { run: runRecord(1), unlocked: 2, completed: [0, 1] } });
  await page.keyboard.press('5');
  assert.equal((await snapshot(page)).run.room, 1);
  await page.mouse.click(690 + 60 * 3 + 20, 18 + 10);
  assert.equal((await snapshot(page)).run.room, 1, 'the chip of chapter IV is locked');
  await page.keyboard.press('3');
  assert.equal((await snapshot(page)).run.room, 2);
  await page.mouse.click(690 + 20, 18 + 10);
  assert.equal((await snapshot(page)).run.room, 0, 'chip I enters chapter I');

  await page.evaluate(() => window.__launch({ court: { completed: [0, 1, 2], unlocked: 2 } }));
  assert.equal((await snapshot(page)).unlocked, 3);
  await page.keyboard.press('4');
  assert.equal((await snapshot(page)).run.room, 3);
});

test('a random courtyard is verified before play; C brings the half-solved chapter back exactly, and saves restore both', async () => {
  const { page } = await launch({ court: { run: runRecord(2), unlocked: 2 } });
  await clickTile(page, 'west');
  await frames(page, 400);
  await page.keyboard.press('q');
  await frames(page, 800);
  const chapterRun = (await snapshot(page)).run;
  assert.deepEqual([chapterRun.player, chapterRun.view, chapterRun.steps], ['west', 0, 2]);

  await page.keyboard.press('r');
  let state = await snapshot(page);
  assert.equal(state.generating, true);
  assert.equal(state.message, '正在验证新庭院的全部可达状态…');
  assert.equal((await calls(page)).music.at(-1).active, false, 'the soundscape is told to rest while verifying');
  await page.keyboard.press('e');
  await page.keyboard.press('1');
  await frames(page, 200);
  state = await snapshot(page);
  assert.equal(state.generating, false);
  assert.equal(state.message, '新庭院已验证 · 每个可达状态均可继续通关');
  assert.ok(Number.isInteger(state.run.seed));
  assert.deepEqual([state.run.steps, state.run.player], [0, 'start'], 'keys pressed while verifying were ignored');
  assert.deepEqual(state.campaignRun, chapterRun);
  assert.equal(state.recent.length, 1);
  assert.match(await page.evaluate(() => window.__game.getHUD()), /^随机种子 [0-9A-F]+ · 0 步 · 已完成 0 座$/);

  await page.keyboard.press('e');
  await frames(page, 800);
  const randomPatch = (await calls(page)).saves.at(-1);
  assert.equal(randomPatch.court.run.view, (state.run.view + 1) % 4);

  await page.keyboard.press('c');
  state = await snapshot(page);
  assert.deepEqual(state.run, chapterRun);

  // A fresh game from the saves continues exactly: the chapter now, the random run before.
  const saves = (await calls(page)).saves;
  await page.evaluate((court) => window.__launch({ court }), saves.at(-1).court);
  assert.deepEqual((await snapshot(page)).run, chapterRun);
  await page.evaluate((court) => window.__launch({ court }), randomPatch.court);
  state = await snapshot(page);
  assert.deepEqual(state.run, randomPatch.court.run);
  assert.deepEqual(state.campaignRun, chapterRun);
});

test('the soundscape hears about twelve reports a second while played, and none while not', async () => {
  const { page } = await launch({ court: { run: runRecord(4) } });
  await frames(page, 200);
  const before = (await calls(page)).music.length;
  await frames(page, 2000);
  const reports = (await calls(page)).music.slice(before);
  assert.ok(reports.length >= 23 && reports.length <= 27, `${reports.length} reports in 2 s`);
  assert.deepEqual(reports.at(-1), { ...reports.at(-1), active: true, root: 146.8324, view: 1, echo: false, power: false, bells: 0 });
  await page.evaluate(() => window.__game.setActive(false));
  const count = (await calls(page)).music.length;
  assert.equal((await calls(page)).music.at(-1).active, false);
  await frames(page, 1000);
  assert.equal((await calls(page)).music.length, count);
});

test('the courtyard draws nothing while idle and at most thirty times a second while moving', async () => {
  const { page, errors } = await launch({ court: { run: runRecord(7) } });
  await frames(page, 100);
  const metrics = () => page.evaluate(() => window.__game.getMetrics());
  const idle = (await metrics()).paints;
  await frames(page, 1000);
  assert.equal((await metrics()).paints, idle);
  await page.keyboard.press('e');
  await frames(page, 1000);
  const turning = (await metrics()).paints - idle;
  assert.ok(turning >= 15 && turning <= 21, `${turning} paints for a 0.6 s turn`);
  await page.screenshot({ path: path.join(resultsDir(), 'courtyard-ensemble.png') });
  assert.deepEqual(errors, []);
});

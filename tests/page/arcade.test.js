// The arcade through the game room in a plain browser: falling blocks, sky patrol and Pocket
// breaker launched from their home cards, played with keys and the pointer on a controlled clock,
// saved into the profile and resumed exactly after a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';

// A local morning, so that the daily board's date is the same wherever the test runs.
const START = new Date(2026, 2, 9, 9, 30).getTime();
const DAY = '2026-03-09';
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

/** A fresh page with the inspection hook and a clock that moves only when told. */
async function openRoom() {
  const opened = await session.open({ clock: START });
  await opened.page.goto(`${session.url}?qa=1`);
  return opened;
}

const qa = (page) => page.evaluate(() => window.__kibboQa.get());
// Game progress is written to the shared entry at once on every save.
const stored = (page, key) => page.evaluate((name) => JSON.parse(localStorage.getItem('kibbo-games-shared-v3')).games[name], key);

async function launch(page, selector) {
  await page.click(selector);
  await page.waitForSelector('#game-dialog[open]');
}

async function begin(page) {
  await page.click('#game-start');
  assert.equal((await qa(page)).running, true);
}

/** Clicks the game canvas at a point in its 960 × 540 units. */
async function clickAt(page, x, y) {
  const box = await page.locator('#game-canvas').boundingBox();
  await page.mouse.click(box.x + (x * box.width) / 960, box.y + (y * box.height) / 540);
}

async function moveTo(page, x, y) {
  const box = await page.locator('#game-canvas').boundingBox();
  await page.mouse.move(box.x + (x * box.width) / 960, box.y + (y * box.height) / 540);
}

/** Lets the project save (200 ms debounce) and reloads; the clock carries on. */
async function saveAndReload(page) {
  await page.clock.runFor(300);
  await page.reload();
  await page.waitForFunction(() => window.__kibboQa);
}

test('falling blocks: first-press keys, auto-repeat, mode buttons and an exact resume', async () => {
  const { page, errors } = await openRoom();
  await launch(page, '[data-launch-game="blocks"]');
  assert.equal(await page.textContent('#game-overlay-title'), '落格 · 方块消除');
  assert.equal(await page.textContent('#game-start'), '开始游戏 →');
  await begin(page);
  let snap = (await qa(page)).snapshot;
  assert.equal(snap.mode, 'forty');

  // A held arrow: one move at once, the browser's repeats ignored, the game's own after 0.16 s.
  const x0 = snap.piece.x;
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('ArrowLeft');
  assert.equal((await qa(page)).snapshot.piece.x, x0 - 1);
  await page.clock.runFor(140);
  assert.equal((await qa(page)).snapshot.piece.x, x0 - 1, 'no repeat before 0.16 s');
  await page.clock.runFor(60);
  assert.equal((await qa(page)).snapshot.piece.x, x0 - 2, 'repeated once by 0.2 s');
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.press('Space');
  await page.keyboard.press('c');
  snap = (await qa(page)).snapshot;
  assert.ok(snap.score > 0 && snap.hold !== null);
  assert.match((await qa(page)).hud, /^0\/40 行 · \d+ 分$/);

  // The daily board from its button: today's date, the same deal in another browser profile.
  await clickAt(page, 196 + 36, 512 + 14);
  snap = (await qa(page)).snapshot;
  assert.deepEqual([snap.mode, snap.dailyDate], ['daily', DAY]);
  const other = await openRoom();
  await launch(other.page, '[data-launch-game="blocks"]');
  await begin(other.page);
  await clickAt(other.page, 196 + 36, 512 + 14);
  const otherSnap = (await qa(other.page)).snapshot;
  assert.deepEqual([otherSnap.piece.id, ...otherSnap.next], [snap.piece.id, ...snap.next]);

  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('x');
  const before = (await qa(page)).snapshot;
  await saveAndReload(page);
  const record = await stored(page, 'blocks');
  assert.equal(record.run.mode, 'daily');
  assert.ok(Object.hasOwn(record.records, `daily:${DAY}`) && Object.hasOwn(record.records, 'forty'));
  assert.equal(await page.textContent('[data-game-progress="blocks"]'), '继续 0 行 · 每日同图');

  await launch(page, '[data-launch-game="blocks"]');
  assert.equal(await page.textContent('#game-start'), '继续这一局 →');
  await begin(page);
  assert.deepEqual((await qa(page)).snapshot, before);
  assert.deepEqual(errors, []);
});

test('sky patrol: the hangar, steering by pointer and keys, bombs, and an exact resume', async () => {
  const { page, errors } = await openRoom();
  await launch(page, '[data-launch-game="sky"]');
  await begin(page);
  assert.equal((await qa(page)).hud, '选择机型 · 1 / 2 / 3');
  assert.equal((await qa(page)).snapshot.hangar, true);
  await page.keyboard.press('2');
  let snap = (await qa(page)).snapshot;
  assert.deepEqual([snap.hangar, snap.ship], [false, 'wing']);

  // The field is shown at (282, 42) at 0.85 scale: the pointer steers in field units.
  await moveTo(page, 282 + 0.85 * 100, 42 + 0.85 * 300);
  snap = (await qa(page)).snapshot;
  assert.ok(Math.abs(snap.pointer.x - 100) < 1.5 && Math.abs(snap.pointer.y - 300) < 1.5, JSON.stringify(snap.pointer));
  await page.clock.runFor(1000);
  snap = (await qa(page)).snapshot;
  assert.ok(snap.x < 240 && snap.y < 450, 'flew toward the pointer');
  await page.keyboard.down('ArrowRight');
  assert.equal((await qa(page)).snapshot.pointer, null, 'a key drops the pointer target');
  await page.clock.runFor(300);
  await page.keyboard.up('ArrowRight');
  assert.ok((await qa(page)).snapshot.x > snap.x);

  await page.keyboard.press('Space');
  assert.equal((await qa(page)).snapshot.bombs, 0);
  assert.match((await qa(page)).hud, /^第 1\/8 航段 · \d+ 分$/);

  // Pausing checkpoints the flight; after a reload it continues from exactly there.
  await page.keyboard.press('Escape');
  assert.equal((await qa(page)).paused, true);
  const before = (await qa(page)).snapshot;
  await saveAndReload(page);
  assert.equal(await page.textContent('[data-game-progress="sky"]'), '继续第 1/8 航段');
  await launch(page, '[data-launch-game="sky"]');
  await begin(page);
  assert.deepEqual({ ...(await qa(page)).snapshot, pointer: null }, { ...before, pointer: null });
  assert.deepEqual(errors, []);
});

test('pocket breaker: launch by click, checkpoints on pause, resume exactly, records on the home page', async () => {
  const { page, errors } = await openRoom();
  await launch(page, '#launch-pong');
  assert.equal(await page.textContent('#game-overlay-title'), '弹球远征');
  await begin(page);
  assert.equal((await qa(page)).hud, '关卡 1/5 · 0 分 · 3 条生命');
  await moveTo(page, 300, 400);
  await clickAt(page, 300, 400);
  await page.clock.runFor(1200);
  await page.keyboard.press('Escape');
  const saved = (await stored(page, 'arcade')).run;
  assert.equal(saved.phase === 'playing' || saved.phase === 'ready', true, saved.phase);
  assert.equal(saved.level, 0);

  await saveAndReload(page);
  assert.equal(await page.textContent('[data-game-progress="arcade"]'), `继续第 1 关 · ${saved.lives} 条生命`);
  await launch(page, '#launch-pong');
  assert.equal(await page.textContent('#game-start'), '继续这一局 →');
  await begin(page);
  // Paused at once, before a frame has run: the checkpoint is the one that was restored.
  await page.keyboard.press('Escape');
  assert.deepEqual((await stored(page, 'arcade')).run, saved);
  assert.deepEqual(errors, []);
});

// The little pond in the room: holding and releasing with the pointer and the keyboard, a whole
// catch under Playwright's clock, and the three panels with their buttons.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';
import { openGamePage, launchGame, inspect, storedProgress, surfacePoint, clickSurface } from './support/game-page.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

async function openPond(progress) {
  const opened = await openGamePage(session, { random: true, shared: progress ? { games: { fishing: progress } } : null });
  await launchGame(opened.page, '#launch-pond');
  return opened;
}

const pond = async (page) => (await inspect(page)).snapshot;
const stored = async (page) => (await storedProgress(page)).games.fishing;
const at = surfacePoint;

test('hold to charge, release to cast, hook in time, reel with care: the catch is saved', async () => {
  const { page, errors } = await openPond();
  await page.mouse.move(...(await at(page, 480, 300)));
  await page.mouse.down();
  await page.clock.runFor(775);
  assert.equal((await pond(page)).phase, 'charging');
  await page.mouse.up();
  await page.clock.runFor(20);
  let state = await pond(page);
  assert.equal(state.phase, 'waiting');
  assert.ok(Math.abs(state.power - 0.76) < 0.03, `power ${state.power}`);
  while ((await pond(page)).phase === 'waiting') await page.clock.runFor(250);
  assert.equal((await pond(page)).phase, 'bite');

  // Space hooks and reels; letting go when the line is tight or the fish surges.
  await page.keyboard.down(' ');
  for (let i = 0; i < 300; i += 1) {
    state = await pond(page);
    if (state.phase !== 'reeling') break;
    if (state.held && (state.reel.tension > 0.7 || state.reel.surge)) await page.keyboard.up(' ');
    else if (!state.held && state.reel.tension < 0.3 && !state.reel.surge) await page.keyboard.down(' ');
    await page.clock.runFor(100);
  }
  await page.keyboard.up(' ');
  state = await pond(page);
  assert.equal(state.phase, 'caught');
  const saved = await stored(page);
  assert.deepEqual([saved.catches, saved.coins], [1, state.lastCatch.reward]);
  assert.deepEqual(Object.keys(saved.collection), [state.lastCatch.fish]);
  assert.equal(await page.textContent('#game-status'), `苔石池塘 · 1 条收获 · ${saved.coins} 金币 · 图鉴 1/9`);
  // A press, or Esc, goes back to the ready rod.
  await page.keyboard.press('Escape');
  assert.equal((await pond(page)).phase, 'ready');
  await page.click('#game-close');
  assert.equal(await page.textContent('[data-game-progress="fishing"]'), '已钓 1 条 · 图鉴 1/9');
  assert.deepEqual(errors, []);
});

test('panels: tabs open and close them, the shop sells a rod, the spot card moves the rod', async () => {
  const { page } = await openPond({ coins: 100, catches: 5, collection: { minnow: { count: 5, bestWeight: 0.5 } } });
  const click = (x, y) => clickSurface(page, x, y);
  await click(875, 37); // 渔具小铺
  assert.equal((await pond(page)).panel, 'shop');
  await click(480, 394); // 升级 · 90 金币
  let state = await pond(page);
  assert.deepEqual([state.progress.rodLevel, state.progress.coins, state.note], [1, 10, '新鱼竿已装备！收线更快，控线更从容。']);
  assert.deepEqual([(await stored(page)).rodLevel, (await stored(page)).coins], [1, 10]);
  await click(480, 394);
  assert.equal((await pond(page)).note, '金币还不够，多钓几条再来吧。');
  await click(743, 37); // 鱼类图鉴
  assert.equal((await pond(page)).panel, 'catalog');
  await click(796, 84); // ×
  assert.equal((await pond(page)).panel, null);

  await page.keyboard.press('1');
  assert.equal((await pond(page)).panel, 'locations');
  await click(272, 395); // 苔石池塘: already here
  await click(688, 395); // 月光深湾: locked
  assert.equal((await pond(page)).note, '再钓 5 条鱼即可解锁。');
  await click(480, 395); // 萤火溪流
  state = await pond(page);
  assert.deepEqual([state.panel, state.progress.location, state.phase, state.note], [null, 'creek', 'ready', '来到萤火溪流，试试这里的鱼。']);
  assert.equal((await stored(page)).location, 'creek');
  // Pressing on the water while a panel is open does not fish.
  await page.keyboard.press('2');
  await click(480, 500);
  assert.equal((await pond(page)).phase, 'ready');
});

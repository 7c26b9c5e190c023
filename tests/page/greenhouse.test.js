// The Dirova Zadezurore in the standalone page, launched from its home card and played through the
// game room: both modes, switching, the lesson that never saves, the garden's audition and export.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startSession } from './support/session.js';
import { watchToasts, until } from './support/observe.js';
import { createRun, passAction, snapshotRun, defaultProfile } from '../../web/games/greenhouse-engine.js';

const SHARED_KEY = 'kibbo-games-shared-v3';
const NOW = Date.UTC(2025, 5, 2, 9);

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.close();
});

/** Runs before the page's scripts: stores a greenhouse record in the shared progress. */
function seedGreenhouse([key, record]) {
  if (localStorage.getItem('seeded-once')) return;
  localStorage.setItem('seeded-once', '1');
  const games = { arcade: {}, fishing: {}, merge: {}, mines: {}, expedition: {}, greenhouse: record, blocks: {}, sky: {} };
  localStorage.setItem(key, JSON.stringify({ games, lastGame: 'greenhouse' }));
}

/** Counts the audio sources the page starts (standalone auditions play through Web Audio). */
function countSources() {
  window.__sourcesStarted = 0;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function counted(...args) {
    window.__sourcesStarted += 1;
    return start.apply(this, args);
  };
}

async function openGreenhouse(record, options = {}) {
  const opened = await session.open({
    clock: NOW,
    ...(record ? { before: seedGreenhouse, beforeArg: [SHARED_KEY, record] } : {}),
    ...options,
  });
  const { page } = opened;
  await page.click('[data-launch-game="greenhouse"]');
  await page.waitForSelector('#game-dialog[open]');
  return opened;
}

const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)).games.greenhouse, SHARED_KEY);
const status = (page) => page.textContent('#game-status');

/** Clicks the canvas at a point of the game's 960 × 540 surface. */
async function tap(page, x, y) {
  const box = await page.locator('#game-canvas').boundingBox();
  await page.mouse.click(box.x + (x * box.width) / 960, box.y + (y * box.height) / 540);
}

async function keys(page, ...names) {
  for (const name of names) await page.keyboard.press(name);
}

test('the garden is the first mode; planting, a day and the sound tab work from the canvas', async () => {
  const { page, errors } = await openGreenhouse(null, { before: countSources });
  assert.equal(await page.isVisible('#game-learn'), true);
  assert.equal(await page.isVisible('#game-garden-mode'), true);
  await page.click('#game-start');
  assert.equal(await status(page), '长期庭院 · 第 1 日 · 变种 0/6');
  await tap(page, 36 + 34, 112 + 34);
  await until(async () => (await stored(page)).garden?.board?.[0]?.kind === 'tomato');
  await keys(page, 'f');
  await page.clock.runFor(100);
  assert.equal(await status(page), '长期庭院 · 第 2 日 · 变种 0/6');
  assert.equal((await stored(page)).gardenMode, 'garden');

  await tap(page, 440 + 3 * 122 + 56, 55);
  await tap(page, 440 + 75, 298);
  assert.equal(await page.evaluate(() => window.__sourcesStarted), 1, 'the audition plays standalone');
  const [download] = await Promise.all([page.waitForEvent('download'), tap(page, 440 + 160 + 75, 298)]);
  assert.equal(download.suggestedFilename(), 'Kibbo-Garden.wav');
  const bytes = fs.readFileSync(await download.path());
  assert.equal(bytes.length, 1_058_444);
  assert.equal(bytes.subarray(0, 4).toString('ascii'), 'RIFF');
  assert.deepEqual(errors, []);
});

test('a stored run opens the season screen; switching twice returns to it untouched', async () => {
  const run = createRun({ challenge: 'windward', seed: 77 });
  passAction(run);
  const { page, errors } = await openGreenhouse({ run: snapshotRun(run), profile: defaultProfile(), lastSeed: 77 });
  assert.equal(await page.textContent('#game-start'), '继续这一局 →');
  await page.click('#game-start');
  assert.equal(await status(page), '第 1/6 季 · 行动 2 · 订单 0 完成 · 预计 0 分');
  await keys(page, '1', 'Enter');
  const played = await stored(page);
  assert.equal(played.gardenMode, 'season');
  assert.equal(played.run.actionsLeft, 1);
  await page.click('#game-garden-mode');
  await page.clock.runFor(100);
  assert.match(await status(page), /^长期庭院/);
  assert.equal((await stored(page)).gardenMode, 'garden');
  await page.click('#game-garden-mode');
  await page.clock.runFor(100);
  const back = await stored(page);
  assert.equal(back.gardenMode, 'season');
  assert.deepEqual(back.run, played.run);
  assert.match(await status(page), /^第 1\/6 季 · 行动 1/);
  assert.deepEqual(errors, []);
});

test('the lesson leaves the stored run and profile byte-identical, checkpoints included', async () => {
  const run = createRun({ seed: 5 });
  passAction(run);
  const profile = { ...defaultProfile(), runs: 2, wins: 1, best: { calm: 36, sunbaked: 0, windward: 0 }, settled: ['calm:1', 'calm:2'] };
  const { page, errors } = await openGreenhouse({ run: snapshotRun(run), profile, gardenMode: 'garden' });
  const before = await stored(page);
  const text = (value) => JSON.stringify(value);
  await page.click('#game-learn');
  await page.clock.runFor(100);
  await page.focus('#game-canvas');
  // Five steps: pick the card, plant, rest twice, harvest, and "开始完整游戏 →"; the room's
  // periodic checkpoint (every 3 s of play) falls in the middle of the lesson.
  await keys(page, 'Enter', 'Enter', 'Enter');
  await page.clock.runFor(3200);
  await keys(page, 'Enter', 'Enter');
  const during = await stored(page);
  assert.equal(text(during.run), text(before.run));
  assert.equal(text(during.profile), text(before.profile));
  await keys(page, 'Enter');
  await page.clock.runFor(3200);
  const after = await stored(page);
  assert.equal(text(after.run), text(before.run), 'the run');
  assert.equal(text(after.profile), text(before.profile), 'the profile');
  assert.ok(after.seconds > 0, 'the room kept counting play time');
  assert.match(await status(page), /^第 1\/6 季 · 行动 2/);
  assert.deepEqual(errors, []);
});

test('a stored run that does not restore is dropped for the menu; the profile stays', async () => {
  const run = snapshotRun(createRun({ seed: 9 }));
  run.board[3] = { t: 'link' };
  const profile = { ...defaultProfile(), runs: 3, wins: 3, best: { calm: 44, sunbaked: 0, windward: 0 } };
  const { page, errors } = await openGreenhouse({ run, profile, gardenMode: 'season' });
  const toasts = await watchToasts(page);
  await page.click('#game-start');
  const after = await stored(page);
  assert.equal(after.run, null);
  assert.deepEqual(after.profile, profile);
  assert.equal(await status(page), '六季小花园 · 三种天气策略');
  assert.equal(await page.textContent('[data-game-progress="greenhouse"]'), '达成 3 局 · 最佳 44 分');
  await keys(page, '3');
  assert.equal((await stored(page)).run.challenge, 'windward');
  assert.deepEqual(await toasts(), []);
  assert.deepEqual(errors, []);
});

// Merge 2048 and Meadow Mines in the room, driven by keys, swipes, clicks and the side buttons.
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

async function openGame(card, shared) {
  const opened = await openGamePage(session, { shared });
  await launchGame(opened.page, card);
  return opened;
}

const snapshot = async (page) => (await inspect(page)).snapshot;
const stored = storedProgress;
const click = clickSurface;

async function swipe(page, from, to) {
  await page.mouse.move(...(await surfacePoint(page, ...from)));
  await page.mouse.down();
  await page.mouse.move(...(await surfacePoint(page, ...to)), { steps: 3 });
  await page.mouse.up();
  await page.clock.runFor(20);
}

test('merge: arrows, WASD and swipes move; undo and a new board from the side buttons', async () => {
  const board = [2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4];
  const { page, errors } = await openGame('[data-launch-game="merge"]', { games: { merge: { board, score: 10, best: 50, seed: 7 } } });
  let state = await snapshot(page);
  assert.deepEqual(state.board, board, 'the saved board is back');
  await page.keyboard.press('ArrowLeft');
  state = await snapshot(page);
  assert.deepEqual([state.board[0], state.score, state.moves, state.undo.length], [4, 14, 1, 1]);
  assert.equal(state.message, '漂亮！本步 +4 分。');
  await page.clock.runFor(20);
  assert.equal(await page.textContent('#game-status'), '得分 14 · 最大 4 · 1 步', 'the footer follows in the next frame');
  await page.keyboard.press('d');
  assert.equal((await snapshot(page)).moves, 2);
  await swipe(page, [400, 300], [300, 310]);
  assert.equal((await snapshot(page)).moves, 3, 'a swipe along its longer axis');
  await swipe(page, [400, 300], [390, 290]);
  assert.equal((await snapshot(page)).moves, 3, 'a movement under 24 units is no swipe');
  await swipe(page, [560, 300], [460, 300]);
  assert.equal((await snapshot(page)).moves, 3, 'a swipe must start on the board');

  await click(page, 650, 244); // ↶ 撤销
  state = await snapshot(page);
  assert.deepEqual([state.moves, state.undo.length, state.message], [2, 2, '已退回上一步。换一个方向，也许更好。']);
  await page.keyboard.press('u');
  assert.equal((await snapshot(page)).moves, 1);
  await click(page, 808, 244); // 新的一局
  state = await snapshot(page);
  assert.deepEqual([state.score, state.moves, state.undo, state.best], [0, 0, [], 50]);
  assert.equal(state.board.filter(Boolean).length, 2);
  // Every change is saved; the home card reads the saved board.
  assert.deepEqual((await stored(page)).games.merge.board, state.board);
  await page.click('#game-close');
  assert.equal(await page.textContent('[data-game-progress="merge"]'), `继续 ${Math.max(...state.board)} · 0 分`);
  assert.deepEqual(errors, []);
});

/** The cell rectangle of a board: easy cells of 44 with gaps of 4, hard of 33 with gaps of 3, from (84, 94). */
function cellCentre(index, size) {
  const [cell, gap] = size === 9 ? [44, 4] : [33, 3];
  return [84 + (index % size) * (cell + gap) + cell / 2, 94 + Math.floor(index / size) * (cell + gap) + cell / 2];
}

test('mines: the first click is safe, right click and flag mode flag, keys move the cursor, sizes switch', async () => {
  const { page } = await openGame('[data-launch-game="mines"]');
  await click(page, ...cellCentre(40, 9));
  let state = await snapshot(page);
  assert.ok(state.board.placed && state.board.revealed[40] && !state.board.mines[40]);
  assert.equal(state.board.adjacent[40], 0, 'the first step opens an area');
  const covered = state.board.revealed.indexOf(false);
  await click(page, ...cellCentre(covered, 9), { button: 'right' });
  assert.equal((await snapshot(page)).board.flags[covered], true);
  await click(page, 700, 242); // flag mode
  assert.equal((await snapshot(page)).flagMode, true);
  const another = state.board.revealed.findIndex((open, i) => !open && i !== covered);
  await click(page, ...cellCentre(another, 9));
  state = await snapshot(page);
  assert.deepEqual([state.board.flags[another], state.board.revealed[another]], [true, false]);
  await page.keyboard.press('f');
  assert.equal((await snapshot(page)).flagMode, false);
  assert.match(await page.textContent('#game-status'), /^小花园 · 8 面旗 · 00:0\d$/);

  await page.keyboard.press('ArrowDown');
  assert.equal((await snapshot(page)).cursor, 0, 'the first arrow shows the cursor at the top left');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal((await snapshot(page)).cursor, 10);
  await page.keyboard.press('g');
  const flaggedAtCursor = (await snapshot(page)).board;
  assert.equal(flaggedAtCursor.flags[10] || flaggedAtCursor.revealed[10], true);

  await click(page, 819, 184); // 大花园 · 24 雷
  state = await snapshot(page);
  assert.deepEqual([state.difficulty, state.board.size, state.board.mineCount, state.board.placed, state.cursor], ['hard', 12, 24, false, -1]);
  await click(page, ...cellCentre(143, 12));
  assert.equal((await snapshot(page)).board.revealed[143], true);
  await click(page, 747, 295); // ↻ 重新种一片花园
  assert.equal((await snapshot(page)).board.placed, false);
});

test('mines: a cleared garden records the best time and shows its score', async () => {
  // A saved easy board with every safe cell open except the last one; 12.3 s on the clock.
  const mines = new Array(81).fill(false);
  for (const i of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]) mines[i] = true;
  const revealed = mines.map((mine, i) => !mine && i !== 80);
  const run = { size: 9, mineCount: 10, mines, revealed, flags: new Array(81).fill(false), placed: true, elapsed: 12.3, ended: false, won: false };
  const { page } = await openGame('[data-launch-game="mines"]', { games: { mines: { run, bestTimes: { easy: 30 } } } });
  await click(page, ...cellCentre(80, 9));
  const state = await inspect(page);
  assert.equal(state.result.title, '花园清理完成！');
  assert.equal(state.result.description, '所有安全格都找到了。用时 00:12，再来挑战个人纪录吧。');
  assert.ok(state.result.score === 813 || state.result.score === 812, `score ${state.result.score}`);
  const saved = (await stored(page)).games.mines;
  assert.ok(saved.bestTimes.easy >= 12.3 && saved.bestTimes.easy < 12.4);
  assert.equal(saved.run, null);
  await page.click('#game-close');
  assert.match(await page.textContent('[data-game-progress="mines"]'), /^初级最佳 12\.3 秒$/);
});

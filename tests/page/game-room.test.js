// The game room in Chromium: home cards and figures, the frame loop under Playwright's clock,
// input routing, the Esc ladder, results, saving and the hand-over between games. Probe games
// (support/probe-games.js) stand in for games that need the room's special cases.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';
import { startServer } from './support/server.js';
import { buildProbePage } from './support/probe-games.js';
import { watchToasts } from './support/observe.js';
import { openGamePage, launchGame, inspect, storedProgress } from './support/game-page.js';
import { dispatch, sentEvents } from './support/fake-backend.js';

let session;
let probeServer;

before(async () => {
  session = await startSession();
  probeServer = await startServer(buildProbePage());
});

after(async () => {
  await session.close();
  await probeServer.close();
});

/** A page of the real document, or of the one with probe games, with the given shared progress. */
function openRoom({ probes = false, ...options } = {}) {
  return openGamePage(session, { url: probes ? probeServer.url : session.url, ...options });
}

const qa = inspect;
const stored = storedProgress;
const probes = (page) => page.evaluate(() => window.__probes.map(({ kind, calls, result }) => ({ kind, calls, result })));
const lastProbe = async (page) => (await probes(page)).at(-1);
const text = (page, selector) => page.textContent(selector);
const launch = (page, card) => launchGame(page, card, { begin: false });

async function begin(page) {
  await page.click('#game-start');
  await page.clock.runFor(20);
}

test('home: cards of games on the page, every progress line and the play figures', async () => {
  const board = [0, 2, 0, 0, 0, 512, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0];
  const shared = {
    games: {
      blocks: { run: { lines: 7, mode: 'daily' }, sessions: 2, seconds: 50 },
      sky: { best: 12, sessions: 1, seconds: 30 },
      expedition: { court: { completed: [0, 2, 5], audioMode: 1 } },
      arcade: { best: 1234, sessions: 3, seconds: 45.9 },
      fishing: { catches: 5, collection: { minnow: { count: 4 }, carp: { count: 1 } } },
      merge: { board, score: 88 },
      mines: { run: { size: 12 }, difficulty: 'hard' },
      greenhouse: { gardenMode: 'garden', garden: { day: 3, collection: { a: 1 } }, sessions: 'x' },
    },
    lastGame: 'fishing',
  };
  const lines = {
    blocks: '继续 7 行 · 每日同图', sky: '最佳 12 分 · 八段航程', expedition: '回声庭院 · 已完成 3/8 · 随时续玩',
    arcade: '最高 1,234 分', fishing: '已钓 5 条 · 图鉴 2/9', merge: '继续 512 · 88 分', mines: '继续大花园 · 棋盘已保存',
    greenhouse: '长期庭院 · 第 3 日 · 变种 1/6',
  };
  const { page, errors } = await openRoom({ shared });
  const shown = await page.$$eval('[data-game-progress]', (els) => Object.fromEntries(els.map((el) => [el.dataset.gameProgress, el.textContent])));
  assert.deepEqual(shown, lines);
  assert.equal(await text(page, '#play-sessions'), '06');
  assert.equal(await text(page, '#play-minutes'), '02', '125 seconds in all');
  assert.equal(await text(page, '#pong-best'), '1234');
  assert.equal(await text(page, '#expedition-count'), '3/8');
  assert.equal(await text(page, '#resume-game-name'), '摸鱼时刻');
  assert.equal(await text(page, '#resume-game-detail'), lines.fishing);
  assert.ok(await page.$eval('#resume-game', (el) => el.classList.contains('has-progress') && !el.hidden));
  // Every game is on the page, so every card shows.
  const shownCards = (target) => target.$$eval('[data-launch-game], #launch-pong, #launch-pond', (els) => els.filter((el) => !el.hidden).map((el) => el.dataset.launchGame || el.id));
  const allCards = ['expedition', 'blocks', 'sky', 'greenhouse', 'merge', 'mines', 'launch-pong', 'launch-pond'];
  assert.deepEqual(await shownCards(page), allCards);
  await page.click('#launch-pond');
  assert.equal((await qa(page)).kind, 'fishing', 'a real click on a card launches its game');
  await page.click('#game-close');
  assert.deepEqual(errors, []);

  // A page without the pocket breaker hides its card rather than leaving it dead; the probe games'
  // cards show with no change to the room.
  const probed = await openRoom({ probes: true, shared: { games: {}, lastGame: 'arcade' } });
  assert.deepEqual(await shownCards(probed.page), allCards.filter((card) => card !== 'launch-pong'));
  assert.equal(await probed.page.$eval('#resume-game', (el) => el.hidden), true, 'the resume card of a game not on the page is hidden');

  // Without ?qa=1 there is no inspection hook.
  const plain = await openRoom({ query: '' });
  assert.equal(await plain.page.evaluate(() => typeof window.__kibboQa), 'undefined');
});

test('frame loop: dt capped at 0.04 s, time recorded every 3 s, fractions carried, one play per launch', async () => {
  const { page } = await openRoom({ probes: true });
  await launch(page, '[data-launch-game="blocks"]');
  assert.equal((await qa(page)).kind, 'blocks');
  await page.clock.runFor(500);
  assert.equal((await lastProbe(page)).calls.filter(([name]) => name === 'update').length, 0, 'no frames before the start');
  await begin(page);
  await page.clock.fastForward(5000);
  const updates = (await lastProbe(page)).calls.filter(([name]) => name === 'update').map(([, dt]) => dt);
  assert.equal(updates.at(-1), 0.04, 'a five-second frame advances the game by 0.04 s');
  assert.ok(updates.every((dt) => dt >= 0 && dt <= 0.04));

  const record = async () => (await stored(page)).games.blocks;
  await page.keyboard.press('Escape'); // pause
  await page.click('#game-start');
  const before = (await record()).seconds;
  // A little past 3 s: the first frame after going on only takes its time stamp, so 3.01 s of
  // clock can hold just under 3 s of frames. (Well under half a second past, so the remainder
  // carried into the stretches below rounds away.)
  await page.clock.runFor(3040);
  assert.equal((await record()).seconds, before + 3, `recorded while playing, every 3 s: ${JSON.stringify(await qa(page))} ${JSON.stringify((await lastProbe(page)).calls.slice(-12))}`);
  // Two stretches of 1.4 s: the half seconds carried make 3 s, not 2.
  await page.keyboard.press('Escape');
  await page.click('#game-start');
  const base = (await record()).seconds;
  await page.clock.runFor(1400);
  await page.keyboard.press('Escape');
  assert.equal((await record()).seconds, base + 1);
  await page.click('#game-start');
  await page.clock.runFor(1400);
  await page.keyboard.press('Escape');
  assert.equal((await record()).seconds, base + 3);
  assert.equal((await record()).sessions, 1, 'pausing and going on is the same play');

  await page.click('#game-close');
  await launch(page, '[data-launch-game="blocks"]');
  assert.equal((await record()).sessions, 1, 'a launch alone is no play');
  await page.click('#game-restart');
  assert.equal((await record()).sessions, 2, 'the header restart begins a play');
});

test('keys: only game keys reach the game, once per press where the rules say so', async () => {
  const { page } = await openRoom({ probes: true });
  const keyCalls = async () => (await lastProbe(page)).calls.filter(([name]) => name === 'keyDown' || name === 'keyUp');
  const hold = async (key, times) => {
    for (let i = 0; i < times; i += 1) await page.keyboard.down(key);
    await page.keyboard.up(key);
  };
  for (const [selector, arrowDowns] of [['[data-launch-game="sky"]', 3], ['[data-launch-game="expedition"]', 1], ['[data-launch-game="greenhouse"]', 1]]) {
    await launch(page, selector);
    await begin(page);
    await hold('ArrowLeft', 3);
    await hold(' ', 3);
    await hold('b', 2);
    await hold('Q', 1);
    await hold('8', 2);
    const calls = await keyCalls();
    const downs = (key) => calls.filter(([name, k]) => name === 'keyDown' && k === key).length;
    assert.equal(downs('ArrowLeft'), arrowDowns, `${selector} held arrow`);
    assert.deepEqual([downs(' '), downs('b'), downs('Q'), downs('8')], [1, 0, 1, 1], selector);
    // Key-ups reach the game from anywhere in the window.
    assert.ok(calls.some(([name, k]) => name === 'keyUp' && k === 'b'));
    await page.click('#game-close');
  }
});

test('saves: a court patch merges one level deeper, a closed game cannot save, the Zire Viraz plays no tones', async () => {
  const shared = { games: { expedition: { court: { audioMode: 2, audioVolume: 0.6, run: { step: 0 }, unlocked: 1 } } }, lastGame: 'expedition' };
  const { page } = await openRoom({ probes: true, shared, hosted: true });
  await page.click('#sound-toggle');
  await launch(page, '[data-launch-game="expedition"]');
  assert.equal(await text(page, '#game-start'), '继续这一局 →', 'a saved run continues');
  assert.equal(await page.$eval('#court-audio-settings', (el) => el.hidden), false);
  assert.equal(await page.$eval('#game-garden-mode', (el) => el.hidden), true);
  assert.equal(await text(page, '#game-head-name'), 'THE ZIRE VIRAZ / VOL. 001 / V1');
  await begin(page);
  await page.keyboard.press('Escape'); // the pause checkpoints the game
  const court = (await stored(page)).games.expedition.court;
  assert.deepEqual(court, { audioMode: 2, audioVolume: 0.6, run: { step: 1 }, unlocked: 2, completed: [0, 1] });
  const inspected = await qa(page);
  assert.deepEqual([inspected.unlocked, inspected.completed, inspected.animating, inspected.snapshot], [2, [0, 1], true, { probe: true }]);

  const tonesBefore = (await sentEvents(page, 'gameTone')).length;
  await page.evaluate(() => window.__probes.at(-1).options.onSound('win'));
  assert.equal((await sentEvents(page, 'gameTone')).length, tonesBefore, 'the Zire Viraz sounds only through its soundscape');

  await page.click('#game-close');
  await launch(page, '[data-launch-game="greenhouse"]');
  assert.equal(await page.$eval('#game-learn', (el) => el.hidden), false);
  assert.equal(await page.$eval('#game-garden-mode', (el) => el.hidden), false);
  assert.equal(await text(page, '#game-overlay-text'), '长期庭院：种植、培育六种变种、完成访客心愿，收藏与导出庭院音景。顶部按钮可切回六季策略挑战。');
  // The closed game's late save goes nowhere: not into its record, not into the greenhouse's.
  await page.evaluate(() => window.__probes[0].options.onSave({ court: { run: 'late' }, best: 99 }));
  const games = (await stored(page)).games;
  assert.deepEqual(games.expedition.court.run, { step: 1 });
  assert.equal(games.greenhouse.best, undefined);
  await page.evaluate(() => window.__probes.at(-1).options.onSound('win'));
  assert.deepEqual((await sentEvents(page, 'gameTone')).at(-1).payload, { frequency: 820 });
  await page.click('#game-learn');
  const calls = (await lastProbe(page)).calls.map(([name]) => name);
  assert.ok(calls.indexOf('startLearning') < calls.lastIndexOf('setActive'), 'the lesson starts, then play begins');
  await page.click('#game-garden-mode');
  assert.ok((await lastProbe(page)).calls.some(([name]) => name === 'switchGardenMode'));
});

test('Esc steps back: the pond panel, then pause, then close; the dialog never closes behind the room', async () => {
  const { page } = await openRoom();
  await launch(page, '#launch-pond');
  await begin(page);
  await page.keyboard.press('3');
  await page.clock.runFor(50);
  assert.equal((await qa(page)).snapshot.panel, 'shop');
  await page.keyboard.press('Escape');
  let state = await qa(page);
  assert.deepEqual([state.snapshot.panel, state.running, state.paused, state.overlayHidden], [null, true, false, true]);
  await page.keyboard.press('Escape');
  state = await qa(page);
  assert.deepEqual([state.paused, state.overlayHidden], [true, false]);
  assert.equal(await text(page, '#game-overlay-eyebrow'), 'NO RUSH. YOUR GAME IS RIGHT HERE.');
  assert.equal(await text(page, '#game-overlay-title'), '慢慢来，进度在这里。');
  assert.equal(await text(page, '#game-start'), '继续游戏 →');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#game-dialog', (el) => el.open), false);
  assert.equal((await qa(page)).kind, null);
  assert.equal((await stored(page)).games.fishing.sessions, 1);

  // The restart toast of the pond, and blur pausing.
  const toasts = await watchToasts(page);
  await launch(page, '#launch-pond');
  await page.click('#game-restart');
  assert.deepEqual(await toasts(), ['已重新整理钓具，收藏和金币仍保留。']);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal((await qa(page)).paused, true);
});

test('results: "再来一局 →" restarts, the inspect button leaves the board standing', async () => {
  const stuck = [2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2];
  const shared = { games: { merge: { board: stuck, score: 120, best: 300 } }, lastGame: 'merge' };
  for (const way of ['again', 'inspect']) {
    const { page } = await openRoom({ shared });
    await launch(page, '[data-launch-game="merge"]');
    assert.equal(await text(page, '#game-start'), '继续这一局 →');
    await begin(page);
    let state = await qa(page);
    assert.deepEqual(state.result, { title: '这一局，长得很漂亮', description: '得分 120，最大方块 4。按 U 撤销，或开始新的棋盘。' });
    assert.equal(state.overlayHidden, false);
    assert.equal(await text(page, '#game-start'), '再来一局 →');
    assert.equal(await text(page, '#game-inspect'), '看看刚才的棋盘 ↗');
    assert.ok(await page.$eval('#game-panel', (el) => el.classList.contains('result-panel')));
    if (way === 'again') {
      await page.click('#game-start');
      state = await qa(page);
      assert.deepEqual([state.result, state.snapshot.score, state.overlayHidden], [null, 0, true]);
      assert.notDeepEqual(state.snapshot.board, stuck);
    } else {
      await page.click('#game-inspect');
      await page.clock.runFor(500);
      state = await qa(page);
      assert.deepEqual([state.overlayHidden, state.snapshot.board, state.running], [true, stuck, true], 'the finished board stays, the overlay does not come back');
      // A later begin with the result still standing starts the new board then.
      await page.keyboard.press('Escape');
      await page.click('#game-start');
      state = await qa(page);
      assert.deepEqual([state.result, state.snapshot.score, state.snapshot.best], [null, 0, 300]);
    }
  }
});

test('a launch over a running game records its time and releases it; a restore closes the game first', async () => {
  const { page } = await openRoom({ hosted: true });
  await launch(page, '[data-launch-game="merge"]');
  await begin(page);
  await page.clock.runFor(1600);
  // The home cards sit behind the modal dialog; the page can still launch from them.
  await page.evaluate(() => document.querySelector('[data-launch-game="mines"]').click());
  let state = await qa(page);
  assert.deepEqual([state.kind, state.overlayHidden, state.running], ['mines', false, false]);
  const merge = (await stored(page)).games.merge;
  assert.deepEqual([merge.sessions, merge.seconds], [1, 2]);
  assert.equal((await stored(page)).lastGame, 'mines');

  await begin(page);
  await page.clock.runFor(2400);
  await dispatch(page, 'restoreState', { json: JSON.stringify({ notes: [], games: { mines: { seconds: 0 } } }) });
  state = await qa(page);
  assert.equal(state.kind, null);
  assert.equal(await page.$eval('#game-dialog', (el) => el.open), false);
  // The time went into the shared progress, which wins over the restored project's.
  assert.equal((await stored(page)).games.mines.seconds, 2);
  await page.clock.runFor(300);
  const saved = JSON.parse((await sentEvents(page, 'saveState')).at(-1).payload.json);
  assert.equal(saved.games.mines.seconds, 2);
});

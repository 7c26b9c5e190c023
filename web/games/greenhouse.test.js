// The greenhouse's two screens and the lesson, driven as the room drives them, on a stand-in
// canvas that records the texts painted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createGreenhouse } from './greenhouse.js';
import { createPerennialGarden, wrapLines } from './perennial-garden.js';
import { createFirstPlay, LESSON_TARGETS } from './first-play.js';
import { createRun, passAction, takeCard, snapshotRun, defaultProfile, settleRunProfile } from './greenhouse-engine.js';

const NOW = Date.UTC(2025, 3, 1, 12);
const HOUR = 3_600_000;

function fakeCanvas() {
  const painted = [];
  const context = new Proxy({
    font: '14px sans-serif',
    measureText(value) {
      return { width: Array.from(String(value)).length * Number(/(\d+)px/.exec(this.font)[1]) };
    },
    fillText(value) {
      painted.push(String(value));
    },
  }, {
    get: (target, key) => (key in target ? target[key] : () => {}),
    set: (target, key, value) => {
      target[key] = value;
      return true;
    },
  });
  return { width: 960, height: 540, painted, context, getBoundingClientRect: () => ({ width: 960 }), getContext: () => context };
}

/** The room's options for a factory, with every save, tone and garden call recorded. */
function roomOptions(saved, extra = {}, keep = (patch) => patch) {
  const record = { canvas: fakeCanvas(), saves: [], tones: [], calls: [] };
  const note = (name) => (...args) => record.calls.push([name, ...args]);
  record.options = {
    canvas: record.canvas, saved, onSave: (patch) => record.saves.push(keep(JSON.parse(JSON.stringify(patch)))),
    onSound: (tone) => record.tones.push(tone), onGardenAudio: note('audio'), onGardenStop: note('stop'),
    onGardenExport: note('export'), onGardenCollect: extra.onGardenCollect || note('collect'), now: () => extra.now ?? NOW,
  };
  return record;
}

/** A greenhouse as the room makes it. */
function launch(saved = {}, extra = {}) {
  const record = roomOptions(saved, extra);
  return { ...record, game: createGreenhouse(record.options) };
}

function paintedTexts(canvas, game) {
  canvas.painted.length = 0;
  game.draw();
  return canvas.painted.join(' | ');
}

function click(game, id, match = () => true) {
  const target = game.getLayout().find((entry) => entry.id === id && match(entry));
  assert.ok(target, `no target ${id}`);
  game.pointerDown(target.rect.x + target.rect.w / 2, target.rect.y + target.rect.h / 2);
}

const clickCell = (game, index) => click(game, 'cell', (entry) => entry.index === index);

function seasonWithRun(options = { seed: 8 }) {
  const run = createRun(options);
  return launch({ run: snapshotRun(run), profile: defaultProfile(), lastChallenge: run.challenge, lastSeed: run.seed });
}

test('the mode at launch: stored mode, else the season screen when a run waits, else the garden', () => {
  const run = snapshotRun(createRun({ seed: 3 }));
  const cases = [
    [{}, 'garden'],
    [{ run }, 'season'],
    [{ run, gardenMode: 'garden' }, 'garden'],
    [{ gardenMode: 'season' }, 'season'],
    [{ gardenMode: 'moon', run: null }, 'garden'],
  ];
  for (const [saved, mode] of cases) {
    const { game, saves } = launch(saved);
    assert.equal(game.getGardenMode(), mode, JSON.stringify(Object.keys(saved)));
    assert.equal(saves.length, 1, 'one commit at start-up');
    assert.equal(saves[0].gardenMode, mode);
  }
});

test('commits carry the game\'s own keys only, never the room\'s counters', () => {
  const { game, saves } = launch({ sessions: 4, seconds: 99, reduceMotion: false, lastSeed: 5 });
  game.switchGardenMode();
  for (const patch of saves) {
    assert.deepEqual(Object.keys(patch).sort(), ['garden', 'gardenMode', 'lastChallenge', 'lastMaster', 'lastSeed', 'profile', 'run']);
  }
  assert.equal(saves.at(-1).gardenMode, 'season');
  assert.equal(saves.at(-1).lastSeed, 5);
});

test('switching modes twice returns to the same season run, untouched', () => {
  const { game, saves } = seasonWithRun();
  game.keyDown('1');
  game.keyDown('Enter');
  const before = JSON.stringify(game.getSnapshot().run);
  game.switchGardenMode();
  assert.equal(game.getGardenMode(), 'garden');
  assert.equal(saves.at(-1).gardenMode, 'garden');
  game.switchGardenMode();
  assert.equal(game.getGardenMode(), 'season');
  assert.equal(JSON.stringify(game.getSnapshot().run), before);
  assert.equal(JSON.stringify(saves.at(-1).run), before);
});

test('a stored run that does not restore leaves the menu with its message; the profile stays', () => {
  const run = snapshotRun(createRun({ seed: 3 }));
  run.board[4] = { t: 'link' };
  const profile = { ...defaultProfile(), runs: 4, wins: 2, best: { calm: 33, sunbaked: 0, windward: 0 } };
  const { game, saves, canvas } = launch({ run, profile });
  const snapshot = game.getSnapshot();
  assert.equal(snapshot.screen, 'menu');
  assert.equal(snapshot.message, '上一局的花园状态不完整，已停在挑战选择；成长记录仍然保留。');
  assert.equal(saves[0].run, null);
  assert.deepEqual(saves[0].profile, profile);
  assert.match(paintedTexts(canvas, game), /上一局的花园状态不完整/);
  assert.equal(game.getProgress(), '已完成 2 局 · 最佳 33 分');
});

test('resuming a run, its message, and the header line', () => {
  const run = createRun({ seed: 11 });
  passAction(run);
  const { game, canvas } = launch({ run: snapshotRun(run) });
  assert.equal(game.getSnapshot().message, '接着第 1 季继续。剩余 2 次行动。');
  const texts = paintedTexts(canvas, game);
  assert.match(texts, /口袋温室 \| 接着第 1 季继续。剩余 2 次行动。/);
  assert.match(texts, /行动 ●●○/);
  assert.equal(game.getHUD(), '第 1/6 季 · 行动 2 · 订单 0 完成 · 预计 0 分');
});

test('selecting a pumpkin at the right edge turns it down, or moves the cursor to where it fits', () => {
  const { game } = seasonWithRun();
  const snapshot = () => game.getSnapshot();
  const pumpkinSlot = () => snapshot().run.offers.indexOf('pumpkin');
  // Deal until a pumpkin is on offer (resting never changes the board).
  while (pumpkinSlot() < 0) game.keyDown('f');
  for (let i = 0; i < 4; i += 1) game.keyDown('ArrowRight');
  assert.equal(snapshot().cursor, 4);
  game.keyDown(String(pumpkinSlot() + 1));
  assert.deepEqual([snapshot().cursor, snapshot().orient], [4, 'down']);
  assert.match(snapshot().message, /^已选出南瓜，点击空地放置；R 可旋转朝向。$/);
  game.keyDown('R');
  assert.equal(snapshot().message, '朝向改为向右两格。');
  assert.equal(game.handleEscape(), true);
  assert.equal(snapshot().selected, null);
  assert.equal(snapshot().message, '已取消选牌。');
  assert.equal(game.handleEscape(), false, 'nothing left to close: the room pauses');
  // The bottom-right corner fits neither way: the cursor moves to the first cell that does.
  for (let i = 0; i < 4; i += 1) game.keyDown('ArrowDown');
  assert.equal(snapshot().cursor, 24);
  game.keyDown(String(pumpkinSlot() + 1));
  assert.deepEqual([snapshot().cursor, snapshot().orient], [0, 'right']);
});

test('nine actions leave eight undo steps; undo across a settlement brings the same cards back', () => {
  const { game, tones } = seasonWithRun();
  const states = [];
  for (let i = 0; i < 9; i += 1) {
    states.push(JSON.stringify(game.getSnapshot().run));
    game.keyDown('f');
  }
  assert.equal(game.getSnapshot().history, 8);
  assert.equal(game.getSnapshot().run.season, 4);
  game.keyDown('u');
  assert.equal(JSON.stringify(game.getSnapshot().run), states[8]);
  assert.equal(game.getSnapshot().message, '已撤销上一步；牌序与随机状态也一起回到了那一步。');
  assert.equal(tones.at(-1), 520);
  for (let i = 0; i < 7; i += 1) game.keyDown('z');
  assert.equal(JSON.stringify(game.getSnapshot().run), states[1]);
  game.keyDown('u');
  assert.equal(game.getSnapshot().message, '还没有可以撤销的回合。');
  assert.equal(tones.at(-1), 180);
  const offers = game.getSnapshot().run.offers.join();
  game.keyDown('f');
  game.keyDown('u');
  assert.equal(game.getSnapshot().run.offers.join(), offers);
});

test('refusals, event texts and tones', () => {
  const { game, tones } = seasonWithRun();
  game.keyDown('Enter');
  assert.equal(game.getSnapshot().message, '先按 1 / 2 / 3 选一张牌，或把光标移到成熟的作物上。');
  game.keyDown('e');
  assert.equal(game.getSnapshot().message, '这里还没有成熟的东西。');
  game.keyDown('1');
  assert.equal(tones.at(-1), 440);
  game.keyDown('Enter');
  assert.match(game.getSnapshot().message, /^摆好了/);
  assert.equal(tones.at(-1), 480);
  const card = game.getSnapshot().run.offers[0];
  game.keyDown('1');
  clickCell(game, 0);
  assert.equal(game.getSnapshot().message, card === 'pumpkin' ? '第二格被占用了' : '这块地已经有东西了');
  assert.equal(tones.at(-1), 180);
  game.keyDown('f');
  game.keyDown('f');
  assert.match(game.getSnapshot().message, /第 1 季结算 · 晴天 · 进入第 2 季 · 风天$/);
  assert.equal(tones.at(-1), 380);
});

test('换挑战 arms on the first click, an accepted action disarms it, a second click leaves', () => {
  const { game, saves } = seasonWithRun();
  click(game, 'leave');
  assert.equal(game.getSnapshot().armed, true);
  assert.equal(game.getSnapshot().message, '再点一次「换挑战」会放下当前花园，回到挑战选择。');
  game.keyDown('1');
  game.keyDown('Enter');
  assert.equal(game.getSnapshot().armed, false);
  click(game, 'leave');
  click(game, 'leave');
  assert.equal(game.getSnapshot().screen, 'menu');
  assert.equal(saves.at(-1).run, null);
});

test('a finished run shows its result, counts once and unlocks; the room\'s restart deals a new seed', () => {
  const { game, tones, saves } = launch({ gardenMode: 'season' });
  game.keyDown('2');
  const seed = game.getSnapshot().run.seed;
  assert.equal(game.getSnapshot().run.challenge, 'sunbaked');
  for (let i = 0; i < 18; i += 1) game.keyDown('f');
  const result = game.getResult();
  assert.equal(result.title, '这一季，先种到这里');
  assert.equal(game.getSnapshot().screen, 'result');
  assert.equal(game.getSnapshot().message, '六季结束。可以看看计分细分，再换一种策略。');
  assert.equal(tones.at(-1), 860);
  assert.equal(saves.at(-1).profile.runs, 1);
  assert.equal(game.getHUD(), '最终 0 / 目标 32');
  game.keyDown('1');
  assert.equal(game.getSnapshot().screen, 'result', 'keys do nothing on the result screen');
  click(game, 'sameSeed');
  assert.equal(game.getSnapshot().run.seed, seed);
  game.restart();
  assert.equal(game.getSnapshot().run.challenge, 'sunbaked');
  assert.equal(game.getResult(), null);
});

test('a stored ended run opens on its result and is counted only if not counted yet', () => {
  const run = createRun({ challenge: 'windward', seed: 21 });
  for (let i = 0; i < 18; i += 1) passAction(run);
  const fresh = launch({ run: snapshotRun(run), gardenMode: 'season' });
  assert.equal(fresh.game.getSnapshot().screen, 'result');
  assert.ok(fresh.game.getResult());
  assert.equal(fresh.saves[0].profile.runs, 1);
  const counted = settleRunProfile(defaultProfile(), run).profile;
  const again = launch({ run: snapshotRun(run), profile: counted, gardenMode: 'season' });
  assert.equal(again.saves[0].profile.runs, 1);
});

test('the menu: decor chips, master cards once unlocked', () => {
  const profile = { ...defaultProfile(), unlocked: ['decor-sage', 'decor-bloom', 'master-calm'] };
  const { game, saves, canvas } = launch({ gardenMode: 'season', profile });
  const texts = paintedTexts(canvas, game);
  assert.match(texts, /加码挑战 · 40 分/);
  assert.doesNotMatch(texts, /加码挑战 · 42 分/);
  assert.match(texts, /月光 · 锁/);
  click(game, 'decor', (entry) => entry.decor === 'bloom');
  assert.equal(game.getSnapshot().message, '装饰换成「花影」，只影响画面。');
  assert.equal(saves.at(-1).profile.decor, 'bloom');
  click(game, 'master', (entry) => entry.slot === 0);
  assert.deepEqual([game.getSnapshot().run.master, game.getSnapshot().message], [true, '新的六季：温和季节 · 加码目标。先看看三张牌。']);
});

test('help: only its two buttons, Enter and Esc act while it is open', () => {
  const { game, canvas } = seasonWithRun();
  click(game, 'help');
  assert.match(paintedTexts(canvas, game), /慢慢种，也能收获满满。/);
  game.keyDown('f');
  assert.equal(game.getSnapshot().run.actionsLeft, 3);
  game.keyDown('Enter');
  assert.equal(game.getSnapshot().help, false);
  click(game, 'help');
  assert.equal(game.handleEscape(), true);
  assert.equal(game.getSnapshot().help, false);
  click(game, 'help');
  click(game, 'practice');
  assert.deepEqual(game.getLesson(), { active: true, step: 0 });
});

test('the lesson walks its five steps and never saves, not even at a checkpoint', () => {
  const run = createRun({ seed: 31 });
  takeCard(run, 0, 0, 0);
  const { game, saves, canvas } = launch({ run: snapshotRun(run), gardenMode: 'garden', profile: defaultProfile() });
  const before = saves.length;
  const stored = JSON.stringify([saves.at(-1).run, saves.at(-1).profile]);
  game.startLearning();
  assert.equal(game.getGardenMode(), 'season');
  const centre = (area) => [area.x + area.w / 2, area.y + area.h / 2];
  game.pointerDown(10, 500);
  assert.equal(game.getLesson().step, 0, 'a click off the target does nothing');
  game.pointerDown(...centre(LESSON_TARGETS.card));
  assert.equal(game.getLesson().step, 1);
  game.checkpoint();
  game.pointerDown(...centre(LESSON_TARGETS.cell));
  assert.equal(game.getLesson().step, 2);
  const stepTwo = paintedTexts(canvas, game);
  assert.match(stepTwo, /休息一次 →/);
  assert.match(stepTwo, /第 1 季 · 剩余 2 次行动/);
  game.pointerDown(...centre(LESSON_TARGETS.button));
  assert.equal(game.getLesson().step, 2, 'one rest is not enough');
  game.keyDown('Enter');
  assert.equal(game.getLesson().step, 3);
  assert.match(paintedTexts(canvas, game), /可收获/);
  game.keyDown(' ');
  assert.equal(game.getLesson().step, 4);
  assert.match(paintedTexts(canvas, game), /收获 {2}番茄 × 2/);
  assert.equal(game.getResult(), null);
  game.checkpoint();
  game.keyDown('Enter');
  assert.deepEqual(game.getLesson(), { active: false, step: 4 });
  assert.equal(saves.length, before, 'nothing was handed over during the lesson');
  game.checkpoint();
  assert.equal(JSON.stringify([saves.at(-1).run, saves.at(-1).profile]), stored);
});

test('the lesson ends on 返回游戏, on Esc and on restart', () => {
  const lesson = createFirstPlay();
  lesson.start();
  assert.equal(lesson.click(LESSON_TARGETS.back.x + 5, LESSON_TARGETS.back.y + 5), true);
  assert.equal(lesson.active, false);
  assert.equal(lesson.click(0, 0), false, 'an inactive lesson consumes nothing');
  const { game } = seasonWithRun();
  game.startLearning();
  assert.equal(game.handleEscape(), true);
  assert.equal(game.getLesson().active, false);
  game.startLearning();
  const seed = game.getSnapshot().run.seed;
  game.restart();
  assert.equal(game.getLesson().active, false);
  assert.notEqual(game.getSnapshot().run.seed, seed);
});

test('the screen paints only when something changed', () => {
  const { game, canvas } = seasonWithRun();
  assert.ok(paintedTexts(canvas, game).length > 0);
  assert.equal(paintedTexts(canvas, game), '');
  game.pointerMove(1, 1);
  assert.equal(paintedTexts(canvas, game), '', 'moving over nothing changes nothing');
  game.keyDown('ArrowDown');
  assert.ok(paintedTexts(canvas, game).length > 0);
  game.keyDown('1');
  game.keyDown('Enter');
  assert.equal(game.getMetrics().animating, true);
  paintedTexts(canvas, game);
  game.update(0.1);
  assert.equal(paintedTexts(canvas, game), '');
  game.update(0.2);
  assert.equal(game.getMetrics().animating, false);
  assert.ok(paintedTexts(canvas, game).length > 0, 'the end of a flash repaints');
});

test('wrapped guidance never starts a line with a closing mark', () => {
  const context = fakeCanvas().context;
  const lines = wrapLines(context, '点「休息一次」两次，用完本季剩余行动。', 9 * 14, 14);
  assert.ok(lines.every((line) => !/^[。，、；：」！？]/.test(line)), lines.join('/'));
  assert.ok(lines.every((line) => Array.from(line).length <= 9), lines.join('/'));
  assert.equal(lines.join(''), '点「休息一次」两次，用完本季剩余行动。');
});

// ---------------------------------------------------------------------------------------------
// The perennial garden

function gardenScreen(saved, extra = {}) {
  const record = roomOptions(saved, extra, (patch) => patch.garden);
  return { ...record, screen: createPerennialGarden(record.options) };
}

test('time away grows the garden once at start, with its message', () => {
  const garden = gardenScreen(undefined).saves[0];
  garden.board[0] = { kind: 'pumpkin', growth: 0, variant: null };
  garden.weather = 'cloudy';
  garden.lastGrowth = NOW - 3 * HOUR - 5;
  const { screen, saves } = gardenScreen(garden);
  assert.equal(screen.getSnapshot().message, '离开期间生长了 3 小时，植物不会枯萎。');
  assert.equal(saves[0].board[0].growth, 3);
  assert.equal(saves[0].lastGrowth, NOW);
  assert.equal(gardenScreen(saves[0]).screen.getSnapshot().message, '选择种子，再点空地。点击「下一日」让植物生长。');
});

test('garden cells: plant, immature, harvest, pond, remove', () => {
  const { screen, saves, tones } = gardenScreen(undefined);
  clickCell(screen, 20);
  assert.equal(saves.length, 1, 'the pond does nothing');
  clickCell(screen, 0);
  assert.equal(screen.getSnapshot().message, '种好了。设施与相邻植物会影响生长和变种。');
  assert.equal(tones.at(-1), 480);
  clickCell(screen, 0);
  assert.equal(screen.getSnapshot().message, '还需 3 生长 · 下一日 +2');
  screen.keyDown('F');
  screen.restart();
  assert.equal(screen.getSnapshot().message, '已进入下一日，庭院仍然保留。');
  assert.equal(saves.at(-1).day, 3);
  clickCell(screen, 0);
  assert.equal(screen.getSnapshot().message, '收获 番茄，植株将继续生长。');
  assert.equal(tones.at(-1), 640);
  assert.deepEqual([saves.at(-1).stock.tomato, saves.at(-1).coins], [2, 1]);
  click(screen, 'remove');
  clickCell(screen, 0);
  assert.equal(screen.getSnapshot().message, '已移除；可以重新布置。');
  assert.equal(saves.at(-1).board[0], null);
  assert.equal(screen.getHUD(), '长期庭院 · 第 3 日 · 变种 0/6');
  assert.equal(screen.getResult(), null);
});

test('garden keys: arrows run on across rows, Enter acts, F advances a day', () => {
  const { screen, saves } = gardenScreen(undefined);
  const cases = [['ArrowLeft', 0], ['ArrowRight', 1], ['ArrowRight', 2], ['ArrowRight', 3], ['ArrowRight', 4], ['ArrowRight', 5],
    ['ArrowLeft', 4], ['ArrowUp', 4], ['ArrowDown', 9], ['ArrowDown', 14], ['ArrowDown', 19], ['ArrowDown', 24], ['ArrowDown', 24], ['ArrowRight', 24]];
  for (const [key, cursor] of cases) {
    screen.keyDown(key);
    assert.equal(screen.getSnapshot().cursor, cursor, key);
  }
  screen.keyDown('Enter');
  assert.deepEqual(saves.at(-1).board[24], { kind: 'tomato', growth: 0, variant: null });
  screen.keyDown('f');
  assert.equal(saves.at(-1).day, 2);
});

test('the audition: 12 seconds of play time, stopped by changes, inactivity and destroy', () => {
  const garden = gardenScreen(undefined).saves[0];
  garden.board[3] = { kind: 'bean', growth: 2, variant: null };
  const { screen, calls } = gardenScreen(garden);
  click(screen, 'tab', (entry) => entry.tab === 'sound');
  click(screen, 'audition');
  const [name, pcm] = calls.at(-1);
  assert.equal(name, 'audio');
  assert.deepEqual([pcm.frames, pcm.sampleRate, pcm.channels, pcm.left.length], [264_600, 22050, 2, 264_600]);
  screen.update(11.9);
  assert.ok(screen.getSnapshot().auditioning);
  screen.update(0.2);
  assert.equal(screen.getSnapshot().auditioning, null);
  assert.equal(calls.at(-1)[0], 'stop');
  click(screen, 'audition');
  click(screen, 'volume', (entry) => entry.part === 1 && entry.step === 1);
  assert.equal(calls.at(-1)[0], 'stop', 'a change stops the audition');
  assert.equal(screen.getSnapshot().message, '声部音量已调整。');
  assert.ok(Math.abs(screen.getSnapshot().garden.volumes[1] - 0.6) < 1e-12);
  click(screen, 'audition');
  screen.setActive(false);
  assert.equal(calls.at(-1)[0], 'stop');
  click(screen, 'audition');
  click(screen, 'audition');
  assert.equal(calls.at(-1)[0], 'stop', 'the button stops what plays');
  click(screen, 'audition');
  screen.destroy();
  assert.equal(calls.at(-1)[0], 'stop');
});

test('export hands the WAV over; collect keeps the favourite and reports success or the error', async () => {
  const garden = gardenScreen(undefined).saves[0];
  garden.board[7] = { kind: 'pumpkin', growth: 5, variant: 'sun' };
  garden.day = 12;
  let answer = Promise.resolve();
  const collected = [];
  const { screen, calls, saves } = gardenScreen(garden, {
    onGardenCollect: (entry) => {
      collected.push(entry);
      return answer;
    },
  });
  click(screen, 'tab', (entry) => entry.tab === 'sound');
  click(screen, 'export');
  assert.equal(calls.at(-1)[0], 'export');
  assert.equal(calls.at(-1)[1].length, 1_058_444);
  click(screen, 'collect');
  assert.equal(screen.getSnapshot().message, '正在保存音频与配方…');
  assert.equal(saves.at(-1).favorites.length, 1);
  assert.equal(collected[0].name, '庭院 · 第 12 日');
  assert.deepEqual(collected[0].recipe, { version: 1, board: saves.at(-1).board, volumes: [0.5, 0.5, 0.5], day: 12, decor: 'sage' });
  assert.deepEqual(collected[0].wav, calls.at(-1)[1], 'the recipe renders the same WAV as the garden');
  await answer;
  await null;
  assert.equal(screen.getSnapshot().message, '已保存到声音收藏的制作候选箱。');
  answer = Promise.reject(new Error('声音收藏已满。'));
  click(screen, 'collect');
  await answer.catch(() => {});
  await null;
  assert.equal(screen.getSnapshot().message, '声音收藏已满。');
  assert.equal(saves.at(-1).favorites.length, 2, 'a failed collection keeps the favourite');
  answer = Promise.reject(new Error(''));
  click(screen, 'collect');
  await answer.catch(() => {});
  await null;
  assert.equal(screen.getSnapshot().message, '音频保存失败，请重试。');
  const board = JSON.stringify(saves.at(-1).board);
  click(screen, 'favorite', (entry) => entry.slot === 0);
  assert.equal(calls.at(-1)[0], 'audio');
  assert.equal(JSON.stringify(screen.getSnapshot().garden.board), board, 'a favourite only plays');
});

test('catalogue, visitors and decor from the screen', () => {
  const garden = gardenScreen(undefined).saves[0];
  garden.collection = { jade: 2 };
  garden.stock = { tomato: 3, bean: 0, pumpkin: 0 };
  garden.coins = 20;
  const { screen, saves } = gardenScreen(garden);
  click(screen, 'tab', (entry) => entry.tab === 'catalogue');
  assert.equal(screen.getLayout().filter((entry) => entry.id === 'plantVariant').length, 1);
  click(screen, 'plantVariant');
  assert.deepEqual([screen.getSnapshot().tab, screen.getSnapshot().selection], ['plant', { kind: 'bean', variant: 'jade' }]);
  assert.equal(screen.getSnapshot().message, '已选 翡翠豆藤，点击空地种下。');
  clickCell(screen, 1);
  assert.deepEqual(saves.at(-1).board[1], { kind: 'bean', growth: 0, variant: 'jade' });
  click(screen, 'decor', (entry) => entry.decor === 'bloom');
  assert.equal(screen.getSnapshot().message, '花币不足，收获或完成访客订单可以获得。');
  click(screen, 'tab', (entry) => entry.tab === 'visitors');
  click(screen, 'deliver', (entry) => entry.slot === 1);
  assert.equal(screen.getSnapshot().message, '库存还不够，继续收获即可。');
  click(screen, 'deliver', (entry) => entry.slot === 0);
  assert.equal(screen.getSnapshot().message, '交付完成，又有新的心愿到来。');
  assert.equal(saves.at(-1).coins, 32);
  click(screen, 'tab', (entry) => entry.tab === 'plant');
  click(screen, 'decor', (entry) => entry.decor === 'bloom');
  assert.deepEqual([saves.at(-1).decor, saves.at(-1).coins, screen.getSnapshot().message], ['bloom', 2, '庭院换上了新的颜色。']);
});

// The studio arcade's two game objects as the room drives them, on a stand-in canvas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBlocksGame, createSkyGame } from './studio-arcade.js';
import { createBlocks, dailyKey, dailySeed } from './blocks-engine.js';
import { createSky } from './sky-engine.js';
import { openGame } from './arcade/test-canvas.js';

const copy = (value) => JSON.parse(JSON.stringify(value));

const open = openGame;

const press = (game, key) => game.keyDown(key);
const tap = (game, key) => {
  game.keyDown(key);
  game.keyUp(key);
};

test('blocks: a new forty-line game is saved at once; a stored run continues exactly', () => {
  const { game, patches, record } = open(createBlocksGame);
  assert.equal(patches.length, 1);
  assert.deepEqual(Object.keys(patches[0]).sort(), ['best', 'records', 'run']);
  assert.equal(patches[0].run.mode, 'forty');
  assert.deepEqual(patches[0].records, { forty: 0 });
  tap(game, ' ');
  tap(game, 'ArrowLeft');
  game.update(0.04);

  const again = open(createBlocksGame, record);
  assert.deepEqual(again.game.getSnapshot(), game.getSnapshot());
  for (let i = 0; i < 100; i += 1) {
    game.update(0.03);
    again.game.update(0.03);
  }
  assert.deepEqual(again.game.getSnapshot(), game.getSnapshot());

  const broken = copy(record.run);
  broken.level = 5;
  const fresh = open(createBlocksGame, { ...record, run: broken });
  assert.equal(fresh.game.getSnapshot().score, 0, 'a run whose level does not match its lines starts over');
});

test('blocks: keys act on their first press; left and right repeat after 0.16 s, then every 0.05 s', () => {
  const { game, patches } = open(createBlocksGame, { run: copy(createBlocks(5, 'endless')) });
  const x = () => game.getSnapshot().piece.x;
  const start = x();
  press(game, 'ArrowLeft');
  assert.equal(x(), start - 1);
  press(game, 'ArrowLeft');
  press(game, 'ArrowLeft');
  assert.equal(x(), start - 1, 'the room\'s repeats of a held key do nothing');
  game.update(0.15);
  assert.equal(x(), start - 1);
  game.update(0.01);
  assert.equal(x(), start - 2, 'first repeat at 0.16 s');
  game.update(0.05);
  assert.equal(x(), start - 3, 'then every 0.05 s');
  press(game, 'D');
  assert.equal(x(), start - 2, 'the other way, at once');
  game.update(0.1);
  assert.equal(x(), start - 2, 'changing direction restarts the count');
  game.update(0.06);
  assert.equal(x(), start - 1);
  game.keyUp('d');
  game.keyUp('ArrowLeft');
  game.update(1);
  assert.equal(x(), start - 1, 'released: no more repeats');
  assert.ok(patches.length >= 6, 'every move is saved');

  game.clearInput();
  press(game, 'ArrowLeft');
  game.clearInput();
  game.update(1);
  assert.equal(x(), start - 2, 'clearInput stops the repeat');
});

test('blocks: rotate, counter-rotate, hold and hard drop; soft drop while held', () => {
  const { game, patches } = open(createBlocksGame, { run: copy(createBlocks(9, 'forty')) });
  const before = game.getSnapshot();
  tap(game, 'c');
  assert.equal(game.getSnapshot().hold, before.piece.id);
  const count = patches.length;
  tap(game, 'c');
  assert.equal(patches.length, count, 'a refused hold saves nothing');
  tap(game, 'ArrowUp');
  tap(game, 'z');
  tap(game, ' ');
  const dropped = game.getSnapshot();
  assert.ok(dropped.score > 0 && dropped.board.some((cell) => cell > 0));
  assert.equal(patches.at(-1).run.score, dropped.score);

  const y0 = game.getSnapshot().piece.y;
  press(game, 'ArrowDown');
  game.update(0.04);
  assert.equal(game.getSnapshot().piece.y, y0 + 1);
  game.keyUp('ArrowDown');
});

test('blocks: the mode buttons, the hold box and the well answer the pointer', () => {
  const today = dailyKey(new Date());
  const { game, patches } = open(createBlocksGame);
  game.pointerDown(196 + 36, 512 + 14);
  const daily = game.getSnapshot();
  assert.equal(daily.mode, 'daily');
  assert.equal(daily.dailyDate, today);
  const expected = createBlocks(dailySeed(today), 'daily');
  assert.deepEqual([daily.piece.id, ...daily.next], [expected.piece.id, ...expected.next.slice(0, 3)]);
  assert.ok(Object.hasOwn(patches.at(-1).records, `daily:${today}`));

  game.pointerDown(118 + 10, 520);
  assert.equal(game.getSnapshot().mode, 'endless');

  // A deal whose first two pieces are not the square, which never turns.
  let seed = 1;
  while (createBlocks(seed, 'endless').piece.id === 1 || createBlocks(seed, 'endless').next[0] === 1) seed += 1;
  const pointed = open(createBlocksGame, { run: copy(createBlocks(seed, 'endless')) }).game;
  const held = pointed.getSnapshot().piece.id;
  pointed.pointerDown(100, 400);
  assert.equal(pointed.getSnapshot().hold, held, 'a click on the hold box holds');
  const matrix = pointed.getSnapshot().piece.matrix;
  pointed.pointerDown(480, 300);
  assert.notDeepEqual(pointed.getSnapshot().piece.matrix, matrix, 'a click in the well turns the piece');
  const still = pointed.getSnapshot();
  pointed.pointerDown(900, 20);
  assert.deepEqual(pointed.getSnapshot(), still, 'a click elsewhere does nothing');

  game.pointerDown(232, 526);
  game.restart();
  assert.deepEqual([game.getSnapshot().mode, game.getSnapshot().dailyDate], ['daily', today], 'restart keeps the mode and the day');
});

test('blocks: texts for the room, the result and the saved records once the game ends', () => {
  const run = createBlocks(3, 'forty');
  // One column short of full everywhere: the first piece tops out.
  run.board = Array.from({ length: 200 }, (_, i) => (i % 10 === 9 || i < 30 ? 0 : 3));
  const { game, patches } = open(createBlocksGame, { best: 4000, records: { forty: 100, endless: 9 }, run: copy(run) });
  assert.equal(game.getHUD(), '0/40 行 · 0 分');
  assert.equal(game.getResult(), null);
  for (let i = 0; i < 40 && !game.getResult(); i += 1) tap(game, ' ');
  assert.deepEqual(game.getResult(), { title: '给下一次留点空间。', description: `本局 ${game.getSnapshot().score} 分 · 最佳 4000 分` });
  assert.equal(patches.at(-1).run, null);
  assert.deepEqual(Object.keys(patches.at(-1).records), ['endless', 'forty']);

  const endless = open(createBlocksGame, { run: copy(createBlocks(1, 'endless')) });
  assert.equal(endless.game.getHUD(), '0 行 · 0 分');

  const win = createBlocks(3, 'forty');
  win.lines = 36;
  win.level = 4;
  win.board = Array.from({ length: 200 }, (_, i) => (i >= 160 && i % 10 !== 0 ? 2 : 0));
  win.piece = { id: 0, matrix: [[1], [1], [1], [1]], x: 0, y: 0 };
  const won = open(createBlocksGame, { run: copy(win) });
  tap(won.game, ' ');
  assert.equal(won.game.getResult().title, '四十行，整齐落下。');
});

test('blocks: repaints only after a change', () => {
  const { game, canvas } = open(createBlocksGame, { run: copy(createBlocks(2, 'forty')) });
  game.draw();
  game.draw();
  assert.equal(canvas.log.frames, 1);
  assert.ok(canvas.log.texts.includes('落格') && canvas.log.texts.includes('四十行的小挑战'));
  game.update(0.01);
  game.draw();
  assert.equal(canvas.log.frames, 1, 'gravity ticking without a move');
  tap(game, 'ArrowRight');
  game.draw();
  assert.equal(canvas.log.frames, 2);
});

test('sky: nothing stored opens the hangar; 1, 2, 3 or a card choose the ship', () => {
  const { game, patches } = open(createSkyGame);
  assert.equal(patches.length, 1);
  assert.equal(patches[0].run.hangar, true);
  assert.equal(game.getHUD(), '选择机型 · 1 / 2 / 3');
  game.update(1);
  assert.deepEqual([game.getSnapshot().x, game.getSnapshot().y], [240, 450], 'the hangar waits');
  tap(game, '2');
  assert.deepEqual([game.getSnapshot().hangar, game.getSnapshot().ship], [false, 'wing']);
  assert.equal(game.getHUD(), '第 1/8 航段 · 0 分');

  const byCard = open(createSkyGame);
  byCard.game.pointerDown(640 + 100, 300);
  assert.equal(byCard.game.getSnapshot().ship, 'ember');
  game.restart();
  assert.deepEqual([game.getSnapshot().hangar, game.getSnapshot().ship], [true, 'wing'], 'restart keeps the ship and shows the hangar');
});

test('sky: the pointer over the field steers in field units; a key press drops it', () => {
  const { game } = open(createSkyGame, { run: copy(createSky('needle', 4)) });
  game.pointerMove(282 + 0.85 * 240, 42 + 0.85 * 100);
  assert.deepEqual(game.getSnapshot().pointer, { x: 240, y: 100 });
  game.update(0.04);
  assert.ok(Math.abs(game.getSnapshot().y - (450 - 12)) < 1e-9);
  game.pointerMove(100, 100);
  assert.deepEqual(game.getSnapshot().pointer, { x: 240, y: 100 }, 'outside the field the target stays');
  press(game, 'ArrowRight');
  assert.equal(game.getSnapshot().pointer, null);
  game.update(0.04);
  assert.ok(Math.abs(game.getSnapshot().x - (240 + 12)) < 1e-9);
  press(game, 'Shift');
  game.update(0.04);
  assert.ok(Math.abs(game.getSnapshot().x - (252 + 5)) < 1e-9, 'Shift held: slow');
});

test('sky: bombs by space or the button; upgrades by key; saves on sector and hp changes', () => {
  const run = createSky('needle', 4);
  run.bombs = 2;
  run.bullets = [{ x: 100, y: 100, vx: 0, vy: 10 }];
  const { game, patches } = open(createSkyGame, { run: copy(run) });
  tap(game, ' ');
  assert.equal(game.getSnapshot().bombs, 1);
  assert.equal(patches.at(-1).run.bullets.length, 0);
  game.pointerDown(716 + 50, 392 + 20);
  assert.equal(game.getSnapshot().bombs, 0);

  const hurt = createSky('needle', 4);
  hurt.bullets = [{ x: 240, y: 445, vx: 0, vy: 100 }];
  const damaged = open(createSkyGame, { run: copy(hurt) });
  const saves = damaged.patches.length;
  damaged.game.update(0.02);
  assert.equal(damaged.game.getSnapshot().hp, 2);
  assert.equal(damaged.patches.length, saves + 1);
  assert.equal(damaged.patches.at(-1).run.hp, 2);

  const sector = createSky('needle', 4);
  sector.wave = 2;
  sector.spawned = 14;
  const offered = open(createSkyGame, { run: copy(sector) });
  offered.game.update(0.02);
  assert.equal(offered.patches.at(-1).run.wave, 3);
  assert.equal(offered.game.getHUD(), '选择强化 · 1 / 2 / 3');
  const [first] = offered.game.getSnapshot().choices;
  tap(offered.game, ' ');
  assert.equal(offered.game.getSnapshot().choices.length, 3, 'no bomb with an offer on screen');
  tap(offered.game, '1');
  assert.equal(offered.game.getSnapshot().upgrades[first], 1);
  assert.deepEqual(offered.patches.at(-1).run.choices, []);
});

test('sky: a saved flight restores exactly and flies on the same way', () => {
  const { game, record } = open(createSkyGame, { run: copy(createSky('ember', 77)) });
  press(game, 'ArrowLeft');
  for (let i = 0; i < 300; i += 1) game.update(1 / 60);
  game.checkpoint();
  const again = open(createSkyGame, record);
  press(again.game, 'ArrowLeft');
  assert.deepEqual(again.game.getSnapshot(), game.getSnapshot());
  for (let i = 0; i < 300; i += 1) {
    game.update(1 / 60);
    again.game.update(1 / 60);
  }
  assert.deepEqual(again.game.getSnapshot(), game.getSnapshot());
});

test('sky: the result texts, and a lost flight is stored as no run', () => {
  const run = createSky('needle', 4);
  run.hp = 1;
  run.score = 300;
  run.bullets = [{ x: 240, y: 445, vx: 0, vy: 100 }];
  const { game, patches } = open(createSkyGame, { best: 1000, run: copy(run) });
  game.update(0.02);
  assert.deepEqual(game.getResult(), { title: '整备一下，再出发。', description: '本局 300 分 · 最佳 1000 分' });
  assert.deepEqual(patches.at(-1), { best: 1000, run: null });

  const win = createSky('needle', 4);
  win.wave = 8;
  win.score = 5000;
  win.enemies = [{ id: 899, kind: 'boss', x: 240, y: 90, hp: 1, maxHp: 200, age: 3, fire: 3 }];
  win.shots = [{ x: 240, y: 110, vx: 0, vy: -470, damage: 1, pierce: 0, age: 0, hits: [] }];
  const won = open(createSkyGame, { best: 10, run: copy(win) });
  won.game.update(0.02);
  assert.equal(won.game.getResult().title, '云际航程，平安归来。');
  assert.equal(won.patches.at(-1).best, won.game.getSnapshot().score);
});

test('sky: repaints at most 30 times a second in flight, and only after a change in the hangar', () => {
  const flying = open(createSkyGame, { run: copy(createSky('needle', 3)) });
  for (let i = 0; i < 60; i += 1) {
    flying.game.update(1 / 60);
    flying.game.draw();
  }
  assert.ok(flying.canvas.log.frames >= 29 && flying.canvas.log.frames <= 31, `${flying.canvas.log.frames} paints`);
  const hangar = open(createSkyGame);
  for (let i = 0; i < 10; i += 1) {
    hangar.game.update(1 / 60);
    hangar.game.draw();
  }
  assert.equal(hangar.canvas.log.frames, 1);
  assert.ok(hangar.canvas.log.texts.includes('选择你的飞机'));
});

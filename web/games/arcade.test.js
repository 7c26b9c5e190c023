// Pocket breaker's game object as the room drives it, on a stand-in canvas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createArcade, createArcadeLevel, groupDigits } from './arcade.js';
import { openGame } from './arcade/test-canvas.js';

const copy = (value) => JSON.parse(JSON.stringify(value));

const open = (saved) => openGame(createArcade, saved);

/** A checkpoint for stage `level` in `phase`, with one brick left standing unless upgrading. */
function checkpoint(level, phase, fields = {}) {
  const bricks = createArcadeLevel(level).map(({ id }, index) => ({ id, hp: phase === 'upgrade' || index > 0 ? 0 : 1 }));
  const balls = phase === 'upgrade' ? [] : [{ id: 1, x: 480, y: 469, vx: 0, vy: 0 }];
  return {
    version: 1, phase, level, score: 0, lives: 3, combo: 0, maxCombo: 0, paddle: 480, target: 480, baseWidth: 112,
    wideTime: 0, shield: 0, elapsed: 0, selectedUpgrade: 0, nextBallId: 2, bricks, balls, drops: [], ...fields,
  };
}

test('digit grouping', () => {
  for (const [value, text] of [[0, '0'], [999, '999'], [1000, '1,000'], [1234567, '1,234,567'], [12.7, '12']]) {
    assert.equal(groupDigits(value), text);
  }
});

test('launch by click, space or Enter plays its tone; the checkpoint is saved on phase changes only', () => {
  for (const launch of [(g) => g.pointerDown(300, 300), (g) => g.keyDown(' '), (g) => g.keyDown('Enter')]) {
    const { game, patches, sounds } = open({ best: 50, highestLevel: 2, wins: 1, bestCombo: 9 });
    launch(game);
    assert.deepEqual(sounds, [380]);
    assert.deepEqual(patches, [], 'nothing to save on launch');
    for (let i = 0; i < 30; i += 1) game.update(1 / 60);
    assert.ok(patches.every((patch) => !('run' in patch)), 'no checkpoint while playing on');
  }
});

test('losing a ball saves the checkpoint in ready; records are sent when they change', () => {
  const { game, patches, sounds, record } = open({ run: checkpoint(0, 'playing', { balls: [{ id: 1, x: 100, y: 540, vx: 0, vy: 400 }], score: 900 }) });
  game.update(0.05);
  assert.ok(sounds.includes(130));
  const last = patches.at(-1);
  assert.equal(last.run.phase, 'ready');
  assert.equal(last.run.lives, 2);
  assert.equal(record.best, 900);
  const count = patches.length;
  game.update(0.05);
  assert.equal(patches.length, count, 'nothing changed, nothing sent');
});

test('the supply screen: hover and keys move the selection, click, digits, space or Enter choose', () => {
  const cases = [
    [(g) => g.pointerDown(377 + 100, 259 + 80), 1],
    [(g) => g.keyDown('3'), 2],
    [(g) => { g.keyDown('a'); g.keyDown(' '); }, 2],
    [(g) => { g.keyDown('ArrowRight'); g.keyDown('D'); g.keyDown('Enter'); }, 2],
    [(g) => { g.pointerMove(155 + 10, 259 + 10); g.keyDown('Enter'); }, 0],
  ];
  for (const [choose, index] of cases) {
    const { game, patches, sounds } = open({ run: checkpoint(1, 'upgrade', { score: 700, lives: 2 }) });
    assert.deepEqual(game.getResult(), null);
    choose(game);
    const last = patches.at(-1);
    assert.equal(last.run.phase, 'ready', `supply ${index}`);
    assert.equal(last.run.level, 2);
    assert.equal(last.run.selectedUpgrade, index);
    assert.deepEqual([last.run.baseWidth, last.run.lives, last.run.shield], [[128, 2, 0], [112, 3, 0], [112, 2, 1]][index]);
    assert.equal(last.highestLevel, 3);
    assert.ok(sounds.includes(640));
  }
  const hover = open({ run: checkpoint(1, 'upgrade') });
  hover.game.pointerMove(599 + 50, 300);
  hover.game.checkpoint();
  assert.equal(hover.patches.at(-1).run.selectedUpgrade, 2);
});

test('held keys steer; clearInput stops the paddle where it is', () => {
  const { game, patches } = open();
  game.keyDown('A');
  game.update(0.1);
  game.keyUp('a');
  game.keyDown('ArrowRight');
  game.clearInput();
  game.update(0.1);
  game.checkpoint();
  const { run } = patches.at(-1);
  assert.ok(Math.abs(run.paddle - 420) < 1e-9);
  assert.equal(run.target, run.paddle);
});

test('restart keeps the records and clears the stored checkpoint', () => {
  const { game, patches } = open({ best: 5000, highestLevel: 4, wins: 2, bestCombo: 30, run: checkpoint(3, 'playing', { score: 4000, balls: [{ id: 1, x: 480, y: 300, vx: 100, vy: -300 }] }) });
  assert.equal(game.getHUD(), '关卡 4/5 · 4,000 分 · 3 条生命');
  game.restart();
  assert.deepEqual(patches.at(-1), { best: 5000, highestLevel: 4, wins: 2, bestCombo: 30, run: null });
  assert.equal(game.getHUD(), '关卡 1/5 · 0 分 · 3 条生命');
  assert.equal(game.getProgress(), '最高 5,000 分 · 最远 4/5 关');
});

test('texts for the room: the HUD with a combo, and both results', () => {
  const { game } = open({ run: checkpoint(2, 'playing', { score: 12345, combo: 4, maxCombo: 6, balls: [{ id: 1, x: 480, y: 300, vx: 100, vy: -300 }] }) });
  assert.equal(game.getHUD(), '关卡 3/5 · 12,345 分 · 3 条生命 · 4 连击');

  const over = open({ run: checkpoint(2, 'playing', { lives: 1, score: 2500, balls: [{ id: 1, x: 100, y: 550, vx: 0, vy: 400 }] }) });
  over.game.update(0.05);
  assert.deepEqual(over.game.getResult(), { title: '下一次，再多一关。', description: '抵达第 3 关，获得 2,500 分。试试用球拍边缘打开侧面的通道。' });
  assert.equal(over.patches.at(-1).run, null);

  const last = checkpoint(4, 'playing', { score: 98000, maxCombo: 31, balls: [{ id: 1, x: 0, y: 0, vx: 0, vy: -400 }] });
  const standing = createArcadeLevel(4)[0];
  last.balls[0].x = standing.x + standing.w / 2;
  last.balls[0].y = standing.y + standing.h + 20;
  const won = open({ run: last });
  won.game.update(0.1);
  const score = 98000 + 100 + 500 + 300;
  assert.deepEqual(won.game.getResult(), { title: '五关通关，Encore！', description: `获得 ${groupDigits(score)} 分，最高 31 连击。再来一轮，尝试不同的补给路线。` });
  assert.deepEqual([won.patches.at(-1).wins, won.patches.at(-1).run], [1, null]);
});

test('a stored checkpoint that does not fit its stage gives a fresh expedition', () => {
  const run = checkpoint(2, 'playing', { balls: [{ id: 1, x: 480, y: 300, vx: 100, vy: -300 }] });
  run.bricks.pop();
  const { game } = open({ best: 77, run });
  assert.equal(game.getHUD(), '关卡 1/5 · 0 分 · 3 条生命');
  assert.equal(game.getProgress(), '最高 77 分 · 最远 1/5 关');
});

test('drawing: the ready panel texts, then the playing line', () => {
  const { game, canvas } = open();
  game.draw();
  for (const text of ['POCKET BREAKER', '01 / 05   FIRST LIGHT', '000000', 'BEST 000000', 'A LITTLE BREAK. A BIG ADVENTURE.', '弹球远征 · 五个关卡', '移动鼠标 / A D 控制球拍 · 点击或空格发球']) {
    assert.ok(canvas.log.texts.includes(text), text);
  }
  game.keyDown(' ');
  game.update(0.02);
  game.draw();
  assert.ok(canvas.log.texts.includes('鼠标 / A D 移动 · 球拍边缘可打出更大角度'));
  const upgrade = open({ run: checkpoint(0, 'upgrade') });
  upgrade.game.draw();
  for (const text of ['STAGE 01 COMPLETE', '给下一关，留一点优势。', 'LONG PLAYER', '加宽球拍', 'NEXT  02 / SIDE A / SIDE B']) {
    assert.ok(upgrade.canvas.log.texts.includes(text), text);
  }
});

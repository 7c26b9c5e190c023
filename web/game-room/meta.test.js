import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gameProgressLine, buildGameMeta, GAME_KEYS, groupDigits } from './meta.js';

test('home progress line of every game, by saved record', () => {
  const cases = [
    ['blocks', { run: { lines: 12, mode: 'endless' } }, '继续 12 行 · 无尽'],
    ['blocks', { run: { mode: 'daily' } }, '继续 0 行 · 每日同图'],
    ['blocks', { run: { lines: 3, mode: 'sprint' } }, '继续 3 行 · 40 行挑战'],
    ['blocks', { best: 900 }, '最佳 900 分 · 三种模式'],
    ['blocks', {}, '最佳 0 分 · 三种模式'],
    ['sky', { run: { wave: 5 } }, '继续第 5/8 航段'],
    ['sky', { run: {} }, '继续第 1/8 航段'],
    ['sky', { best: 42 }, '最佳 42 分 · 八段航程'],
    ['expedition', { court: { completed: [0, 1, 1, 4, 9, 'x'] } }, '回声庭院 · 已完成 3/8 · 随时续玩'],
    ['expedition', { court: 'broken' }, '回声庭院 · 已完成 0/8 · 随时续玩'],
    ['arcade', { run: { level: 2, lives: 3 } }, '继续第 3 关 · 3 条生命'],
    ['arcade', { run: { level: 1.5 }, best: 12345 }, '最高 12,345 分'],
    ['arcade', { best: 0 }, '五关远征 · 局间强化'],
    ['fishing', { catches: 7, collection: { minnow: { count: 5 }, carp: { count: 2 }, gold: { count: 0 } } }, '已钓 7 条 · 图鉴 2/9'],
    ['fishing', { catches: 0 }, '9 种鱼 · 3 处钓点'],
    ['merge', { board: [0, 2, 0, 0, 0, 0, 512, 0, 0, 0, 0, 0, 0, 0, 4, 0], score: 3000 }, '继续 512 · 3000 分'],
    ['merge', { board: new Array(16).fill(0), score: 5 }, '滑动合并 · 自动续局'],
    ['merge', { board: 'x' }, '滑动合并 · 自动续局'],
    ['mines', { run: {}, difficulty: 'hard' }, '继续大花园 · 棋盘已保存'],
    ['mines', { run: {}, difficulty: 'easy' }, '继续小花园 · 棋盘已保存'],
    ['mines', { run: null, bestTimes: { easy: 12.34 } }, '初级最佳 12.3 秒'],
    ['mines', { bestTimes: { hard: 50 } }, '双难度 · 安全开局'],
    ['greenhouse', { gardenMode: 'garden', garden: { day: 4, collection: { a: 1, b: 3, c: 0 } } }, '长期庭院 · 第 4 日 · 变种 2/6'],
    ['greenhouse', { garden: { collection: {} } }, '长期庭院 · 第 1 日 · 变种 0/6'],
    ['greenhouse', { gardenMode: 'season', garden: {}, run: { season: 9, completed: ['o2', 'o3'] } }, '第 6/6 季 · 2 单完成'],
    ['greenhouse', { run: {} }, '第 1/6 季 · 0 单完成'],
    ['greenhouse', { gardenMode: 'season', profile: { wins: 2, best: { calm: 31, storm: 'x', dry: 44 } } }, '达成 2 局 · 最佳 44 分'],
    ['greenhouse', { gardenMode: 'season', profile: { wins: 0 } }, '长期庭院 · 六季策略双模式'],
  ];
  for (const [key, record, expected] of cases) assert.equal(gameProgressLine(key, record), expected, `${key} ${JSON.stringify(record)}`);
  for (const key of GAME_KEYS) assert.equal(typeof gameProgressLine(key, null), 'string');
  assert.equal(gameProgressLine('nothing', {}), '');
  assert.equal(groupDigits(1234567), '1,234,567');
});

test('the table finds each game by module and factory name, and misses what is absent', () => {
  const asked = [];
  const meta = buildGameMeta((module, name) => {
    asked.push(`${module}#${name}`);
    return name === 'createMerge' ? () => ({}) : null;
  });
  assert.deepEqual(Object.keys(meta), ['blocks', 'sky', 'expedition', 'arcade', 'fishing', 'merge', 'mines', 'greenhouse']);
  assert.deepEqual(asked, [
    'games/studio-arcade#createBlocksGame', 'games/studio-arcade#createSkyGame', 'games/courtyard#createCourtyard',
    'games/arcade#createArcade', 'games/fishing#createFishing', 'games/puzzles#createMerge', 'games/puzzles#createMines',
    'games/greenhouse#createGreenhouse',
  ]);
  assert.equal(typeof meta.merge.create, 'function');
  assert.equal(meta.mines.create, null);
  assert.equal(meta.fishing.help, '按住蓄力 / 收线 · 松开抛竿 / 降张力 · 空格也可操作 · Esc 暂停');
  assert.ok(Object.isFrozen(meta) && Object.isFrozen(meta.merge));
});

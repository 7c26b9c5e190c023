// The Zire Viraz view's rules that need no canvas: progress, framing, picking, the control bar
// and the heads-up texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newCourtRun, courtTiles, courtProject } from '../courtyard-engine.js';
import { restoreProgress, recordSolve, rememberCourt, progressPatch } from './progress.js';
import {
  chipRect, hintRect, courtFrame, frameOffset, screenPoint, pickTile, arrowTarget, controlItems, objectiveLine,
  contextHint, footerStatus, courtHud, hoverLabel,
} from './layout.js';

const run = (room, fields = {}) => Object.assign(newCourtRun(room), fields);

test('progress restores from any saved record and only grows', () => {
  const fresh = { run: newCourtRun(0), unlocked: 0, completed: [], campaignRun: null, randomClears: 0, recent: [] };
  for (const saved of [undefined, null, 4, [], {}, { unlocked: 'x', completed: 'x', recent: 'x', randomClears: -3 }]) {
    assert.deepEqual(restoreProgress(saved), fresh, JSON.stringify(saved));
  }
  const cases = [
    [{ unlocked: 4.8 }, 4],
    [{ unlocked: 12 }, 7],
    [{ unlocked: -1 }, 0],
    [{ completed: [2] }, 3],
    [{ completed: [0, 4], unlocked: 1 }, 5],
    [{ completed: [7] }, 7],
    [{ run: { room: 6, version: 3 }, unlocked: 1 }, 6],
  ];
  for (const [saved, unlocked] of cases) assert.equal(restoreProgress(saved).unlocked, unlocked, JSON.stringify(saved));
  const restored = restoreProgress({
    completed: [3, 1, 1, 9, -1, 2.5, '4'], randomClears: 6, recent: ['a', 2, 'b', 'c', 'd', 'e'],
    campaignRun: { room: 2, version: 3, player: 'west' },
  });
  assert.deepEqual(restored.completed, [1, 3]);
  assert.deepEqual([restored.randomClears, restored.recent], [6, ['b', 'c', 'd', 'e']]);
  assert.deepEqual(restored.campaignRun, { room: 2, version: 3, player: 'west' });

  const progress = restoreProgress({ completed: [1], unlocked: 2 });
  progress.run = run(6, { solved: true });
  recordSolve(progress);
  recordSolve(progress);
  assert.deepEqual([progress.completed, progress.unlocked], [[1, 6], 7]);
  progress.run = run(0, { solved: true });
  recordSolve(progress);
  assert.deepEqual([progress.completed, progress.unlocked], [[0, 1, 6], 7], 'solving an early chapter never lowers unlocked');
  progress.run = newCourtRun(0, 9);
  recordSolve(progress);
  assert.deepEqual([progress.completed, progress.randomClears], [[0, 1, 6], 1]);
  for (const print of ['p1', 'p2', 'p3', 'p4', 'p5']) rememberCourt(progress, print);
  assert.deepEqual(progress.recent, ['p2', 'p3', 'p4', 'p5']);

  const patch = progressPatch(progress);
  assert.deepEqual(Object.keys(patch.court), ['run', 'unlocked', 'completed', 'campaignRun', 'randomClears', 'recent']);
  patch.court.run.marks.push('x');
  assert.deepEqual(progress.run.marks, [], 'the patch is a copy');
});

test('framing fits the largest envelope of both sample states and centres the courtyard', () => {
  for (let room = 0; room < 8; room += 1) {
    const frame = courtFrame(newCourtRun(room));
    assert.ok(frame.scale > 0.3 && frame.scale <= 1.15, `chapter ${room + 1}: ${frame.scale}`);
    for (let view = 0; view < 4; view += 1) {
      const offset = frameOffset(frame, view);
      const xs = frame.points.map((tile) => screenPoint(tile, view, frame.scale, offset).x);
      const ys = frame.points.map((tile) => screenPoint(tile, view, frame.scale, offset).y);
      assert.ok(Math.abs((Math.min(...xs) + Math.max(...xs)) / 2 - 480) < 1e-6);
      assert.ok(Math.abs((Math.min(...ys) + Math.max(...ys)) / 2 - 266) < 1e-6);
      assert.ok(Math.max(...xs) - Math.min(...xs) <= 790 - 100 * frame.scale + 1e-6);
      assert.ok(Math.max(...ys) - Math.min(...ys) <= 300 - 75 * frame.scale + 1e-6);
    }
  }
  // A small courtyard is not blown up beyond 1.15.
  assert.equal(courtFrame(newCourtRun(5)).scale, 1.15);
});

test('picking takes the nearest tile within the diamond; clicks prefer the far deck of a shared point', () => {
  const points = [{ id: 'low', x: 100, y: 100 }, { id: 'high', x: 100, y: 100 }, { id: 'side', x: 160, y: 100 }];
  assert.equal(pickTile(points, 102, 101, 1), 'low');
  assert.equal(pickTile(points, 102, 101, 1, (id) => id === 'high'), 'high');
  assert.equal(pickTile(points, 102, 101, 1, () => false), 'low');
  assert.equal(pickTile(points, 150, 100, 1), 'side');
  assert.equal(pickTile(points, 100, 100 + 19.5 * 1.2, 1), null);
  assert.equal(pickTile(points, 100, 100 + 19.5 * 1.1, 1), 'low');
  assert.equal(pickTile(points, 100, 100 + 19.5 * 2 * 1.1, 2), 'low', 'the diamond grows with the scale');
});

test('arrow keys walk to the nearest reachable tile in their screen direction', () => {
  const points = [
    { id: 'me', x: 0, y: 0 }, { id: 'right', x: 40, y: 10 }, { id: 'far-right', x: 90, y: 0 },
    { id: 'steep', x: 10, y: 30 }, { id: 'up', x: 2, y: -50 }, { id: 'close', x: 2, y: 0 },
  ];
  const all = () => true;
  assert.equal(arrowTarget(points, 'me', 'ArrowRight', all), 'right');
  assert.equal(arrowTarget(points, 'me', 'ArrowRight', (id) => id !== 'right'), 'far-right');
  assert.equal(arrowTarget(points, 'me', 'ArrowDown', all), 'steep');
  assert.equal(arrowTarget(points, 'me', 'ArrowUp', all), 'up');
  assert.equal(arrowTarget(points, 'me', 'ArrowLeft', all), null, 'nothing more than 3 units to the left');
  assert.equal(arrowTarget(points, 'me', 'Tab', all), null);
});

test('the control bar offers what applies, in order, each item centred in an equal slot', () => {
  const labels = (state) => controlItems(state).map((item) => `${item.key} ${item.label}`);
  assert.deepEqual(labels(run(0)), ['Q E 转动视角', 'U 撤销', 'H 提示', 'R 随机']);
  assert.deepEqual(labels(run(7)), ['Q E 转动视角', 'A D 转动回廊', '空格 留下回声', 'U 撤销', 'H 提示', 'L 升降台', 'R 随机']);
  assert.deepEqual(labels(run(2, { echo: 1 }))[2], '空格 收回回声');
  assert.deepEqual(labels(newCourtRun(0, 1)), ['Q E 转动视角', 'A D 转动回廊', 'U 撤销', 'H 提示', 'L 升降台', 'R 换一座', 'C 回教学']);
  const items = controlItems(run(0));
  assert.deepEqual(items.map((item) => [item.x, item.y, item.w, item.h]), [
    [32 + (224 - 142) / 2, 462, 142, 40], [256 + (224 - 98) / 2, 462, 98, 40],
    [480 + (224 - 98) / 2, 462, 98, 40], [704 + (224 - 108) / 2, 462, 108, 40],
  ]);
  // Eight items leave slots of 112: wide presets shrink to 96.
  const crowded = controlItems(run(7, { seed: 3, generatorVersion: 1 }));
  assert.ok(crowded.every((item) => item.w <= 896 / crowded.length - 16));
});

test('heads-up texts: objective with bells and echo, context hints, footer and status lines', () => {
  assert.equal(objectiveLine(run(1)), '唤醒东钟，再走向北侧门廊。');
  assert.equal(objectiveLine(run(4, { marks: ['bell-s'] })),
    '唤醒南北两座钟，让它们同时连通东侧门廊；最后从门廊末端进入高处。   ·   钟声 1/2   ·   回声未留下');
  assert.equal(objectiveLine(run(2, { echo: 0 })), '让双环台与南钟同时连通东侧门廊，再利用视角进入高处。   ·   钟声 0/1   ·   回声已留下');
  assert.equal(objectiveLine(run(3, { marks: ['bell'] })), '唤醒高处的钟，让西门开启，再进入高处门廊。   ·   钟声 1/1');

  const tile = (state, id) => courtTiles(state).find((item) => item.id === id);
  const chorus = run(4);
  assert.equal(contextHint(chorus, tile(chorus, 'a-hub'), false), '站在圆台上 · A / D 转动你脚下的回廊');
  assert.equal(contextHint(chorus, tile(chorus, 'a-arm--2'), false), '桥翼会跟着回廊转动 · 回到圆台才能操作');
  assert.equal(contextHint(chorus, tile(chorus, 'memory'), false), '空格 留下或收回这座回廊的回声');
  assert.equal(contextHint(chorus, tile(chorus, 'bell-n'), true), '门需要两座钟都醒来，再回到这里');
  assert.equal(contextHint(run(3), tile(run(3), 'north-walk'), true), '门需要钟声。先去唤醒钟');
  assert.equal(contextHint(chorus, tile(chorus, 'start'), false), '');

  assert.equal(footerStatus(run(2, { steps: 14 })), '03 / 08     14 步');
  assert.equal(footerStatus(Object.assign(newCourtRun(0, 255), { steps: 3 })), '随机庭院 · C 返回教学 · 3 步');
  const progress = restoreProgress({ completed: [0, 1], randomClears: 2 });
  progress.run.steps = 5;
  assert.equal(courtHud(progress), '借来的高度 · 5 步 · 已完成 2/8 庭院');
  progress.run = newCourtRun(0, 0xbeef);
  assert.equal(courtHud(progress), '随机种子 BEEF · 0 步 · 已完成 2 座');

  const labelOf = (state, id, onStair = false) => hoverLabel(tile(state, id), onStair, state.marks.includes(id), false);
  assert.deepEqual(
    [labelOf(chorus, 'a-hub'), labelOf(chorus, 'a-arm-1'), labelOf(chorus, 'bell-n'), labelOf(run(4, { marks: ['bell-n'] }), 'bell-n'),
      labelOf(chorus, 'memory'), labelOf(chorus, 'door'), labelOf(chorus, 'exit'), labelOf(chorus, 'receiver'),
      labelOf(chorus, 'north-walk', true), labelOf(chorus, 'walk-a')],
    ['圆台 · A / D 转动回廊', '回廊桥翼', '钟台', '钟 · 已唤醒', '双环台 · 保存回声', '门 · 需要钟声', '高处门廊', '东侧门廊', '石阶 · 可上下', ''],
  );
  assert.equal(hoverLabel({ kind: 'echo', id: 'a-echo-1' }, false, false, false), '建筑的回声');
});

test('chips and panels sit where the surface expects them', () => {
  assert.deepEqual([chipRect(0), chipRect(5)], [{ x: 690, y: 18, w: 54, h: 24 }, { x: 750, y: 46, w: 54, h: 24 }]);
  assert.deepEqual(hintRect(3), { x: 186, y: 326, w: 588, h: 104 });
  assert.deepEqual(courtProject({ x: 0, y: 0, z: 0 }, 0), { x: 0, y: 0 });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  COURT_ROOMS, MESSAGES, buildCourt, courtRoom, courtProject, shapesDiffer, courtRingTiles, courtTilesAt,
  courtTiles, courtDoorOpen, courtCircuit, courtPowered, goalOpen, courtEdges, courtGraph, courtSeamCandidates,
  courtPath, newCourtRun, restoreCourtRun, courtAction, lcgStep,
} from './courtyard-engine.js';

// The chapters as the level designer wrote them down: "id (x,y,z)" lists.
const FIXED_TILES = [
  'start (-4,1,0), a (-3,1,0), b (-2,1,0), seam-low (-1,1,0), seam-high (1,3,2), c (2,3,2), d (3,3,2), exit (4,3,2)',
  'start (-4,0,1), west (-3,0,1), east (3,0,1), bell (4,0,1), north (0,-3,1), exit (0,-4,1)',
  'start (-4,0,1), west (-3,0,1), north (0,-3,1), memory (0,-4,1), south (0,3,1), bell (0,4,1), east (3,0,1), receiver (4,0,1), seam-high (6,2,3), upper-a (6,3,3), upper-b (6,4,3), exit (5,4,3)',
  'start (-5,0,1), walk-a (-4,0,1), walk-b (-3,0,1), north-flat (0,-3,1), north-walk (0,-4,1), door (-2,-6,2), bell (4,-3,4), exit (0,-4,4)',
  'start (-5,0,1), walk-a (-4,0,1), walk-b (-3,0,1), bell-n (0,-3,1), door (0,-4,1), north-walk (0,-5,1), memory (0,-9,2), bell-s (0,3,1), east (3,0,1), receiver (4,0,1), seam-high (6,2,3), upper-a (6,3,3), upper-b (6,4,3), exit (5,4,3)',
  'start (-2,0,0), walk-a (-1,0,0), upper-a (1,0,2), upper-b (2,0,2), exit (3,0,2)',
  'start (-4,0,1), west (-3,0,1), north (0,-3,1), upper-a (0,-5,3), bell (1,-5,3), south (0,3,1), exit (0,4,1)',
  'start (-5,0,1), walk-a (-4,0,1), walk-b (-3,0,1), bell-n (0,-3,1), door (0,-4,1), north-walk (0,-5,1), memory (0,-9,2), bell-s (0,3,1), east (3,0,1), receiver (4,0,1), seam-high (6,2,3), upper-a (6,3,3), upper-b (6,4,3), exit (5,4,3), bell-high (4,-6,4)',
];

function parseTiles(text) {
  return text.split(/,\s(?=[a-z])/).map((item) => {
    const match = /^([a-z-]+) \((-?\d+),(-?\d+),(-?\d+)\)$/.exec(item.trim());
    assert.ok(match, item);
    return [match[1], Number(match[2]), Number(match[3]), Number(match[4])];
  });
}

const A = { id: 'a', at: [0, 0, 1], arms: 2, angle: 0 };
const CHORUS = {
  rings: [A, { id: 'b', at: [0, -6, 2], arms: 2, angle: 0 }],
  circuit: { receiver: 'receiver', sources: ['bell-n', 'bell-s'] },
  door: { id: 'door', needs: ['bell-n', 'bell-s'] },
  echo: { from: 'memory', ring: 0 },
  stairs: [['north-walk', 'b-hub']],
  seams: [['receiver', 'seam-high']],
};
const RULES = [
  ['borrowed', 'I', '借来的高度', 'I · A BORROWED HEIGHT', 1, { rings: [], stairs: [], seams: [['seam-low', 'seam-high']] }],
  ['turning', 'II', '转动的回廊', 'II · THE TURNING GALLERY', 0, { rings: [A], goalNeeds: ['bell'], stairs: [], seams: [] }],
  ['echo', 'III', '留下的回声', 'III · WHAT THE STONE REMEMBERS', 1, {
    rings: [A], circuit: { receiver: 'receiver', sources: ['memory', 'bell'] }, echo: { from: 'memory', ring: 0 },
    stairs: [], seams: [['receiver', 'seam-high']],
  }],
  ['twin', 'IV', '双生的回廊', 'IV · THE TWIN GALLERY', 2, {
    rings: [A, { id: 'b', at: [0, -5, 2], arms: 2, angle: 1 }], door: { id: 'door', needs: ['bell'] },
    stairs: [['north-walk', 'b-hub']], seams: [['door', 'exit'], ['bell', 'b-arm-2'], ['bell', 'b-arm--2']],
  }],
  ['chorus', 'V', '两座钟的合唱', 'V · THE CHORUS OF TWO BELLS', 1, CHORUS],
  ['lift', 'VI', '升起的石阶', 'VI · A MOVING LANDING', 0, { rings: [], lift: { at: [0, 0], heights: [0, 2] }, stairs: [], seams: [] }],
  ['return', 'VII', '借道与回返', 'VII · THE WAY BACK', 1, {
    rings: [A], goalNeeds: ['bell'], lift: { at: [0, -4], heights: [1, 3] }, stairs: [], seams: [],
  }],
  ['ensemble', 'VIII', '回声合奏', 'VIII · AN ARCHITECTURE OF SOUND', 1, {
    ...CHORUS, goalNeeds: ['bell-high'], lift: { at: [3, -6], heights: [2, 4] },
  }],
];

const TEXTS = [
  ['转动视角。远近不同的两段路，也能在眼前相接。', '走到高处的门廊。', '先走到道路尽头。两条路的末端都有金色圆环，但还没有接上。', '按 Q / E 转动视角，让低处的圆环与高处的圆环在画面上完全重合。', '按 Q 转到能让两个圆环重合的视角，再点击高处的终点。'],
  ['先唤醒东侧的钟，再寻找通往高塔的路。站上圆形回廊，才能转动它。', '唤醒东钟，再走向北侧门廊。', '门上的一个圆点，对应东侧钟台。先去敲钟，门才会打开。', '桥翼会跟着回廊转动。站到中央圆台上按 A / D，才能转动整座回廊。', '回廊朝东西时走到东钟；回到圆台转向南北，再沿桥走到北侧门廊。'],
  ['让双环台与南钟同时连到东侧门廊。实体回廊只有一个方向，回声能留住另一个。', '让双环台与南钟同时连通东侧门廊，再利用视角进入高处。', '回廊只有一种形状时，无法同时连到双环台、南钟和东侧门廊。', '站上圆台转向南北，沿桥走到北侧双环台，按空格留下回廊的回声。', '回到圆台转回东西方向。回声仍连着南北两座台，实体回廊连着东侧门廊。最后把视角转向能让末端重合的一侧。'],
  ['两座回廊共用一片庭院。先让第一座转向北，再站上第二座，把它的桥翼转向东西。', '唤醒高处的钟，让西门开启，再进入高处门廊。', '第一座回廊挡在入口与北侧高台之间。走到它的圆台上，把桥转向北。', '第二座回廊的圆台在高处。站上去按 A / D，让桥翼指向东西。', '先站到东侧桥翼末端，把视角转到能让钟台重合的方向；敲钟后再沿西门的高处接缝离开。'],
  ['两座钟必须同时连通东侧门廊。先唤醒南北两座钟；北路的高台上，另一座回廊在等你。', '唤醒南北两座钟，让它们同时连通东侧门廊；最后从门廊末端进入高处。', '两座钟必须同时接在东侧门廊上，但一座回廊不可能同时朝南北和东西。', '先唤醒南北两座钟：北钟在第一座回廊的北臂尽头，南钟在南臂尽头。两座钟都响后，封住北路的门才会打开。', '继续往北到高台，站上第二座回廊的圆台，把桥转向南北，走到双环台留下第一座回廊朝南北的回声。回到第一座回廊的圆台转向东西；回声仍连着两座钟。最后转视角，从门廊末端进入高处。'],
  ['走上带菱形标记的升降台，按 L 改变高度。', '乘升降台抵达上层。', '路面中央的菱形是升降台。', '先站上菱形，再按 L。角色会与台面一起升起。', '升到上层后，沿右侧石阶走进门廊。'],
  ['先借回廊与升降台到达高钟，再沿原路返回。', '唤醒高钟，然后回到低处门廊。', '低处的终点需要高钟，先转动第一座回廊接通升降台。', '在升降台上按 L，走到高钟；敲钟后还需要乘台下降。', '回到中央圆台，沿南臂到达终点。不要把回廊当作一次性的路。'],
  ['升降、双回廊与回声共同组成最后一条路。', '唤醒高钟，保留南北连接，接通东侧门廊。', '先唤醒低处两座钟，打开北门。第二座回廊的东侧通往升降台。', '乘台到高钟，再返回第二座圆台转向双环台，留下第一座回廊的回声。', '回到第一座圆台转向东西。南北连接由回声维持，再找到东侧门廊与高处相接的视角。'],
];

const ids = (tiles) => tiles.map((tile) => tile.id);
const run = (room, fields = {}) => Object.assign(newCourtRun(room), fields);

function play(state, actions) {
  for (const action of actions) {
    const result = courtAction(state, action);
    assert.equal(result.changed, true, `${JSON.stringify(action)}: ${result.message}`);
  }
  return state;
}

test('the eight chapters hold exactly the authored tiles, rules and texts', () => {
  assert.equal(COURT_ROOMS.length, 8);
  COURT_ROOMS.forEach((room, index) => {
    const [id, number, title, subtitle, view, rules] = RULES[index];
    const [intro, objective, ...hints] = TEXTS[index];
    assert.deepEqual(
      { id: room.id, number: room.number, title: room.title, subtitle: room.subtitle, view: room.view, goal: room.goal },
      { id, number, title, subtitle, view, goal: 'exit' },
    );
    assert.deepEqual(room.tiles, parseTiles(FIXED_TILES[index]), `${id} tiles`);
    for (const key of ['rings', 'goalNeeds', 'circuit', 'door', 'echo', 'lift', 'stairs', 'seams']) {
      assert.deepEqual(room[key], rules[key], `${id} ${key}`);
    }
    assert.deepEqual([room.intro, room.objective, room.hints], [intro, objective, hints], `${id} texts`);
    assert.ok(Object.isFrozen(room) && Object.isFrozen(room.tiles[0]), `${id} is frozen`);
  });
});

test('projection lays a tile d storeys up over the lower one exactly at the planar offset of its view', () => {
  const offsets = [[1, 1], [1, -1], [-1, -1], [-1, 1]];
  for (let view = 0; view < 4; view += 1) {
    for (const d of [1, 2]) {
      const low = { x: 2, y: -3, z: 0 };
      for (let other = 0; other < 4; other += 1) {
        const [ox, oy] = offsets[other];
        const high = { x: 2 + ox * d, y: -3 + oy * d, z: d };
        const a = courtProject(low, view);
        const b = courtProject(high, view);
        const same = Math.abs(a.x - b.x) < 0.01 && Math.abs(a.y - b.y) < 0.01;
        assert.equal(same, other === view, `view ${view}, offset ${ox},${oy} × ${d}`);
      }
    }
  }
  assert.deepEqual(courtProject({ x: 1, y: 0, z: 0 }, 0), { x: 39, y: 19.5 });
  assert.deepEqual(courtProject({ x: 1, y: 0, z: 1 }, 1), { x: -39, y: -19.5 });
  assert.deepEqual(courtProject({ x: 0, y: 0, z: 2 }, 3), { x: 0, y: -78 });
  // A half view lies between its neighbours.
  const half = courtProject({ x: 1, y: 0, z: 0 }, 0.5);
  assert.ok(Math.abs(half.x) < 1e-9 && Math.abs(half.y - 19.5 * Math.SQRT2) < 1e-9);
});

test('shapesDiffer: half turns look alike, quarter turns do not', () => {
  const cases = [[0, 0, false], [0, 2, false], [1, 3, false], [0, 1, true], [3, 0, true], [0, 0.5, false],
    [0, 0.51, true], [0, 1.5, false], [2.2, 0, false], [0, -1, true], [1, -3, false]];
  for (const [a, b, differ] of cases) assert.equal(shapesDiffer(a, b), differ, `${a} vs ${b}`);
});

test('gallery tiles: arms around the hub along the angle, echoes without a hub', () => {
  const ring = { id: 'b', at: [0, -5, 2], arms: 2, angle: 1 };
  const at = (angle, layer) => courtRingTiles(ring, 1, angle, layer).map((t) => [t.id, t.x, t.y, t.z, t.kind, t.layer, t.n]);
  assert.deepEqual(at(0), [
    ['b-arm--2', -2, -5, 2, 'bridge', 'solid', -2], ['b-arm--1', -1, -5, 2, 'bridge', 'solid', -1],
    ['b-hub', 0, -5, 2, 'hub', 'solid', 0], ['b-arm-1', 1, -5, 2, 'bridge', 'solid', 1],
    ['b-arm-2', 2, -5, 2, 'bridge', 'solid', 2],
  ]);
  assert.deepEqual(at(3).map(([id, x, y]) => [id, x, y]), [
    ['b-arm--2', 0, -3], ['b-arm--1', 0, -4], ['b-hub', 0, -5], ['b-arm-1', 0, -6], ['b-arm-2', 0, -7],
  ]);
  assert.deepEqual(at(-2).map(([, x, y]) => [x, y]), at(2).map(([, x, y]) => [x, y]));
  assert.deepEqual(at(5).map(([, x, y]) => [x, y]), at(1).map(([, x, y]) => [x, y]));
  assert.deepEqual(at(2, 'echo'), [
    ['b-echo--2', 2, -5, 2, 'echo', 'echo', -2], ['b-echo--1', 1, -5, 2, 'echo', 'echo', -1],
    ['b-echo-1', -1, -5, 2, 'echo', 'echo', 1], ['b-echo-2', -2, -5, 2, 'echo', 'echo', 2],
  ]);
  const turning = courtRingTiles(ring, 1, 0.5)[4];
  assert.ok(Math.abs(turning.x - Math.SQRT2) < 1e-9 && Math.abs(turning.y - (-5 + Math.SQRT2)) < 1e-9);
  assert.equal(courtRingTiles(ring, 1, 0.5)[4].ring, 1);
});

test('tile set: fixed tiles, the lift, then each gallery with the echo right after its own', () => {
  const ensemble = run(7, { rings: [0, 0], echo: 1, lift: 1 });
  assert.deepEqual(ids(courtTiles(ensemble)), [
    'start', 'walk-a', 'walk-b', 'bell-n', 'door', 'north-walk', 'memory', 'bell-s', 'east', 'receiver',
    'seam-high', 'upper-a', 'upper-b', 'exit', 'bell-high', 'lift-hub',
    'a-arm--2', 'a-arm--1', 'a-hub', 'a-arm-1', 'a-arm-2', 'a-echo--2', 'a-echo--1', 'a-echo-1', 'a-echo-2',
    'b-arm--2', 'b-arm--1', 'b-hub', 'b-arm-1', 'b-arm-2',
  ]);
  const lift = courtTiles(ensemble).find((tile) => tile.id === 'lift-hub');
  assert.deepEqual([lift.x, lift.y, lift.z, lift.kind], [3, -6, 4, 'lift']);
  const kinds = Object.fromEntries(courtTiles(ensemble).map((tile) => [tile.id, tile.kind]));
  assert.deepEqual(
    ['start', 'walk-a', 'bell-n', 'door', 'memory', 'exit', 'bell-high', 'a-hub', 'a-arm-1', 'a-echo-1'].map((id) => kinds[id]),
    ['start', 'stone', 'bell', 'door', 'memory', 'exit', 'bell', 'hub', 'bridge', 'echo'],
  );
  // An echo kept at the gallery's silhouette, or half a turn from it, adds nothing.
  for (const echo of [0, 2]) {
    assert.ok(!ids(courtTiles(run(2, { echo }))).some((id) => id.includes('echo')), `echo ${echo}`);
  }
  // While turning, the echo shows only once the solid gallery has left its silhouette.
  assert.ok(ids(courtTilesAt(run(2, { echo: 1 }), [0.4])).includes('a-echo-1'));
  assert.ok(!ids(courtTilesAt(run(2, { echo: 1 }), [0.6])).includes('a-echo-1'));
});

test('chapter I: no way up at view 1; one turn back and the seam joins low and high', () => {
  const state = newCourtRun(0);
  play(state, ['a', 'b', 'seam-low'].map((to) => ({ type: 'move', to })));
  assert.equal(courtPath(state, 'exit'), null);
  assert.deepEqual(courtAction(state, { type: 'move', to: 'seam-high' }), { changed: false, message: MESSAGES.notJoined });
  assert.deepEqual(courtAction(state, { type: 'view', delta: -1 }), { changed: true, message: '' });
  assert.equal(state.view, 0);
  assert.deepEqual(courtEdges(state).filter((edge) => edge.type === 'seam'),
    [{ a: 'seam-low', b: 'seam-high', type: 'seam', z1: 0, z2: 2 }]);
  assert.deepEqual(courtPath(state, 'exit'), ['seam-high', 'c', 'd', 'exit']);
  assert.deepEqual(courtSeamCandidates(state), new Set(['seam-low', 'seam-high']));
  // Without perspective the seam is gone whatever the view.
  assert.ok(!courtEdges(state, { perspective: false }).some((edge) => edge.type === 'seam'));
});

test('every view turn is accepted and counts as a step, forwards and backwards', () => {
  const state = newCourtRun(5);
  const views = [];
  for (const delta of [1, 1, 1, 1, -1, -1, 0, undefined, -0.5]) {
    assert.equal(courtAction(state, { type: 'view', delta }).changed, true);
    views.push(state.view);
  }
  assert.deepEqual(views, [1, 2, 3, 0, 3, 2, 3, 0, 3]);
  assert.equal(state.steps, 9);
});

test('actions are checked in order and refused with their message, leaving the run untouched', () => {
  const onHub = (room, fields) => run(room, { player: 'a-hub', ...fields });
  const cases = [
    ['unknown type', run(1), { type: 'jump' }, MESSAGES.unknown],
    ['no action', run(1), null, MESSAGES.unknown],
    ['solved run', run(0, { solved: true }), { type: 'view', delta: 1 }, MESSAGES.solved],
    ['unknown type on a solved run', run(0, { solved: true }), { type: 'fly' }, MESSAGES.unknown],
    ['ring without galleries', run(0), { type: 'ring', delta: 1 }, MESSAGES.noGallery],
    ['ring off the hub', run(1), { type: 'ring', delta: 1 }, MESSAGES.offHub],
    ['ring on an arm', run(1, { player: 'a-arm-1' }), { type: 'ring', delta: 1 }, MESSAGES.offHub],
    ['lift without a lift', run(1), { type: 'lift' }, MESSAGES.offLift],
    ['lift off the lift', run(5), { type: 'lift' }, MESSAGES.offLift],
    ['echo without a terrace', run(1), { type: 'echo' }, MESSAGES.noEcho],
    ['echo off the terrace', onHub(2), { type: 'echo' }, MESSAGES.offTerrace],
    ['move to a joined tile', run(1), { type: 'move', to: 'west' }, ''],
    ['move to a far tile', run(1), { type: 'move', to: 'exit' }, MESSAGES.notJoined],
    ['move to nothing', run(1), { type: 'move', to: 'nowhere' }, MESSAGES.notJoined],
    ['seam from the open door at the wrong view', run(3, { player: 'door', marks: ['bell'], view: 1 }), { type: 'move', to: 'exit' }, MESSAGES.notJoined],
    ['closed goal without a door', run(1, { player: 'north', rings: [1] }), { type: 'move', to: 'exit' }, MESSAGES.circuitOpen],
    ['closed goal in a room with a door', run(7, { player: 'upper-b', marks: ['bell-n', 'bell-s'] }), { type: 'move', to: 'exit' }, MESSAGES.doorClosed],
  ];
  for (const [name, state, action, message] of cases) {
    const before = JSON.stringify(state);
    const result = courtAction(state, action);
    if (message === '') {
      assert.equal(result.changed, true, name);
      continue;
    }
    assert.deepEqual(result, { changed: false, message }, name);
    assert.equal(JSON.stringify(state), before, `${name} leaves the run as it was`);
  }
});

test('gallery and lift turns move what the figure stands on, and the figure with them', () => {
  const gallery = run(1, { player: 'a-hub' });
  play(gallery, [{ type: 'ring', delta: -1 }]);
  assert.deepEqual([gallery.rings, gallery.player], [[3], 'a-hub']);
  play(gallery, [{ type: 'ring', delta: 1 }, { type: 'ring', delta: 1 }]);
  assert.deepEqual(gallery.rings, [1]);
  const lift = run(5, { player: 'lift-hub' });
  play(lift, [{ type: 'lift' }]);
  assert.deepEqual([lift.lift, lift.player, lift.steps], [1, 'lift-hub', 1]);
  assert.deepEqual(courtGraph(lift).get('lift-hub'), ['upper-a']);
  play(lift, [{ type: 'lift' }]);
  assert.deepEqual(courtGraph(lift).get('lift-hub'), ['walk-a']);
});

test('chapter II plays through: the bell opens the goal, the solve carries its message', () => {
  const state = newCourtRun(1);
  play(state, ['west', 'a-arm--2', 'a-arm--1', 'a-hub', 'a-arm-1', 'a-arm-2', 'east', 'bell'].map((to) => ({ type: 'move', to })));
  assert.deepEqual(state.marks, ['bell']);
  assert.equal(goalOpen(state), true);
  play(state, ['east', 'a-arm-2', 'a-arm-1', 'a-hub'].map((to) => ({ type: 'move', to })));
  play(state, [{ type: 'ring', delta: -1 }]);
  play(state, ['a-arm-1', 'a-arm-2', 'north'].map((to) => ({ type: 'move', to })));
  assert.deepEqual(courtAction(state, { type: 'move', to: 'exit' }), { changed: true, message: MESSAGES.remembered });
  assert.deepEqual([state.solved, state.steps], [true, 17]);
  assert.deepEqual(courtAction(state, { type: 'view', delta: 1 }), { changed: false, message: MESSAGES.solved });
});

test('marks: a bell or terrace is woken once, in order; stepping on it again adds nothing', () => {
  const state = run(2, { player: 'a-hub', rings: [1] });
  play(state, ['a-arm-1', 'a-arm-2', 'south', 'bell', 'south', 'bell'].map((to) => ({ type: 'move', to })));
  assert.deepEqual(state.marks, ['bell']);
  play(state, ['south', 'a-arm-2', 'a-arm-1', 'a-hub', 'a-arm--1', 'a-arm--2', 'north', 'memory'].map((to) => ({ type: 'move', to })));
  assert.deepEqual(state.marks, ['bell', 'memory']);
});

test('the echo: kept at the gallery angle, taken back only while the hub stays reachable without it', () => {
  const state = run(2, { player: 'memory', rings: [1] });
  assert.equal(courtAction(state, { type: 'echo' }).changed, true);
  assert.equal(state.echo, 1);
  // Same silhouette: the solid gallery still leads home, so the echo may go.
  assert.equal(courtAction(state, { type: 'echo' }).changed, true);
  assert.equal(state.echo, null);
  play(state, [{ type: 'echo' }]);
  play(state, ['north', 'a-arm--2', 'a-arm--1', 'a-hub'].map((to) => ({ type: 'move', to })));
  play(state, [{ type: 'ring', delta: 1 }]);
  assert.ok(ids(courtTiles(state)).includes('a-echo--2'));
  play(state, ['a-arm-1', 'a-arm-2', 'west'].map((to) => ({ type: 'move', to })));
  // The solid gallery now points east–west: the echo is the only way back from the terrace.
  const back = run(2, { player: 'memory', rings: [2], echo: 1 });
  assert.deepEqual(courtAction(back, { type: 'echo' }), { changed: false, message: MESSAGES.echoHolds });
  assert.equal(back.echo, 1);
});

test('a closed door has no edges at all, seams included; it opens with its marks', () => {
  const closed = run(3, { view: 0 });
  assert.ok(!courtEdges(closed).some((edge) => edge.a === 'door' || edge.b === 'door'));
  assert.deepEqual(courtGraph(closed).get('door'), []);
  assert.equal(courtDoorOpen(closed), false);
  const open = run(3, { view: 0, marks: ['bell'] });
  assert.equal(courtDoorOpen(open), true);
  assert.deepEqual(courtEdges(open).filter((edge) => edge.type === 'seam' && edge.a === 'door'),
    [{ a: 'door', b: 'exit', type: 'seam', z1: 2, z2: 4 }]);
  // Ignoring doors keeps the seam even while it is shut.
  assert.ok(courtEdges(closed, { doors: false }).some((edge) => edge.a === 'door' && edge.b === 'exit'));
  // Stairs join only listed pairs.
  assert.deepEqual(courtEdges(closed).filter((edge) => edge.type === 'stair'),
    [{ a: 'north-walk', b: 'b-hub', type: 'stair', z1: 1, z2: 2 }]);
});

test('the circuit needs its sources awake and walked to the receiver; seams do not carry it', () => {
  const marks = ['memory', 'bell'];
  const cases = [
    ['sources asleep', run(2, { rings: [0], echo: 1 }), false],
    ['one source', run(2, { rings: [0], echo: 1, marks: ['bell'] }), false],
    ['solid gallery east–west, no echo', run(2, { rings: [0], marks }), false],
    ['gallery north–south, echo east–west', run(2, { rings: [1], echo: 0, marks }), true],
    ['gallery east–west, echo north–south', run(2, { rings: [2], echo: 3, marks }), true],
  ];
  for (const [name, state, holds] of cases) {
    assert.equal(courtCircuit(state), holds, name);
    assert.equal(courtPowered(state), holds, name);
    assert.equal(goalOpen(state), holds, name);
  }
  // Chapter V joins its bells to the receiver only through the door they open.
  const chorus = run(4, { rings: [0, 0], echo: 1, marks: ['bell-n', 'bell-s'] });
  assert.equal(courtCircuit(chorus), true);
  // A seam never powers: joined only through the deep seam at view 0, the receiver stays dark.
  const seamOnly = run(2, { rings: [0], echo: 1, marks, view: 0 });
  assert.ok(courtEdges(seamOnly).some((edge) => edge.type === 'seam'));
  assert.equal(courtCircuit(run(2, { rings: [1], marks, view: 0 })), false);
});

test('paths: shortest by breadth first, empty when already there, null when absent or cut off', () => {
  const state = newCourtRun(1);
  assert.deepEqual(courtPath(state, 'bell'), ['west', 'a-arm--2', 'a-arm--1', 'a-hub', 'a-arm-1', 'a-arm-2', 'east', 'bell']);
  assert.deepEqual(courtPath(state, 'start'), []);
  assert.equal(courtPath(state, 'exit'), null);
  assert.equal(courtPath(state, 'nowhere'), null);
  assert.equal(courtPath(state, 'start', 'nowhere'), null);
  assert.deepEqual(courtPath(state, 'west', 'a-hub'), ['a-arm--1', 'a-arm--2', 'west']);
});

test('graphs are cached per room and state, and a full cache is emptied before the next one', () => {
  const state = run(7);
  const first = courtGraph(state);
  assert.equal(courtGraph({ ...state, player: 'east', marks: ['memory'] }), first);
  assert.notEqual(courtGraph(state, { perspective: false }), first);
  // 4 views × 4 × 4 angles × 5 echoes = 320 keys per lift storey; two storeys overflow 512.
  for (const lift of [0, 1]) {
    for (let view = 0; view < 4; view += 1) {
      for (let a = 0; a < 4; a += 1) {
        for (let b = 0; b < 4; b += 1) {
          for (const echo of [null, 0, 1, 2, 3]) courtGraph({ ...state, view, rings: [a, b], echo, lift });
        }
      }
    }
  }
  const again = courtGraph(state);
  assert.notEqual(again, first);
  assert.deepEqual(again, first);
});

test('new runs start at the room defaults; seeded runs carry the seed and generator version', () => {
  assert.deepEqual(newCourtRun(3), {
    room: 3, version: 3, view: 2, lift: 0, rings: [0, 1], echo: null, player: 'start', marks: [], steps: 0, solved: false, hints: 0,
  });
  assert.deepEqual(newCourtRun(), newCourtRun(0));
  const seeded = newCourtRun(0, -1);
  assert.deepEqual([seeded.seed, seeded.generatorVersion, seeded.view], [4294967295, 1, buildCourt(4294967295).view]);
  assert.equal(courtRoom(seeded), buildCourt(4294967295));
  assert.equal(newCourtRun(0, 1.5).seed, undefined);
});

test('restore: anything unusable gives chapter I; valid fields are taken one by one', () => {
  const fresh = newCourtRun(0);
  const fallbacks = [
    undefined, null, 7, 'run', [], {}, { room: 8, version: 3 }, { room: -1, version: 3 }, { room: 1.5, version: 3 },
    { room: '2', version: 3 }, { room: 2 }, { room: 2, version: 4 }, { room: 2, version: '3' },
    { room: 0, version: 3, seed: -1, generatorVersion: 1 }, { room: 0, version: 3, seed: 2 ** 32, generatorVersion: 1 },
    { room: 0, version: 3, seed: 1.5, generatorVersion: 1 }, { room: 0, version: 3, seed: 5 },
    { room: 0, version: 3, seed: 5, generatorVersion: 2 }, { room: 0, version: 3, seed: '5', generatorVersion: 1 },
  ];
  for (const raw of fallbacks) assert.deepEqual(restoreCourtRun(raw), fresh, JSON.stringify(raw));

  const hostile = new Proxy({}, { get() { throw new Error('no'); } });
  assert.deepEqual(restoreCourtRun(hostile), fresh);

  const restored = restoreCourtRun({
    room: 7, version: 2, view: 3, lift: 1, rings: [2, 3, 1], echo: 2, player: 'b-arm-1',
    marks: ['bell-n', 'memory', 'bell-n'], steps: 41, hints: 2.9, solved: true, extra: 'x',
  });
  assert.deepEqual(restored, {
    room: 7, version: 3, view: 3, lift: 1, rings: [2, 3], echo: 2, player: 'b-arm-1',
    marks: ['bell-n', 'memory'], steps: 41, solved: false, hints: 2,
  });

  const field = (fields, room = 7) => restoreCourtRun({ room, version: 3, ...fields });
  const cases = [
    [{ view: 4 }, 'view', 1], [{ view: 1.5 }, 'view', 1], [{ view: '2' }, 'view', 1], [{ view: 0 }, 'view', 0],
    [{ lift: 2 }, 'lift', 0], [{ lift: true }, 'lift', 0], [{ lift: 1 }, 'lift', 1],
    [{ rings: [4, -1] }, 'rings', [0, 0]], [{ rings: [3] }, 'rings', [3, 0]], [{ rings: 'x' }, 'rings', [0, 0]],
    [{ echo: 4 }, 'echo', null], [{ echo: 0 }, 'echo', 0],
    [{ marks: ['bell-n', 'start'] }, 'marks', []], [{ marks: 'bell-n' }, 'marks', []], [{ marks: [3] }, 'marks', []],
    [{ marks: ['bell-high', 'bell-s'] }, 'marks', ['bell-high', 'bell-s']],
    [{ steps: -1 }, 'steps', 0], [{ steps: 2 ** 53 }, 'steps', 0], [{ steps: 1.5 }, 'steps', 0], [{ steps: 12 }, 'steps', 12],
    [{ hints: 7 }, 'hints', 3], [{ hints: -2 }, 'hints', 0], [{ hints: NaN }, 'hints', 0], [{ hints: '2' }, 'hints', 0], [{ hints: 1.2 }, 'hints', 1],
    [{ player: 'nowhere' }, 'player', 'start'], [{ player: 'a-echo-1' }, 'player', 'start'],
    [{ player: 'a-echo-1', echo: 1 }, 'player', 'a-echo-1'], [{ player: 'lift-hub' }, 'player', 'lift-hub'],
  ];
  for (const [fields, key, value] of cases) assert.deepEqual(field(fields)[key], value, JSON.stringify(fields));
  // Lift and echo are taken only in rooms that have them.
  assert.deepEqual([field({ lift: 1, echo: 1 }, 1).lift, field({ lift: 1, echo: 1 }, 1).echo], [0, null]);
});

test('restore: a figure on a door its marks leave closed goes back to the start', () => {
  assert.equal(restoreCourtRun({ room: 4, version: 3, player: 'door', marks: ['bell-n'] }).player, 'start');
  assert.equal(restoreCourtRun({ room: 4, version: 3, player: 'door', marks: ['bell-s', 'bell-n'] }).player, 'door');
});

test('restore: a stranded terrace gets the first echo angle that leads back; solved is recomputed', () => {
  assert.equal(restoreCourtRun({ room: 2, version: 3, player: 'memory', rings: [0] }).echo, 1);
  assert.equal(restoreCourtRun({ room: 2, version: 3, player: 'memory', rings: [2] }).echo, 1);
  assert.equal(restoreCourtRun({ room: 2, version: 3, player: 'memory', rings: [1] }).echo, null);
  // No angle helps in chapter V while the door to the north is shut: the last one tried stays.
  assert.equal(restoreCourtRun({ room: 4, version: 3, player: 'memory', rings: [0, 0] }).echo, 3);
  const solved = { room: 1, version: 3, rings: [1], player: 'exit' };
  assert.equal(restoreCourtRun({ ...solved, marks: ['bell'] }).solved, true);
  assert.equal(restoreCourtRun(solved).solved, false);
});

test('restore: first-version saves migrate to the current version and restore like any run', () => {
  const cases = [
    [{ room: 1, version: 1, hinge: 5, player: 'arm-2', view: 2, steps: 9 }, { rings: [1], player: 'a-arm-2', view: 2, steps: 9 }],
    [{ room: 1, version: 1, hinge: -1, player: 'hub' }, { rings: [3], player: 'a-hub' }],
    [{ room: 1, version: 1, hinge: 'x', player: 'arm--1' }, { rings: [0], player: 'a-arm--1' }],
    [{ room: 2, version: 1, hinge: 0, echo: 1, player: 'echo-2', marks: ['memory'] }, { rings: [0], echo: 1, player: 'a-echo-2', marks: ['memory'] }],
    [{ room: 2, version: 1, hinge: 0, player: 'echo-2' }, { player: 'start' }],
    [{ room: 2, version: 1, player: 'south', hints: 2 }, { player: 'south', hints: 2 }],
    [{ room: 0, version: 1, player: 'hub' }, { player: 'start' }],
    [{ room: 1, version: 1, player: 'ghost' }, { player: 'start' }],
  ];
  for (const [raw, expected] of cases) {
    const state = restoreCourtRun(raw);
    assert.equal(state.version, 3, JSON.stringify(raw));
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(state[key], value, `${JSON.stringify(raw)} ${key}`);
  }
});

test('generator: draws in a fixed order from the seed, and the same seed builds the same room', () => {
  // An independent reading of the generator with exact integer arithmetic.
  const draws = (seed, count) => {
    let v = BigInt(seed);
    return Array.from({ length: count }, () => {
      v = (v * 1664525n + 1013904223n) % 2n ** 32n;
      return v;
    });
  };
  for (const seed of [0, 1, 7, 99, 123456789, 4294967295]) {
    const [f, a, n, e, view] = draws(seed, 5);
    const room = buildCourt(seed);
    assert.deepEqual(
      [room.family, room.rings[0].arms, room.view],
      [Number(f % 3n), 1 + Number(a % 3n), Number(view % 4n)],
      `seed ${seed}`,
    );
    const reach = room.rings[0].arms + 1;
    assert.deepEqual(room.tiles.slice(0, 2), [['start', -reach - 1, 0, 1], ['west', -reach, 0, 1]]);
    assert.equal(room.id, `seed-${seed}`);
    assert.equal(room.subtitle, `SEED ${seed.toString(16).toUpperCase().padStart(8, '0')}`);
    const northTiles = room.tiles.filter(([id]) => id.startsWith('north')).length;
    const eastTiles = room.tiles.filter(([id]) => id.startsWith('east')).length;
    if (room.family !== 1) assert.equal(eastTiles, room.family === 0 ? 1 + Number(e % 3n) : 0, `seed ${seed} east`);
    if (room.family === 2) assert.equal(northTiles, 2 + Number(n % 3n), `seed ${seed} north`);
    assert.equal(lcgStep(seed), Number(draws(seed, 1)[0]));
  }
  assert.deepEqual(JSON.parse(JSON.stringify(buildCourt(1))), JSON.parse(JSON.stringify(buildCourt(1))));
});

test('generator: seed 1 grows a side-bell courtyard; each family has its texts and rules', () => {
  assert.deepEqual(JSON.parse(JSON.stringify(buildCourt(1))), {
    id: 'seed-1',
    number: '∞',
    title: '转轴的花园',
    subtitle: 'SEED 00000001',
    view: 0,
    intro: '每一个种子都有独立结构。先观察机关依赖，再选择路径。',
    objective: '先唤醒侧翼钟，再进入终点。',
    tiles: [
      ['start', -3, 0, 1], ['west', -2, 0, 1], ['exit', 0, -4, 1], ['north-3', 0, -3, 1], ['north-2', 0, -2, 1],
      ['east2', 2, 0, 1], ['east3', 3, 0, 1], ['bell', 5, 0, 3],
    ],
    goal: 'exit',
    goalNeeds: ['bell'],
    rings: [{ id: 'a', at: [0, 0, 1], arms: 1, angle: 0 }],
    lift: { at: [4, 0], heights: [1, 3] },
    stairs: [],
    seams: [],
    hints: ['先唤醒侧翼的钟，终点才会打开。', '先到侧翼菱形台，按 L 升起敲钟，再乘台返回圆台。', '先走侧翼敲钟，回到圆台转向终点。'],
    family: 0,
  });
  const byFamily = new Map();
  for (let seed = 2; byFamily.size < 5 && seed < 400; seed += 1) {
    const room = buildCourt(seed);
    const key = room.family === 0 ? `0${room.lift ? 'lift' : ''}` : room.family === 1 ? `1${room.tiles.findIndex(([id]) => id === 'memory') < room.tiles.findIndex(([id]) => id === 'bell') ? 'n' : 's'}` : '2';
    if (!byFamily.has(key)) byFamily.set(key, room);
  }
  assert.deepEqual(byFamily.get('0').tiles.at(-1)[3], 1);
  assert.equal(byFamily.get('0').hints[1], '观察回廊能接通的两个方向，必须回到圆台才能转动。');
  const lift = byFamily.get('0lift');
  const liftX = lift.lift.at[0];
  assert.deepEqual(lift.lift.heights, [1, 3]);
  assert.deepEqual(lift.tiles.at(-1), ['bell', liftX + 1, 0, 3]);
  assert.equal(lift.hints[1], '先到侧翼菱形台，按 L 升起敲钟，再乘台返回圆台。');
  for (const key of ['1n', '1s']) {
    const room = byFamily.get(key);
    assert.deepEqual([room.echo, room.circuit, room.seams, room.goalNeeds],
      [{ from: 'memory', ring: 0 }, { receiver: 'receiver', sources: ['memory', 'bell'] }, [['receiver', 'seam-high']], undefined]);
    const receiver = room.tiles.find(([id]) => id === 'receiver');
    assert.deepEqual(room.tiles.find(([id]) => id === 'seam-high'), ['seam-high', receiver[1] + 2, 2, 3]);
    assert.equal(room.title, '回声的支流');
  }
  const high = byFamily.get('2');
  const H = high.rings[1].at[1];
  assert.deepEqual(high.rings[1], { id: 'b', at: [0, H, 2], arms: 2, angle: 1 });
  assert.deepEqual(high.tiles.slice(-3), [['bell', 4, H + 2, 4], ['door', -2, H - 1, 2], ['exit', 0, H + 1, 4]]);
  assert.deepEqual([high.door, high.stairs, high.seams],
    [{ id: 'door', needs: ['bell'] }, [[`north${H + 1}`, 'b-hub']], [['bell', 'b-arm-2'], ['bell', 'b-arm--2'], ['door', 'exit']]]);
});

test('generated rooms are cached by seed, eight at most, the first stored leaving first', () => {
  const first = buildCourt(1000);
  assert.equal(buildCourt(1000), first);
  for (let seed = 1001; seed <= 1008; seed += 1) buildCourt(seed);
  const rebuilt = buildCourt(1000);
  assert.notEqual(rebuilt, first);
  assert.deepEqual(rebuilt, first);
});

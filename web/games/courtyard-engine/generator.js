// Random courtyards: a small dependency grammar with three families (a side bell, two sources
// joined by an echo, a high bell behind a door). The draws come from one linear congruential
// generator in a fixed order, so a seed always builds the same room. Nothing here proves the room
// can be solved; the solver decides that before a player sees it.

const TITLES = ['转轴的花园', '回声的支流', '高台的门锁'];
const OBJECTIVES = [
  '先唤醒侧翼钟，再进入终点。',
  '让两侧音源与门廊同时相连。',
  '唤醒高钟，打开侧门，再进入终点。',
];
const INTRO = '每一个种子都有独立结构。先观察机关依赖，再选择路径。';
const SIDE_BELL_HINTS = [
  '先唤醒侧翼的钟，终点才会打开。',
  '观察回廊能接通的两个方向，必须回到圆台才能转动。',
  '先走侧翼敲钟，回到圆台转向终点。',
];
const SIDE_BELL_LIFT_HINT = '先到侧翼菱形台，按 L 升起敲钟，再乘台返回圆台。';
const TWO_SOURCE_HINTS = [
  '两侧音源要同时接上门廊，单独转动一座回廊不够。',
  '让回廊朝向双环台，留下旧方向，再回圆台转向门廊。',
  '唤醒另一座钟，沿实体回廊到达门廊，寻找金环重合的视角。',
];
const HIGH_BELL_HINTS = [
  '第一座回廊通往高台；另一座回廊控制钟与门的入口。',
  '在第二座圆台转向侧翼，再寻找高钟的重合接缝。',
  '唤醒钟后返回另一侧的门，改变视角进入高处。',
];

/**
 * The seeded draw used by random courtyards and the example sounds' noise:
 * v ← (v × 1664525 + 1013904223) mod 2^32.
 */
export function lcgStep(v) {
  return (Math.imul(v, 1664525) + 1013904223) >>> 0;
}

function drawer(seed) {
  let v = seed >>> 0;
  return (n) => {
    v = lcgStep(v);
    return v % n;
  };
}

function eastCorridor(tiles, reach, eastExtra) {
  for (let x = reach; x <= reach + eastExtra; x += 1) tiles.push([`east${x}`, x, 0, 1]);
}

/** The raw definition of the courtyard grown from `seed` (an unsigned 32-bit integer). */
export function generateCourt(seed) {
  const rand = drawer(seed);
  const family = rand(3);
  const arms = 1 + rand(3);
  const northExtra = rand(3);
  const eastExtra = rand(3);
  const view = rand(4);
  const reach = arms + 1;
  const tiles = [['start', -reach - 1, 0, 1], ['west', -reach, 0, 1]];
  const room = {
    id: `seed-${seed}`,
    number: '∞',
    title: TITLES[family],
    subtitle: `SEED ${seed.toString(16).toUpperCase().padStart(8, '0')}`,
    view,
    intro: INTRO,
    objective: OBJECTIVES[family],
    tiles,
    rings: [{ id: 'a', at: [0, 0, 1], arms, angle: 0 }],
    stairs: [],
    seams: [],
    family,
  };

  if (family === 0) {
    const far = -reach - northExtra;
    for (let y = far; y <= -reach; y += 1) tiles.push([y === far ? 'exit' : `north${y}`, 0, y, 1]);
    eastCorridor(tiles, reach, eastExtra);
    const X = reach + eastExtra + 1;
    const withLift = rand(2) === 1;
    if (withLift) {
      room.lift = { at: [X, 0], heights: [1, 3] };
      tiles.push(['bell', X + 1, 0, 3]);
    } else {
      tiles.push(['bell', X, 0, 1]);
    }
    room.goalNeeds = ['bell'];
    room.hints = withLift ? [SIDE_BELL_HINTS[0], SIDE_BELL_LIFT_HINT, SIDE_BELL_HINTS[2]] : SIDE_BELL_HINTS;
  } else if (family === 1) {
    const length = reach + northExtra;
    const memoryNorth = rand(2) === 0;
    const [northSource, southSource] = memoryNorth ? ['memory', 'bell'] : ['bell', 'memory'];
    for (let y = -length; y <= -reach; y += 1) tiles.push([y === -length ? northSource : `north${y}`, 0, y, 1]);
    for (let y = reach; y <= length; y += 1) tiles.push([y === length ? southSource : `south${y}`, 0, y, 1]);
    eastCorridor(tiles, reach, eastExtra);
    const X = reach + eastExtra + 1;
    tiles.push(['receiver', X, 0, 1], ['seam-high', X + 2, 2, 3]);
    const bend = 1 + rand(3);
    for (let y = 3; y <= 2 + bend; y += 1) tiles.push([`upper${y}`, X + 2, y, 3]);
    tiles.push(['exit', X + 1, 2 + bend, 3]);
    room.echo = { from: 'memory', ring: 0 };
    room.circuit = { receiver: 'receiver', sources: ['memory', 'bell'] };
    room.seams = [['receiver', 'seam-high']];
    room.hints = TWO_SOURCE_HINTS;
  } else {
    const H = -reach - 2 - northExtra;
    for (let y = H + 1; y <= -reach; y += 1) tiles.push([`north${y}`, 0, y, 1]);
    room.rings.push({ id: 'b', at: [0, H, 2], arms: 2, angle: 1 });
    tiles.push(['bell', 4, H + 2, 4], ['door', -2, H - 1, 2], ['exit', 0, H + 1, 4]);
    room.door = { id: 'door', needs: ['bell'] };
    room.stairs = [[`north${H + 1}`, 'b-hub']];
    room.seams = [['bell', 'b-arm-2'], ['bell', 'b-arm--2'], ['door', 'exit']];
    room.hints = HIGH_BELL_HINTS;
  }
  return room;
}

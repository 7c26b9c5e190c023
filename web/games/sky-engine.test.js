import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nextRandom } from './blocks-engine.js';
import {
  SKY_SHIPS, SKY_UPGRADES, createSky, stepSky, skyBomb, chooseSkyUpgrade, restoreSky, sectorSize,
  segmentEntersBox, segmentPassesWithin,
} from './sky-engine.js';

const copy = (value) => JSON.parse(JSON.stringify(value));
const near = (actual, expected, what, tolerance = 1e-9) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} vs ${expected}`);

/** A flight with no enemies due for a long while, so one behaviour can be watched alone. */
function quiet(ship = 'needle') {
  const state = createSky(ship, 1);
  state.spawnClock = 3;
  return state;
}

/** An enemy record as the engine keeps it. */
const enemy = (fields) => ({ id: 1, kind: 'drone', x: 240, y: 200, hp: 2, age: 0, fire: 3, ...fields });

test('a flight seeded from the clock is stored with a 32-bit generator and restores', () => {
  const seed = Date.UTC(2026, 5, 1, 8, 15, 30, 123);
  const state = createSky('wing', seed);
  assert.equal(state.rng, seed % 4294967296);
  assert.deepEqual(restoreSky(copy(state)), state);
  assert.equal(createSky('jet', 1).ship, 'needle');
});

test('movement: keys move at the ship speed (normalised, slow with Shift); a pointer is no faster; the field bounds the ship', () => {
  const cases = [
    { ship: 'needle', input: { right: true }, dx: 300 * 0.04, dy: 0 },
    { ship: 'wing', input: { left: true, up: true }, dx: -265 * 0.04 / Math.SQRT2, dy: -265 * 0.04 / Math.SQRT2 },
    { ship: 'ember', input: { down: true, slow: true }, dx: 0, dy: 125 * 0.04 },
    { ship: 'needle', input: { left: true, right: true }, dx: 0, dy: 0 },
    { ship: 'needle', input: { x: 240, y: 0 }, dx: 0, dy: -300 * 0.04 },
    { ship: 'needle', input: { x: 243, y: 446 }, dx: 3, dy: -4 },
    { ship: 'needle', input: { x: 240, y: 200, slow: true }, dx: 0, dy: -125 * 0.04 },
  ];
  for (const { ship, input, dx, dy } of cases) {
    const state = quiet(ship);
    stepSky(state, 0.04, input);
    near(state.x - 240, dx, `${ship} ${JSON.stringify(input)} x`);
    near(state.y - 450, dy, `${ship} ${JSON.stringify(input)} y`);
  }
  const edge = quiet();
  for (let i = 0; i < 100; i += 1) stepSky(edge, 0.04, { right: true, down: true });
  assert.deepEqual([edge.x, edge.y], [460, 510]);
  for (let i = 0; i < 100; i += 1) stepSky(edge, 0.04, { x: -500, y: -500 });
  assert.deepEqual([edge.x, edge.y], [20, 36]);
});

test('automatic fire: weapon level, the wing fan, split, rapid reload, at most 96 shots', () => {
  const needle = quiet('needle');
  needle.weapon = 2;
  stepSky(needle, 0.01);
  assert.deepEqual(needle.shots.map((s) => [s.x, s.vx, s.vy]), [[233.5, 0, -470], [246.5, 0, -470]]);
  near(needle.shots[0].y, 432 - 4.7, 'shot height');
  near(needle.fireClock, 0.14, 'reload');

  const wing = quiet('wing');
  wing.weapon = 2;
  wing.upgrades.split = 2;
  stepSky(wing, 0.01);
  assert.deepEqual(wing.shots.map((s) => s.vx), [-45, 0, 45, -130, 130]);
  near(wing.shots[3].x, 225 - 1.3, 'split starts 15 aside');

  const rapid = quiet('ember');
  rapid.upgrades.rapid = 2;
  stepSky(rapid, 0.01);
  near(rapid.fireClock, 0.24 * 0.85 ** 2, 'rapid reload');
  assert.equal(rapid.shots[0].damage, 2);

  const flood = quiet('wing');
  flood.weapon = 3;
  flood.upgrades.split = 3;
  flood.upgrades.rapid = 3;
  for (let i = 0; i < 40; i += 1) {
    stepSky(flood, 0.04, { x: 240, y: 510 });
    assert.ok(flood.shots.length <= 96);
  }
});

test('orbit shots leave in pairs on their period and curve back down', () => {
  const state = quiet();
  state.upgrades.orbit = 2;
  stepSky(state, 0.02);
  const orbit = state.shots.filter((s) => s.orbit);
  assert.deepEqual(orbit.map((s) => [s.x + 0, s.vx]), [[228 - 130 * 0.02, -130], [252 + 130 * 0.02, 130]]);
  near(orbit[0].vy, -330 + 280 * 0.02, 'bending');
  near(state.orbitClock, 1.5, 'period 2.3 − 0.4 × level');
  let pairs = 1;
  for (let i = 0; i < 80; i += 1) {
    const before = state.shots.filter((s) => s.orbit).length;
    stepSky(state, 0.02);
    if (state.shots.filter((s) => s.orbit).length > before) pairs += 1;
  }
  assert.equal(pairs, 2);
});

test('shots leave at the field margin or after four seconds; nothing piles up', () => {
  const state = quiet();
  state.upgrades.orbit = 3;
  for (let i = 0; i < 400; i += 1) {
    stepSky(state, 0.04, { x: 30, y: 500 });
    state.spawnClock = 3;
    for (const shot of state.shots) {
      assert.ok(shot.age < 4 && shot.y > -31 && shot.y < 571 && shot.x > -31 && shot.x < 511, JSON.stringify(shot));
    }
  }
  assert.notEqual(restoreSky(copy(state)), null);
});

test('a sector deals its enemies by the formation rules, at most 14 at once', () => {
  const state = createSky('needle', 3);
  state.spawnClock = 0;
  const seen = [];
  for (let i = 0; i < 400 && state.spawned < sectorSize(1); i += 1) {
    const before = state.spawned;
    state.fireClock = 5;
    stepSky(state, 0.04, { x: 240, y: 510 });
    if (state.spawned > before) seen.push({ clock: state.spawnClock, ...state.enemies.find((e) => e.id === 100 + before) });
    state.invincible = 2;
  }
  assert.equal(sectorSize(1), 11);
  assert.equal(seen.length, 11);
  const expected = [100, 240, 380, 70, 125, 180, 300, 355, 410, 100, 240];
  seen.forEach((e, n) => {
    assert.equal(e.kind, n % 4 === 3 ? 'sweep' : 'drone', `kind ${n}`);
    assert.equal(e.hp, 2);
    // Spawned this step and already moved once; drones keep their column.
    if (e.kind === 'drone') assert.equal(e.x, expected[n], `x ${n}`);
    near(e.fire, 1.2 + 0.3 * (n % 3), `first shot ${n}`, 0.05);
    near(e.clock, n % 3 === 2 ? 2.2 : 0.45, `wait after ${n}`);
  });
  for (const [wave, size, hp] of [[2, 14, 2], [5, 23, 4], [7, 29, 4], [3, 1, null], [8, 1, null]]) {
    assert.equal(sectorSize(wave), size);
    if (hp) {
      const later = createSky('needle', 1);
      later.wave = wave;
      later.spawnClock = 0;
      stepSky(later, 0.01);
      assert.equal(later.enemies[0].hp, hp);
    }
  }

  const crowd = createSky('needle', 3);
  crowd.enemies = Array.from({ length: 14 }, (_, i) => enemy({ id: 900 + i, y: 10 }));
  crowd.spawnClock = 0;
  stepSky(crowd, 0.01);
  assert.equal(crowd.enemies.length, 14);
  assert.equal(crowd.spawned, 0);
});

test('bosses: one per boss sector, entering from above, swaying, firing their volleys', () => {
  for (const [wave, hp, volley] of [[3, 80, 3], [6, 130, 5], [8, 200, 7]]) {
    const state = createSky('needle', 1);
    state.wave = wave;
    state.spawnClock = 0;
    state.x = 240;
    state.y = 500;
    stepSky(state, 0.01);
    const [boss] = state.enemies;
    assert.deepEqual([boss.kind, boss.hp, boss.maxHp], ['boss', hp, hp]);
    for (let i = 0; i < 400; i += 1) {
      state.fireClock = 5;
      state.invincible = 2;
      stepSky(state, 0.04, { x: 240, y: 510 });
    }
    assert.equal(state.enemies.length, 1, 'one boss only');
    assert.equal(boss.y, 90);
    assert.ok(Math.abs(boss.x - (240 + Math.sin(0.65 * boss.age) * (wave === 3 ? 100 : 145))) < 1e-9);

    state.bullets = [];
    boss.fire = 0.001;
    stepSky(state, 0.01, { x: 240, y: 510 });
    assert.equal(state.bullets.length, volley, `sector ${wave} volley`);
    const speeds = state.bullets.map((b) => Math.hypot(b.vx, b.vy));
    for (const speed of speeds) near(speed, 100 + 5 * wave, 'bullet speed');
    if (wave === 6) {
      const angles = state.bullets.map((b) => Math.atan2(b.vy, b.vx) / Math.PI);
      angles.forEach((angle, i) => near(angle, 0.15 + (0.7 * i) / 4, `fan ${i}`, 1e-6));
    }
    near(boss.fire, 1.5, 'first phase reload');

    state.bullets = [];
    boss.hp = hp / 2 - 1;
    boss.fire = 0.001;
    stepSky(state, 0.01, { x: 240, y: 510 });
    near(boss.fire, 1.05, 'second phase reload');
    assert.equal(state.bullets.length, volley + (wave === 8 ? 8 : 0), `sector ${wave} second phase`);
    if (wave === 3) {
      const angles = state.bullets.map((b) => Math.atan2(b.vy, b.vx));
      near(angles[1] - angles[0], 0.23, 'wider spread', 1e-6);
    }
  }
});

test('enemies fire only from the upper field, aimed at the ship', () => {
  const state = quiet();
  state.enemies = [enemy({ id: 1, x: 100, y: 200, fire: 0.001 }), enemy({ id: 2, x: 300, y: 420, fire: 0.001 })];
  stepSky(state, 0.01, { x: 240, y: 450 });
  assert.equal(state.bullets.length, 1);
  const [bullet] = state.bullets;
  near(Math.atan2(bullet.vy, bullet.vx), Math.atan2(450 - (200 + 0.5), 240 - 100), 'aim', 1e-3);
  near(state.enemies[0].fire, 2.1, 'reload max(0.9, 2.2 − 0.1w)');
  assert.equal(state.enemies[1].fire, 0, 'a timer below the band waits at zero');
});

test('swept hits: shots and bullets never pass through at the highest speeds', () => {
  // Ground truth by fine sampling of the relative motion over one 0.04 s step.
  const sampled = (ax, ay, bx, by, inside) => {
    for (let i = 0; i <= 200; i += 1) {
      const t = i / 200;
      if (inside(ax + (bx - ax) * t, ay + (by - ay) * t)) return true;
    }
    return false;
  };
  const dt = 0.04;
  // Shot velocities: straight, the widest split and fan, an orbit shot falling back fast.
  const shots = [[0, -470], [150, -470], [-150, -470], [130, 700], [300, -700]];
  // Target velocities: the fastest descent, a sweep's swing, a boss's sway.
  const targets = [[0, 92], [100, 92], [-94, 0], [0, 0]];
  let hits = 0;
  let misses = 0;
  for (const [svx, svy] of shots) {
    for (const [evx, evy] of targets) {
      for (const half of [17, 37]) {
        for (let ox = -60; ox <= 60; ox += 3.7) {
          for (let oy = -60; oy <= 60; oy += 3.1) {
            const bx = ox + (svx - evx) * dt;
            const by = oy + (svy - evy) * dt;
            const truth = sampled(ox, oy, bx, by, (x, y) => Math.abs(x) <= half && Math.abs(y) <= half);
            const swept = segmentEntersBox(ox, oy, bx, by, half, half) !== null;
            // Fine sampling can only miss a grazing touch the exact test finds.
            if (truth) assert.equal(swept, true, `shot ${svx},${svy} target ${evx},${evy} from ${ox},${oy}`);
            if (swept) hits += 1; else misses += 1;
            const endsOnly = [[ox, oy], [bx, by]].some(([x, y]) => Math.abs(x) <= half && Math.abs(y) <= half);
            if (endsOnly) assert.equal(swept, true);
          }
        }
      }
    }
  }
  assert.ok(hits > 1000 && misses > 1000);

  for (const [bvx, bvy, svx, svy] of [[0, 140, 0, -300], [140, 0, -300, 0], [99, 99, -212, -212], [110, 0, 0, 0]]) {
    for (let ox = -30; ox <= 30; ox += 1.3) {
      for (let oy = -30; oy <= 30; oy += 1.7) {
        const bx = ox + (bvx - svx) * dt;
        const by = oy + (bvy - svy) * dt;
        const truth = sampled(ox, oy, bx, by, (x, y) => Math.hypot(x, y) <= 9);
        if (truth) assert.equal(segmentPassesWithin(ox, oy, bx, by, 9), true, `bullet from ${ox},${oy}`);
      }
    }
  }

});

test('hits: damage, the ember close-range bonus, piercing once per enemy', () => {
  const row = (state) => {
    state.fireClock = 5;
    state.enemies = [enemy({ id: 1, y: 200, hp: 3 }), enemy({ id: 2, y: 170, hp: 3 }), enemy({ id: 3, y: 140, hp: 3 })];
  };
  const shoot = (state, pierce, damage, y = 220) => {
    state.shots = [{ x: 240, y, vx: 0, vy: -470, damage, pierce, age: 0, hits: [] }];
    for (let i = 0; i < 5; i += 1) stepSky(state, 0.04);
  };
  const plain = quiet();
  row(plain);
  shoot(plain, 0, 1);
  assert.deepEqual(plain.enemies.map((e) => e.hp), [2, 3, 3]);

  const piercing = quiet();
  row(piercing);
  shoot(piercing, 2, 1);
  assert.deepEqual(piercing.enemies.map((e) => e.hp), [2, 2, 2]);
  assert.equal(piercing.shots.length, 0);

  const far = quiet('ember');
  row(far);
  shoot(far, 0, 2);
  assert.deepEqual(far.enemies.map((e) => e.hp), [1, 3, 3], 'ember 250 away: plain damage');
  const close = quiet('ember');
  row(close);
  close.y = 330;
  shoot(close, 0, 2);
  assert.deepEqual(close.enemies.map((e) => e.hp), [3, 3], 'ember 130 away: 2 × 1.5 = 3 destroys it');
});

test('damage to the ship: shield first, then hp and a weapon level, then two seconds of invincibility', () => {
  const state = quiet();
  state.weapon = 3;
  state.shield = 1;
  const hit = () => {
    state.bullets = [{ x: state.x, y: state.y - 5, vx: 0, vy: 100 }];
    stepSky(state, 0.01);
  };
  hit();
  assert.deepEqual([state.shield, state.hp, state.weapon, state.invincible], [0, 3, 3, 2]);
  hit();
  assert.deepEqual([state.hp, state.bullets.length], [3, 0], 'invincible: ignored, the bullet is spent');
  state.invincible = 0;
  hit();
  assert.deepEqual([state.hp, state.weapon], [2, 2]);
  state.invincible = 0;
  hit();
  state.invincible = 0;
  hit();
  assert.equal(state.hp, 0);
  assert.equal(state.ended, true);
  assert.equal(state.won, false);
  assert.equal(restoreSky(copy(state)), null, 'an ended flight is not resumed');

  const body = quiet();
  body.enemies = [enemy({ x: 240, y: 430 })];
  stepSky(body, 0.01);
  assert.equal(body.hp, 2, 'an enemy body within 24');
});

test('kills score by sector; every fifth drops power, every fifteenth a repair; pickups are taken within 25', () => {
  const state = quiet();
  state.wave = 4;
  state.fireClock = 5;
  for (let k = 1; k <= 15; k += 1) {
    state.enemies = [enemy({ id: k, x: 100, y: 100, hp: 1 })];
    state.shots = [{ x: 100, y: 110, vx: 0, vy: -470, damage: 1, pierce: 0, age: 0, hits: [] }];
    stepSky(state, 0.01);
  }
  assert.equal(state.kills, 15);
  assert.equal(state.score, 15 * (100 + 20 * 4));
  assert.deepEqual(state.drops.map((d) => d.type), ['power', 'power', 'repair']);

  const pickup = quiet();
  pickup.hp = 2;
  pickup.drops = [{ x: 240, y: 430, type: 'power' }, { x: 260, y: 440, type: 'repair' }, { x: 300, y: 450, type: 'power' }];
  stepSky(pickup, 0.01);
  assert.deepEqual([pickup.weapon, pickup.hp, pickup.score, pickup.drops.length], [2, 3, 50, 1]);
});

test('killing the sector-8 boss wins; a boss kill scores 1500 + 150w', () => {
  const state = quiet();
  state.wave = 8;
  state.fireClock = 5;
  state.enemies = [enemy({ id: 899, kind: 'boss', x: 240, y: 90, hp: 1, maxHp: 200 })];
  state.shots = [{ x: 240, y: 110, vx: 0, vy: -470, damage: 1, pierce: 0, age: 0, hits: [] }];
  stepSky(state, 0.01);
  assert.deepEqual([state.ended, state.won, state.score], [true, true, 1500 + 150 * 8]);
});

test('bombs: one less, bullets gone, heavy damage, a second of invincibility; nothing while an offer is open', () => {
  const state = quiet();
  state.bombs = 2;
  state.bullets = [{ x: 10, y: 10, vx: 0, vy: 100 }];
  state.enemies = [enemy({ id: 1, hp: 4 }), enemy({ id: 2, kind: 'boss', hp: 80, maxHp: 80, x: 240, y: 90 })];
  assert.equal(skyBomb(state), true);
  assert.deepEqual([state.bombs, state.bullets.length, state.invincible], [1, 0, 1]);
  assert.deepEqual(state.enemies.map((e) => [e.kind, e.hp]), [['boss', 56]]);
  state.choices = ['pierce'];
  assert.equal(skyBomb(state), false);
  assert.equal(state.bombs, 1);
  state.choices = [];
  state.bombs = 0;
  assert.equal(skyBomb(state), false);
});

test('sectors end when their enemies are gone: a 2 s pause, offers after 2, 4 and 6, a bomb entering 8', () => {
  for (const [wave, offer] of [[1, false], [2, true], [4, true], [5, false], [6, true], [7, false]]) {
    const state = quiet();
    state.wave = wave;
    state.bombs = 3;
    state.spawned = sectorSize(wave);
    state.bossSpawned = true;
    state.bullets = [{ x: 10, y: 10, vx: 0, vy: 100 }];
    stepSky(state, 0.01);
    assert.equal(state.wave, wave + 1);
    assert.deepEqual([state.spawned, state.spawnClock, state.bullets.length], [0, 2, 0]);
    assert.equal(state.choices.length, offer ? 3 : 0, `after sector ${wave}`);
    if (wave === 7) assert.equal(state.bombs, 3, 'at most 3');
  }
  const entering = quiet();
  entering.wave = 7;
  entering.bombs = 1;
  entering.spawned = sectorSize(7);
  stepSky(entering, 0.01);
  assert.equal(entering.bombs, 2);

  const waiting = quiet();
  waiting.choices = ['pierce', 'rapid', 'orbit'];
  const before = copy(waiting);
  stepSky(waiting, 0.04, { right: true });
  assert.deepEqual(waiting, before, 'nothing moves during an offer');
});

test('offers are shuffled by the run, never an upgrade at level 3; choosing applies it', () => {
  const state = quiet();
  state.wave = 2;
  state.spawned = sectorSize(2);
  state.upgrades = { pierce: 3, split: 3, rapid: 0, shield: 0, orbit: 3, bomb: 0 };
  stepSky(state, 0.01);
  assert.deepEqual([...state.choices].sort(), ['bomb', 'rapid', 'shield']);

  const choose = (id, setup) => {
    const run = quiet();
    Object.assign(run, setup, { choices: [id, 'pierce'] });
    assert.equal(chooseSkyUpgrade(run, 'split'), false, 'not on offer');
    assert.equal(chooseSkyUpgrade(run, id), true);
    return run;
  };
  const shield = choose('shield', { hp: 2, shield: 2 });
  assert.deepEqual([shield.upgrades.shield, shield.hp, shield.shield, shield.choices], [1, 3, 2, []]);
  const bomb = choose('bomb', { bombs: 3 });
  assert.deepEqual([bomb.upgrades.bomb, bomb.bombs], [1, 3]);
  assert.equal(chooseSkyUpgrade(quiet(), 'pierce'), false, 'nothing on offer');
});

test('an enemy slipping past the bottom costs 30 points, never below zero', () => {
  for (const [score, after] of [[100, 70], [10, 0]]) {
    const state = quiet();
    state.score = score;
    state.enemies = [enemy({ x: 20, y: 559.9, fire: 3 })];
    stepSky(state, 0.01, { x: 460, y: 36 });
    assert.deepEqual([state.enemies.length, state.score], [0, after]);
  }
});

test('restore: missing fields take new-game values, version 1 flights are upgraded, invalid records refused', () => {
  const base = copy(createSky('ember', 99));
  base.upgrades.pierce = 2;
  base.enemies = [enemy({ id: 801, kind: 'boss', hp: 150, maxHp: 200 })];
  base.shots = [{ x: 1, y: 2, vx: 3, vy: -470, damage: 2, pierce: 1, age: 0.5, hits: [3], orbit: true }];
  base.bullets = [{ x: 5, y: 6, vx: 7, vy: 8 }];
  base.drops = [{ x: 1, y: 1, type: 'repair' }];
  base.effects = [{ x: 1, y: 1, life: 0.2, max: 0.45, boss: false }];
  assert.deepEqual(restoreSky(base), base);

  const sparse = restoreSky({ version: 2, rng: 5, ship: 'wing' });
  assert.deepEqual(sparse, { ...createSky('wing', 5) });

  const v1 = restoreSky({ ...base, version: 1, ship: 'ember', upgrades: { pierce: 3 }, choices: ['split'], effects: [{ x: 1, y: 1, life: 0.5, max: 0.5 }], enemies: [enemy({ kind: 'boss', hp: 150, maxHp: 90 })] });
  assert.equal(v1.ship, 'needle');
  assert.equal(v1.version, 2);
  assert.deepEqual([v1.upgrades.pierce, v1.choices, v1.effects], [0, [], []]);
  assert.equal(v1.enemies[0].maxHp, 160);

  const refused = [
    ['version 3', (r) => { r.version = 3; }],
    ['ended', (r) => { r.ended = true; }],
    ['hangar not boolean', (r) => { r.hangar = 'yes'; }],
    ['unknown ship', (r) => { r.ship = 'jet'; }],
    ['rng above 32 bits', (r) => { r.rng = 4294967296; }],
    ['fractional rng', (r) => { r.rng = 1.5; }],
    ['wave 9', (r) => { r.wave = 9; }],
    ['fractional score', (r) => { r.score = 1.5; }],
    ['too many spawned', (r) => { r.spawned = 33; }],
    ['hp 0', (r) => { r.hp = 0; }],
    ['shield 3', (r) => { r.shield = 3; }],
    ['invincible too long', (r) => { r.invincible = 2.5; }],
    ['ship outside', (r) => { r.x = 470; }],
    ['spawn clock', (r) => { r.spawnClock = 3.5; }],
    ['fire clock', (r) => { r.fireClock = 0.4; }],
    ['orbit clock', (r) => { r.orbitClock = 4; }],
    ['time', (r) => { r.time = -1; }],
    ['too many shots', (r) => { r.shots = Array(97).fill(r.shots[0]); }],
    ['too many enemies', (r) => { r.enemies = Array(15).fill(r.enemies[0]); }],
    ['upgrade level 4', (r) => { r.upgrades.rapid = 4; }],
    ['four offers', (r) => { r.choices = ['split', 'rapid', 'orbit', 'bomb']; }],
    ['repeated offer', (r) => { r.choices = ['split', 'split']; }],
    ['unknown offer', (r) => { r.choices = ['laser']; }],
    ['offer at level 3', (r) => { r.upgrades.orbit = 3; r.choices = ['orbit']; }],
    ['fast bullet', (r) => { r.bullets[0].vy = 301; }],
    ['unknown enemy', (r) => { r.enemies[0].kind = 'ufo'; }],
    ['enemy hp 0', (r) => { r.enemies[0].hp = 0; }],
    ['enemy hp 201', (r) => { r.enemies[0].hp = 201; }],
    ['negative age', (r) => { r.enemies[0].age = -1; }],
    ['enemy fire timer', (r) => { r.enemies[0].fire = 4; }],
    ['unknown pickup', (r) => { r.drops[0].type = 'gold'; }],
    ['shot text', (r) => { r.shots[0].vx = '3'; }],
    ['shot too fast sideways', (r) => { r.shots[0].vx = 301; }],
    ['shot too fast upward', (r) => { r.shots[0].vy = -701; }],
    ['shot too old', (r) => { r.shots[0].age = 4.1; }],
    ['shot damage', (r) => { r.shots[0].damage = 4; }],
    ['shot pierce', (r) => { r.shots[0].pierce = 4; }],
    ['too many remembered hits', (r) => { r.shots[0].hits = [1, 2, 3, 4, 5]; }],
    ['effect life', (r) => { r.effects[0].life = 0; }],
    ['effect max', (r) => { r.effects[0].max = 1.5; }],
    ['list not a list', (r) => { r.drops = {}; }],
  ];
  for (const [name, breakIt] of refused) {
    const record = copy(base);
    breakIt(record);
    assert.equal(restoreSky(record), null, name);
  }
  for (const junk of [null, 1, 'x', [], {}]) assert.equal(restoreSky(junk), null);
});

test('restore drops an entity out of reach instead of refusing the whole flight', () => {
  const run = copy(createSky('needle', 4));
  run.wave = 4;
  run.score = 1234;
  run.shots = [{ x: 240, y: -850, vx: 0, vy: -470, damage: 1, pierce: 0, age: 1, hits: [] }, { x: 240, y: 300, vx: 0, vy: -470, damage: 1, pierce: 0, age: 0.1, hits: [] }];
  run.bullets = [{ x: 650, y: 10, vx: 10, vy: 10 }];
  run.drops = [{ x: 10, y: 900, type: 'power' }];
  run.effects = [{ x: -601, y: 0, life: 0.3, max: 0.45, boss: false }];
  run.enemies = [enemy({ y: -801 })];
  const restored = restoreSky(run);
  assert.deepEqual([restored.wave, restored.score], [4, 1234]);
  assert.deepEqual([restored.shots.length, restored.bullets.length, restored.drops.length, restored.effects.length, restored.enemies.length], [1, 0, 0, 0, 0]);
});

// A player pressing at random: a new intention every few tenths of a second, bombs now and then,
// an upgrade or ship picked when the game waits.
function randomInput(draw) {
  if (draw() < 0.5) return { x: draw() * 520 - 20, y: draw() * 560 - 10, slow: draw() < 0.2 };
  return { left: draw() < 0.4, right: draw() < 0.4, up: draw() < 0.4, down: draw() < 0.4, slow: draw() < 0.2 };
}

function playFrame(state, draw, held) {
  if (draw() < 0.05) held.input = randomInput(draw);
  if (state.choices.length) chooseSkyUpgrade(state, state.choices[Math.floor(draw() * state.choices.length)]);
  if (draw() < 0.004) skyBomb(state);
  stepSky(state, draw() < 0.1 ? 0.04 : 1 / 60, held.input);
}

test('long random flights: every one-second checkpoint restores to the same continuation', () => {
  // Starting points across the flight, so that bosses, upgrades and the ring volleys all occur.
  const starts = [
    ['needle', 1, {}],
    ['wing', 3, { weapon: 3, upgrades: { pierce: 1, split: 2, rapid: 1, shield: 0, orbit: 1, bomb: 0 } }],
    ['ember', 6, { weapon: 3, shield: 2, upgrades: { pierce: 2, split: 1, rapid: 2, shield: 1, orbit: 2, bomb: 1 } }],
    ['needle', 8, { weapon: 3, bombs: 3, upgrades: { pierce: 3, split: 3, rapid: 3, shield: 0, orbit: 3, bomb: 0 } }],
  ];
  const seen = { waves: new Set(), kills: 0, offers: 0, bosses: 0, rings: 0 };
  for (const [index, [ship, wave, extra]] of starts.entries()) {
    const inputs = { rng: 77 + index };
    const fresh = () => Object.assign(createSky(ship, 1000 + index), { wave }, copy(extra));
    let state = fresh();
    const held = { input: {} };
    for (let second = 0; second < 100; second += 1) {
      if (state.ended) state = fresh();
      const restored = restoreSky(copy(state));
      assert.notEqual(restored, null, `${ship} second ${second}`);
      const replay = { rng: inputs.rng };
      const replayHeld = { input: held.input };
      for (let frame = 0; frame < 60; frame += 1) {
        playFrame(state, () => nextRandom(inputs), held);
        playFrame(restored, () => nextRandom(replay), replayHeld);
        seen.waves.add(state.wave);
        if (state.choices.length) seen.offers += 1;
        if (state.enemies.some((e) => e.kind === 'boss')) seen.bosses += 1;
        if (state.wave === 8 && state.enemies.some((e) => e.kind === 'boss' && e.hp < 100)) seen.rings += 1;
      }
      seen.kills += state.kills;
      assert.deepEqual(restored, state, `${ship} second ${second}`);
    }
  }
  assert.ok(seen.waves.size >= 6 && seen.bosses > 0 && seen.kills > 0 && seen.rings > 0, JSON.stringify({ ...seen, waves: [...seen.waves] }));
});

test('the ships and upgrades tables', () => {
  assert.deepEqual(SKY_SHIPS.map((s) => [s.id, s.name, s.speed, s.interval, s.damage]), [
    ['needle', '游隼', 300, 0.14, 1], ['wing', '雨燕', 265, 0.19, 1], ['ember', '白鹭', 240, 0.24, 2],
  ]);
  assert.deepEqual(SKY_UPGRADES.map((u) => u.id), ['pierce', 'split', 'rapid', 'shield', 'orbit', 'bomb']);
});

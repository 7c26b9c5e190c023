// Sky patrol: a vertical shooter of eight sectors in a 480 × 540 field. The whole flight is one
// plain record (saved as the run) that these functions advance in place; nothing here reads the
// clock or a random source of its own, so a restored run continues exactly.
//
// Hits are swept: each step compares where a shot (or bullet, or the ship) was and is against
// where its target was and is, so nothing passes through anything between two frames.
import { seed32, shuffleWith } from './blocks-engine.js';

export const SKY_FIELD = Object.freeze({ width: 480, height: 540, minX: 20, maxX: 460, minY: 36, maxY: 510 });
export const SKY_SECTORS = 8;

export const SKY_SHIPS = Object.freeze([
  { id: 'needle', name: '游隼', note: '精准快射 · 灵活移动', speed: 300, interval: 0.14, damage: 1 },
  { id: 'wing', name: '雨燕', note: '双翼散射 · 擅长清场', speed: 265, interval: 0.19, damage: 1 },
  { id: 'ember', name: '白鹭', note: '重型机炮 · 近程增伤', speed: 240, interval: 0.24, damage: 2 },
].map((ship) => Object.freeze(ship)));

export const SKY_UPGRADES = Object.freeze([
  { id: 'pierce', name: '穿云弹', note: '子弹多穿透一个目标' },
  { id: 'split', name: '侧翼齐射', note: '增加两束斜向子弹' },
  { id: 'rapid', name: '快装弹匣', note: '开火间隔缩短 15%' },
  { id: 'shield', name: '修复装甲', note: '恢复一格机体，获得护盾' },
  { id: 'orbit', name: '回旋翼', note: '定时射出回旋弹' },
  { id: 'bomb', name: '后备弹舱', note: '增加一枚清屏炸弹' },
].map((upgrade) => Object.freeze(upgrade)));

/** The three boss sectors: boss hp, sideways sway, shots per volley and the boss's name. */
export const SKY_BOSSES = Object.freeze({
  3: Object.freeze({ hp: 80, sway: 100, volley: 3, name: '风之哨兵' }),
  6: Object.freeze({ hp: 130, sway: 145, volley: 5, name: '双翼守卫' }),
  8: Object.freeze({ hp: 200, sway: 145, volley: 7, name: '云海核心' }),
});

const LIMITS = Object.freeze({ shots: 96, bullets: 128, enemies: 14, drops: 16, effects: 24 });
const MAX_STEP = 0.04;
const MAX_LEVEL = 3;
const SLOW_SPEED = 125;
const SHOT_SPEED = 470;
const SHOT_AGE = 4;
// Entities are removed once they are this far outside the field (shots, bullets, pickups).
const MARGIN = 30;
// What a restore accepts for a stored position; anything farther away is dropped, not the run.
const STORED_REACH_X = 600;
const STORED_REACH_Y = 800;
const ENEMY_REACH = { drone: 17, sweep: 17, boss: 37 };
const BODY_REACH = { drone: 24, sweep: 24, boss: 42 };
const BULLET_REACH = 9;
const PICKUP_REACH = 25;
const ESCAPE_Y = 560;
const ESCAPE_COST = 30;
const START_BOMBS = 1;

const shipById = (id) => SKY_SHIPS.find((ship) => ship.id === id);
const upgradeIds = SKY_UPGRADES.map((upgrade) => upgrade.id);
const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

/** Enemies in a normal sector (boss sectors hold only their boss). */
export function sectorSize(wave) {
  return SKY_BOSSES[wave] ? 1 : 8 + 3 * wave;
}

/** A new flight. The seed is reduced to 32 bits so that the stored run can always be restored. */
export function createSky(ship, seed) {
  return {
    version: 2,
    ship: shipById(ship) ? ship : 'needle',
    rng: seed32(seed),
    time: 0,
    wave: 1,
    spawned: 0,
    spawnClock: 1,
    fireClock: 0,
    orbitClock: 0,
    score: 0,
    kills: 0,
    weapon: 1,
    bombs: START_BOMBS,
    hp: 3,
    shield: 0,
    invincible: 0,
    x: 240,
    y: 450,
    bullets: [],
    shots: [],
    enemies: [],
    drops: [],
    effects: [],
    upgrades: Object.fromEntries(upgradeIds.map((id) => [id, 0])),
    choices: [],
    ended: false,
    won: false,
    bossSpawned: false,
    hangar: false,
  };
}

// ---------------------------------------------------------------------------------------------
// Swept contact tests. Positions are relative to the target, from the start of the step (a) to
// its end (b); the target is at the origin.

/** The earliest time in [0, 1] at which the segment a→b is inside the box |x| ≤ hx, |y| ≤ hy, or null. */
export function segmentEntersBox(ax, ay, bx, by, hx, hy) {
  let enter = 0;
  let leave = 1;
  const dx = bx - ax;
  const dy = by - ay;
  if (dx === 0) {
    if (Math.abs(ax) > hx) return null;
  } else {
    const t0 = (-hx - ax) / dx;
    const t1 = (hx - ax) / dx;
    enter = Math.max(enter, Math.min(t0, t1));
    leave = Math.min(leave, Math.max(t0, t1));
  }
  if (dy === 0) {
    if (Math.abs(ay) > hy) return null;
  } else {
    const t0 = (-hy - ay) / dy;
    const t1 = (hy - ay) / dy;
    enter = Math.max(enter, Math.min(t0, t1));
    leave = Math.min(leave, Math.max(t0, t1));
  }
  return enter <= leave ? enter : null;
}

/** True when the segment a→b comes within `reach` of the origin. */
export function segmentPassesWithin(ax, ay, bx, by, reach) {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length > 0 ? clamp(-(ax * dx + ay * dy) / length, 0, 1) : 0;
  const cx = ax + dx * t;
  const cy = ay + dy * t;
  return cx * cx + cy * cy <= reach * reach;
}

const outside = (item) => item.x < -MARGIN || item.x > SKY_FIELD.width + MARGIN || item.y < -MARGIN || item.y > SKY_FIELD.height + MARGIN;

function pushCapped(list, item, cap) {
  if (list.length < cap) list.push(item);
}

function burst(state, x, y, boss) {
  const life = boss ? 0.9 : 0.45;
  if (state.effects.length >= LIMITS.effects) state.effects.shift();
  state.effects.push({ x, y, life, max: life, boss });
}

// ---------------------------------------------------------------------------------------------
// The ship's fire and the enemies.

function addShot(state, ship, x, y, vx, vy, orbit) {
  const shot = { x, y, vx, vy, damage: ship.damage, pierce: state.upgrades.pierce, age: 0, hits: [] };
  if (orbit) shot.orbit = true;
  pushCapped(state.shots, shot, LIMITS.shots);
}

function fire(state, ship) {
  const { x, y, upgrades } = state;
  const count = ship.id === 'wing' ? state.weapon + 1 : state.weapon;
  for (let i = 0; i < count; i += 1) {
    const offset = i - (count - 1) / 2;
    addShot(state, ship, x + offset * 13, y - 18, ship.id === 'wing' ? offset * 45 : 0, -SHOT_SPEED, false);
  }
  if (upgrades.split > 0) {
    const side = 90 + 20 * upgrades.split;
    addShot(state, ship, x - 15, y - 8, -side, -SHOT_SPEED, false);
    addShot(state, ship, x + 15, y - 8, side, -SHOT_SPEED, false);
  }
}

function spawnEnemy(state) {
  const n = state.spawned;
  const column = n % 3;
  const formation = Math.floor(n / 3) % 3;
  const x = [100 + 140 * column, 70 + 55 * column, 300 + 55 * column][formation];
  state.enemies.push({
    id: state.wave * 100 + n,
    kind: n % 4 === 3 ? 'sweep' : 'drone',
    x,
    y: -24,
    hp: state.wave >= 5 ? 4 : 2,
    age: 0,
    fire: 1.2 + 0.3 * column,
  });
  state.spawned += 1;
  state.spawnClock = column === 2 ? 2.2 : 0.45;
}

function spawnBoss(state) {
  const boss = SKY_BOSSES[state.wave];
  state.enemies.push({ id: state.wave * 100 + 99, kind: 'boss', x: 240, y: -60, hp: boss.hp, maxHp: boss.hp, age: 0, fire: 1.5 });
  state.bossSpawned = true;
  state.spawned = 1;
}

function enemyFire(state, enemy) {
  const speed = 100 + 5 * state.wave;
  const aim = Math.atan2(state.y - enemy.y, state.x - enemy.x);
  const bullet = (angle, pace) => pushCapped(state.bullets, {
    x: enemy.x, y: enemy.y, vx: Math.cos(angle) * pace, vy: Math.sin(angle) * pace,
  }, LIMITS.bullets);
  if (enemy.kind !== 'boss') {
    enemy.fire = Math.max(0.9, 2.2 - 0.1 * state.wave);
    bullet(aim, speed);
    return;
  }
  const boss = SKY_BOSSES[state.wave] || SKY_BOSSES[8];
  const second = enemy.hp < (enemy.maxHp || boss.hp) / 2;
  enemy.fire = second ? 1.05 : 1.5;
  const n = boss.volley;
  for (let i = 0; i < n; i += 1) {
    if (state.wave === 6) bullet(Math.PI * (0.15 + (0.7 * i) / (n - 1)), speed);
    else bullet(aim + (i - (n - 1) / 2) * (second ? 0.23 : 0.16), speed);
  }
  if (second && state.wave === 8) {
    for (let i = 0; i < 8; i += 1) bullet(enemy.age * 0.6 + (i * Math.PI) / 4, 110);
  }
}

function moveEnemy(state, enemy, dt) {
  if (enemy.kind === 'boss') {
    const boss = SKY_BOSSES[state.wave] || SKY_BOSSES[8];
    enemy.y = Math.min(90, enemy.y + 65 * dt);
    enemy.age += dt;
    enemy.x = 240 + Math.sin(0.65 * enemy.age) * boss.sway;
    return;
  }
  enemy.y += (44 + 6 * state.wave) * dt;
  if (enemy.kind === 'sweep') enemy.x += Math.sin(3 * enemy.age) * 100 * dt;
  enemy.age += dt;
}

// ---------------------------------------------------------------------------------------------
// Damage, kills and sectors.

function damageShip(state) {
  if (state.invincible > 0 || state.ended) return;
  if (state.shield > 0) {
    state.shield -= 1;
  } else {
    state.hp -= 1;
    state.weapon = Math.max(1, state.weapon - 1);
  }
  state.invincible = 2;
  if (state.hp <= 0) {
    state.hp = 0;
    state.ended = true;
    state.won = false;
  }
}

function kill(state, enemy) {
  const boss = enemy.kind === 'boss';
  state.score += boss ? 1500 + 150 * state.wave : 100 + 20 * state.wave;
  state.kills = Math.min(10000, state.kills + 1);
  burst(state, enemy.x, enemy.y, boss);
  if (boss && state.wave === SKY_SECTORS) {
    state.ended = true;
    state.won = true;
  } else if (!boss && state.kills % 5 === 0) {
    pushCapped(state.drops, { x: enemy.x, y: enemy.y, type: state.kills % 15 === 0 ? 'repair' : 'power' }, LIMITS.drops);
  }
}

// Hurts one enemy; a destroyed one keeps hp ≤ 0 until the caller sweeps it out of the list.
function hurt(state, enemy, amount) {
  enemy.hp -= amount;
  if (enemy.hp <= 0) kill(state, enemy);
}

function offerUpgrades(state) {
  const open = upgradeIds.filter((id) => state.upgrades[id] < MAX_LEVEL);
  state.choices = shuffleWith(state, open).slice(0, 3);
}

function endSectorIfClear(state) {
  const appeared = SKY_BOSSES[state.wave] ? state.bossSpawned : state.spawned >= sectorSize(state.wave);
  if (!appeared || state.enemies.length > 0 || state.ended || state.wave >= SKY_SECTORS) return;
  const finished = state.wave;
  state.wave += 1;
  state.spawned = 0;
  state.bossSpawned = false;
  state.spawnClock = 2;
  state.bullets = [];
  if (finished === 2 || finished === 4 || finished === 6) offerUpgrades(state);
  if (state.wave === SKY_SECTORS) state.bombs = Math.min(3, state.bombs + 1);
}

/** True while the flight waits for the player: ended, choosing a ship or an upgrade. */
export function skyWaiting(state) {
  return state.ended || state.hangar || state.choices.length > 0;
}

/**
 * Advances the flight by `dt` seconds (at most 0.04). `input` is a pointer target { x, y } in
 * field units, or the held flags { left, right, up, down, slow }.
 */
export function stepSky(state, dt, input = {}) {
  if (skyWaiting(state)) return;
  const step = Number.isFinite(dt) ? clamp(dt, 0, MAX_STEP) : 0;
  if (step === 0) return;
  const ship = shipById(state.ship);
  const { wave } = state;

  // 1. Time and invincibility.
  state.time = Math.min(100000, state.time + step);
  state.invincible = Math.max(0, state.invincible - step);
  const speed = input.slow ? SLOW_SPEED : ship.speed;

  // 2. Movement: a pointer target is approached no faster than the keys would move.
  const shipX0 = state.x;
  const shipY0 = state.y;
  const reach = speed * step;
  if (Number.isFinite(input.x) && Number.isFinite(input.y)) {
    const dx = clamp(input.x, SKY_FIELD.minX, SKY_FIELD.maxX) - state.x;
    const dy = clamp(input.y, SKY_FIELD.minY, SKY_FIELD.maxY) - state.y;
    const distance = Math.hypot(dx, dy);
    const share = distance > reach ? reach / distance : 1;
    state.x += dx * share;
    state.y += dy * share;
  } else {
    const dx = (input.right ? 1 : 0) - (input.left ? 1 : 0);
    const dy = (input.down ? 1 : 0) - (input.up ? 1 : 0);
    const length = Math.hypot(dx, dy);
    if (length > 0) {
      state.x += (dx / length) * reach;
      state.y += (dy / length) * reach;
    }
  }
  state.x = clamp(state.x, SKY_FIELD.minX, SKY_FIELD.maxX);
  state.y = clamp(state.y, SKY_FIELD.minY, SKY_FIELD.maxY);

  // 3. Automatic fire.
  state.fireClock -= step;
  if (state.fireClock <= 0) {
    state.fireClock = ship.interval * 0.85 ** state.upgrades.rapid;
    fire(state, ship);
  }

  // 4. Orbit shots: two at a time, thrown up and curving back down through the field.
  if (state.upgrades.orbit > 0) {
    state.orbitClock -= step;
    if (state.orbitClock <= 0) {
      state.orbitClock = 2.3 - 0.4 * state.upgrades.orbit;
      addShot(state, ship, state.x - 12, state.y, -130, -330, true);
      addShot(state, ship, state.x + 12, state.y, 130, -330, true);
    }
  }

  // 5–6. Spawning and enemy movement; where each enemy started this step, for the swept hits.
  state.spawnClock = Math.max(0, state.spawnClock - step);
  if (state.spawnClock <= 0 && state.enemies.length < LIMITS.enemies) {
    if (SKY_BOSSES[wave]) {
      if (!state.bossSpawned) spawnBoss(state);
    } else if (state.spawned < sectorSize(wave)) {
      spawnEnemy(state);
    }
  }
  const enemyX0 = state.enemies.map((enemy) => enemy.x);
  const enemyY0 = state.enemies.map((enemy) => enemy.y);
  for (const enemy of state.enemies) moveEnemy(state, enemy, step);

  // 7. Enemy fire, only from the upper part of the field.
  for (const enemy of state.enemies) {
    const armed = enemy.y >= 0 && enemy.y <= 400;
    enemy.fire = Math.max(armed ? -1 : 0, enemy.fire - step);
    if (armed && enemy.fire <= 0) enemyFire(state, enemy);
  }

  // 8–10. Shots move and hit the enemies their path met this step, nearest first. Destroyed
  // enemies stay in the list (hp ≤ 0) until every shot has been through, so the starts line up.
  for (const shot of state.shots) {
    const sx = shot.x;
    const sy = shot.y;
    shot.x += shot.vx * step;
    shot.y += shot.vy * step;
    if (shot.orbit) shot.vy += 280 * step;
    shot.age += step;
    if (shot.age >= SHOT_AGE || outside(shot)) {
      shot.spent = true;
      continue;
    }
    let met = null;
    state.enemies.forEach((enemy, i) => {
      if (enemy.hp <= 0 || shot.hits.includes(enemy.id)) return;
      const half = ENEMY_REACH[enemy.kind];
      const t = segmentEntersBox(sx - enemyX0[i], sy - enemyY0[i], shot.x - enemy.x, shot.y - enemy.y, half, half);
      if (t !== null) (met ||= []).push([t, enemy]);
    });
    if (!met) continue;
    met.sort((a, b) => a[0] - b[0]);
    for (const [, enemy] of met) {
      if (enemy.hp <= 0) continue;
      const close = ship.id === 'ember' && Math.hypot(enemy.x - state.x, enemy.y - state.y) <= 170;
      shot.hits.push(enemy.id);
      hurt(state, enemy, shot.damage * (close ? 1.5 : 1));
      if (shot.pierce <= 0) {
        shot.spent = true;
        break;
      }
      shot.pierce -= 1;
    }
  }
  state.shots = state.shots.filter((shot) => !shot.spent);

  // Enemy bullets and bodies against the ship, both moving this step.
  const hitsShip = (x0, y0, x1, y1, reach) => segmentPassesWithin(x0 - shipX0, y0 - shipY0, x1 - state.x, y1 - state.y, reach);
  state.bullets = state.bullets.filter((bullet) => {
    const bx = bullet.x;
    const by = bullet.y;
    bullet.x += bullet.vx * step;
    bullet.y += bullet.vy * step;
    if (outside(bullet)) return false;
    if (!hitsShip(bx, by, bullet.x, bullet.y, BULLET_REACH)) return true;
    damageShip(state);
    return false;
  });
  state.enemies.forEach((enemy, i) => {
    if (enemy.hp > 0 && hitsShip(enemyX0[i], enemyY0[i], enemy.x, enemy.y, BODY_REACH[enemy.kind])) damageShip(state);
  });

  // Destroyed enemies leave; those that slip past the bottom cost points.
  state.enemies = state.enemies.filter((enemy) => {
    if (enemy.hp <= 0) return false;
    if (enemy.y <= ESCAPE_Y) return true;
    state.score = Math.max(0, state.score - ESCAPE_COST);
    return false;
  });

  // Pickups fall and are taken.
  state.drops = state.drops.filter((drop) => {
    const dy = drop.y;
    drop.y += 65 * step;
    if (drop.y > ESCAPE_Y) return false;
    if (!hitsShip(drop.x, dy, drop.x, drop.y, PICKUP_REACH)) return true;
    if (drop.type === 'repair') {
      state.hp = Math.min(3, state.hp + 1);
    } else {
      state.weapon = Math.min(MAX_LEVEL, state.weapon + 1);
      state.score += 50;
    }
    return false;
  });

  for (const effect of state.effects) effect.life -= step;
  state.effects = state.effects.filter((effect) => effect.life > 0);

  // 12. The next sector.
  endSectorIfClear(state);
}

/** Clears the screen: bullets vanish, enemies take heavy damage, brief invincibility. True when used. */
export function skyBomb(state) {
  if (skyWaiting(state) || state.bombs <= 0) return false;
  state.bombs -= 1;
  state.bullets = [];
  state.invincible = Math.max(state.invincible, 1);
  for (const enemy of state.enemies) hurt(state, enemy, enemy.kind === 'boss' ? 24 : 99);
  state.enemies = state.enemies.filter((enemy) => enemy.hp > 0);
  endSectorIfClear(state);
  return true;
}

/** Installs an upgrade on offer; true when it was one. */
export function chooseSkyUpgrade(state, id) {
  if (state.ended || !state.choices.includes(id)) return false;
  state.upgrades[id] = Math.min(MAX_LEVEL, state.upgrades[id] + 1);
  if (id === 'shield') {
    state.hp = Math.min(3, state.hp + 1);
    state.shield = Math.min(2, state.shield + 1);
  }
  if (id === 'bomb') state.bombs = Math.min(3, state.bombs + 1);
  state.choices = [];
  return true;
}

/** The boss sector's boss name, or null in a normal sector. */
export function skyBossName(wave) {
  return SKY_BOSSES[wave] ? SKY_BOSSES[wave].name : null;
}

// ---------------------------------------------------------------------------------------------
// Restoring a stored flight.

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const num = (value) => typeof value === 'number' && Number.isFinite(value);
const inRange = (value, min, max) => num(value) && value >= min && value <= max;
const intInRange = (value, min, max) => Number.isInteger(value) && value >= min && value <= max;
const within = (item) => Math.abs(item.x) <= STORED_REACH_X && Math.abs(item.y) <= STORED_REACH_Y;

// Reads one stored list: null when the list or one of its entries is invalid; entries whose
// position lies out of reach are dropped (they would have left the field anyway).
function readList(raw, cap, read) {
  if (raw === undefined) return [];
  if (!Array.isArray(raw) || raw.length > cap) return null;
  const list = [];
  for (const entry of raw) {
    if (!isObject(entry) || !num(entry.x) || !num(entry.y)) return null;
    const item = read(entry);
    if (item === null) return null;
    if (within(item)) list.push(item);
  }
  return list;
}

function readBullet(entry) {
  const { x, y, vx, vy } = entry;
  return inRange(vx, -300, 300) && inRange(vy, -300, 300) ? { x, y, vx, vy } : null;
}

function readShot(entry) {
  const { x, y, vx, vy, damage, pierce, age, hits = [], orbit } = entry;
  if (!inRange(vx, -300, 300) || !inRange(vy, -700, 700) || !inRange(age, 0, SHOT_AGE)) return null;
  if (!inRange(damage, 0, 3) || !inRange(pierce, 0, 3)) return null;
  if (!Array.isArray(hits) || hits.length > 4 || !hits.every(num)) return null;
  if (orbit !== undefined && typeof orbit !== 'boolean') return null;
  const shot = { x, y, vx, vy, damage, pierce, age, hits: [...hits] };
  if (orbit) shot.orbit = true;
  return shot;
}

function readEnemy(entry, version, wave) {
  const { id, kind, x, y, hp, age, fire } = entry;
  if (!num(id) || !Object.hasOwn(ENEMY_REACH, kind)) return null;
  if (!num(hp) || hp <= 0 || hp > 200 || !num(age) || age < 0 || !inRange(fire, -1, 3)) return null;
  const enemy = { id, kind, x, y, hp, age, fire };
  if (kind === 'boss') {
    const stored = version === 1 ? 160 : entry.maxHp;
    const maxHp = stored === undefined ? (SKY_BOSSES[wave] || SKY_BOSSES[8]).hp : stored;
    if (!num(maxHp) || maxHp <= 0 || maxHp > 200) return null;
    enemy.maxHp = maxHp;
  }
  return enemy;
}

function readDrop(entry) {
  return entry.type === 'power' || entry.type === 'repair' ? { x: entry.x, y: entry.y, type: entry.type } : null;
}

function readEffect(entry) {
  const { x, y, life, max, boss } = entry;
  if (!num(life) || life <= 0 || life > 1 || !num(max) || max <= 0 || max > 1) return null;
  return { x, y, life, max, boss: boss === true };
}

/** The stored flight as a fresh state, or null when it cannot be continued. */
export function restoreSky(raw) {
  if (!isObject(raw) || (raw.version !== 1 && raw.version !== 2) || raw.ended === true) return null;
  const v1 = raw.version === 1;
  if (raw.hangar !== undefined && typeof raw.hangar !== 'boolean') return null;
  const ship = v1 || raw.ship === undefined ? 'needle' : raw.ship;
  if (!shipById(ship)) return null;
  const state = createSky(ship, 0);
  const take = (key) => (raw[key] === undefined ? state[key] : raw[key]);

  const rng = take('rng');
  if (!Number.isInteger(rng) || rng < 0 || rng > 4294967295) return null;
  const scalars = {
    time: [0, 100000], wave: [1, SKY_SECTORS, true], spawned: [0, 32, true], score: [0, 1e8, true],
    kills: [0, 10000, true], weapon: [1, 3, true], bombs: [0, 3, true], hp: [1, 3, true],
    shield: [0, 2, true], invincible: [0, 2], x: [SKY_FIELD.minX, SKY_FIELD.maxX],
    y: [SKY_FIELD.minY, SKY_FIELD.maxY], spawnClock: [-1, 3], fireClock: [-0.1, 0.3], orbitClock: [-100000, 3],
  };
  for (const [key, [min, max, integer]] of Object.entries(scalars)) {
    const value = take(key);
    if (integer ? !intInRange(value, min, max) : !inRange(value, min, max)) return null;
    state[key] = value;
  }
  state.rng = rng;

  if (!v1) {
    const upgrades = take('upgrades');
    if (!isObject(upgrades)) return null;
    for (const id of upgradeIds) {
      const level = upgrades[id] === undefined ? 0 : upgrades[id];
      if (!intInRange(level, 0, MAX_LEVEL)) return null;
      state.upgrades[id] = level;
    }
    const choices = take('choices');
    if (!Array.isArray(choices) || choices.length > 3 || new Set(choices).size !== choices.length) return null;
    if (!choices.every((id) => upgradeIds.includes(id) && state.upgrades[id] < MAX_LEVEL)) return null;
    state.choices = [...choices];
  }

  const lists = {
    bullets: readList(raw.bullets, LIMITS.bullets, readBullet),
    shots: readList(raw.shots, LIMITS.shots, readShot),
    enemies: readList(raw.enemies, LIMITS.enemies, (entry) => readEnemy(entry, raw.version, state.wave)),
    drops: readList(raw.drops, LIMITS.drops, readDrop),
    effects: v1 ? [] : readList(raw.effects, LIMITS.effects, readEffect),
  };
  for (const [key, list] of Object.entries(lists)) {
    if (list === null) return null;
    state[key] = list;
  }
  state.bossSpawned = raw.bossSpawned === true;
  state.hangar = raw.hangar === true;
  return state;
}

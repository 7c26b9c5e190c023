import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIELD, LEVELS, BRICK_WIDTH, BALL_RADIUS, PADDLE_Y, createArcadeLevel, createArcadeState, serializeArcadeRun,
  restoreArcadeRun, paddleWidth, launchArcade, sweepCircleRect, applyArcadePowerup, chooseArcadeUpgrade,
  stepArcade, stageSpeed, comboMultiplier,
} from './engine.js';

const copy = (value) => JSON.parse(JSON.stringify(value));
const near = (actual, expected, what, tolerance = 1e-9) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} vs ${expected}`);

/** A playing expedition whose only ball is given; bricks as listed (default: none but one far away). */
function playing(ball, bricks) {
  const state = createArcadeState({});
  state.phase = 'playing';
  state.balls = [{ id: 1, trail: [], ...ball }];
  state.nextBallId = 2;
  // One brick tucked in the top-left corner keeps the stage from counting as cleared.
  state.bricks = bricks || [{ id: 0, x: 30, y: 74, w: 10, h: 10, hp: 1, maxHp: 1, power: null, row: 0 }];
  return state;
}

const brick = (fields) => ({ id: 5, x: 400, y: 200, w: BRICK_WIDTH, h: 23, hp: 1, maxHp: 1, power: null, row: 0, ...fields });

/** Distance from a point to a rectangle (0 inside). */
function distanceToRect(x, y, rect) {
  const dx = Math.max(rect.x - x, 0, x - (rect.x + rect.w));
  const dy = Math.max(rect.y - y, 0, y - (rect.y + rect.h));
  return Math.hypot(dx, dy);
}

test('stage geometry: eleven columns across 824 with gaps of 7, rows 32 apart', () => {
  near(BRICK_WIDTH, (824 - 70) / 11, 'width');
  const first = createArcadeLevel(0);
  assert.equal(first.length, 7 + 7 + 7 + 5);
  const powered = first.filter((b) => b.power).map((b) => [b.id, b.power, b.hp]);
  assert.deepEqual(powered, [[37, 'multi', 1], [39, 'wide', 1]]);
  const b = first.find((x) => x.id === 14);
  assert.deepEqual([b.row, b.hp, b.maxHp, b.y, b.h], [1, 2, 2, 144, 23]);
  near(b.x, 68 + 3 * (BRICK_WIDTH + 7), 'x of column 3');
  const last = createArcadeLevel(3).find((x) => x.id === 10);
  near(last.x + last.w, 892, 'the last column ends 40 inside the right wall');
  assert.deepEqual(LEVELS.map((_, i) => createArcadeLevel(i).length), [26, 40, 24, 52, 46]);
});

test('launch: up and right with an odd number of lives, up and left with an even one', () => {
  for (const [lives, sign] of [[3, 1], [2, -1], [5, 1], [4, -1], [1, 1]]) {
    const state = createArcadeState({});
    state.lives = lives;
    assert.equal(launchArcade(state), true);
    const [ball] = state.balls;
    assert.equal(Math.sign(ball.vx), sign, `${lives} lives`);
    near(ball.vx, sign * 0.32 * 350, 'sideways');
    near(Math.hypot(ball.vx, ball.vy), 350, 'speed');
    assert.ok(ball.vy < 0);
    assert.deepEqual(state.events, [380]);
    assert.equal(launchArcade(state), false, 'only from ready');
  }
  const later = createArcadeState({});
  later.level = 2;
  later.elapsed = 400;
  assert.equal(stageSpeed(later), 420 + 110);
  later.level = 4;
  later.elapsed = 20;
  assert.equal(stageSpeed(later), 475 + 15);
});

test('sweepCircleRect: faces, rounded corners, direction and tolerance', () => {
  const rect = { x: 100, y: 100, w: 50, h: 20 };
  const cases = [
    ['left face', { x: 80, y: 110 }, [20, 0], { t: 13 / 20, nx: -1, ny: 0 }],
    ['right face', { x: 170, y: 105 }, [-20, 0], { t: 13 / 20, nx: 1, ny: 0 }],
    ['top face', { x: 120, y: 80 }, [0, 20], { t: 13 / 20, nx: 0, ny: -1 }],
    ['bottom face', { x: 120, y: 140 }, [5, -20], { t: 13 / 20, nx: 0, ny: 1 }],
    ['moving away from the face', { x: 80, y: 110 }, [-20, 0], null],
    ['passing beside', { x: 80, y: 130 }, [100, 0], null],
    ['too short to reach', { x: 80, y: 110 }, [12.9, 0], null],
    ['touching at the start', { x: 93, y: 110 }, [5, 0], { t: 0, nx: -1, ny: 0 }],
    ['just past the end of the move, within tolerance', { x: 80, y: 110 }, [12.99999, 0], { t: 13 / 12.99999, nx: -1, ny: 0 }],
  ];
  for (const [name, ball, [dx, dy], expected] of cases) {
    const hit = sweepCircleRect(ball, dx, dy, rect);
    if (!expected) {
      assert.equal(hit, null, name);
      continue;
    }
    assert.ok(hit, name);
    near(hit.t, expected.t, `${name} t`);
    near(hit.nx, expected.nx, `${name} nx`);
    near(hit.ny, expected.ny, `${name} ny`);
  }

  // Falling just beside the left edge: the corner's circle answers with a normal that leans
  // left, where a face extended past its end would have sent the ball straight back up.
  const graze = sweepCircleRect({ x: 96, y: 80 }, 0, 20, rect);
  assert.ok(graze);
  near(graze.t, (20 - Math.sqrt(33)) / 20, 'corner time');
  near(graze.nx, -4 / 7, 'corner normal x');
  near(graze.ny, -Math.sqrt(33) / 7, 'corner normal y');

  // Passing the corner diagonally 7.5 away: it crosses the grown rectangle's square corner, but
  // not the rounded one, so there is no contact.
  assert.equal(sweepCircleRect({ x: 80, y: 109.4 }, 30, -30, rect), null);
});

test('a ball never passes through or sticks in a brick at the highest speeds', () => {
  // Balls aimed from all around at a lone brick at 800 units/s (the fastest a stored ball may
  // go) in steps of the largest frame: after every step the ball is clear of the brick, and every
  // path that crossed it left the brick damaged.
  const target = brick({ x: 420, y: 250, hp: 100, maxHp: 100 });
  let hits = 0;
  for (let angle = 0; angle < 2 * Math.PI; angle += Math.PI / 37) {
    for (const offset of [-44, -37, -30, -20, -8.3, 0, 11, 29, 36.2, 40, 43]) {
      for (const speed of [690, 800]) {
        const cx = target.x + target.w / 2;
        const cy = target.y + target.h / 2;
        const ux = Math.cos(angle);
        const uy = Math.sin(angle);
        // Start 150 back along the direction, shifted sideways by `offset`.
        const x = cx - ux * 150 - uy * offset;
        const y = cy - uy * 150 + ux * offset;
        const state = playing({ x, y, vx: ux * speed, vy: uy * speed }, [{ ...target }]);
        state.shield = 0;
        const before = 100;
        for (let step = 0; step < 4; step += 1) {
          stepArcade(state, 0.12);
          for (const ball of state.balls) {
            assert.ok(distanceToRect(ball.x, ball.y, target) >= BALL_RADIUS - 1e-6, `angle ${angle} offset ${offset}: inside`);
          }
        }
        // Would the straight path have come within the radius of the brick?
        let crossed = false;
        for (let k = 0; k <= 600 && !crossed; k += 1) {
          const s = (k / 600) * 300;
          crossed = distanceToRect(x + ux * s, y + uy * s, target) < BALL_RADIUS - 1e-3;
        }
        const damaged = state.bricks[0].hp < before;
        if (crossed) assert.equal(damaged, true, `angle ${angle} offset ${offset} speed ${speed}: passed through`);
        if (damaged) hits += 1;
      }
    }
  }
  assert.ok(hits > 300, `hits ${hits}`);
});

test('at full speed through a dense formation the ball stays clear of every brick and inside the walls', () => {
  for (const level of [3, 4]) {
    const state = createArcadeState({});
    state.level = level;
    state.bricks = createArcadeLevel(level).map((b) => ({ ...b, hp: 1e6, maxHp: 1e6 }));
    state.shield = 3;
    state.phase = 'playing';
    state.balls = [{ id: 1, x: 300, y: 420, vx: 420, vy: -520, trail: [] }];
    for (let frame = 0; frame < 60 * 30; frame += 1) {
      state.shield = 3;
      state.target = state.balls[0] ? state.balls[0].x : state.target;
      stepArcade(state, frame % 7 === 0 ? 0.12 : 1 / 60);
      const [ball] = state.balls;
      assert.ok(ball, `level ${level} frame ${frame}: ball lost`);
      for (const b of state.bricks) assert.ok(distanceToRect(ball.x, ball.y, b) >= BALL_RADIUS - 1e-6, `frame ${frame} in brick ${b.id}`);
      assert.ok(ball.x >= FIELD.left + BALL_RADIUS - 1e-6 && ball.x <= FIELD.right - BALL_RADIUS + 1e-6 && ball.y >= FIELD.top + BALL_RADIUS - 1e-6, `frame ${frame} outside`);
      assert.ok(Math.abs(ball.vy) >= 95 - 1e-9, 'never flat');
    }
  }
});

test('the paddle: the exact centre sends +38 sideways, the edges the widest angles, speed rises by 3', () => {
  const cases = [
    // ball x relative to the paddle centre → expected sideways speed
    { offset: 0, paddleVx: 0, vx: 38 },
    { offset: -1, paddleVx: 0, vx: -38 },
    { offset: 56, paddleVx: 0, vx: Math.sin(1.07 * 0.98) * 353 },
    { offset: -61, paddleVx: 0, vx: -Math.sin(1.07 * 0.98) * 353 },
    { offset: 28, paddleVx: 0, vx: Math.sin(1.07 * 0.5) * 353 },
  ];
  for (const { offset, vx } of cases) {
    const state = playing({ x: 480 + offset, y: PADDLE_Y - 30, vx: 0, vy: 350 });
    state.combo = 7;
    stepArcade(state, 0.1);
    const [ball] = state.balls;
    near(ball.vx, vx, `offset ${offset}`, 1e-6);
    near(Math.hypot(ball.vx, ball.vy), 353, 'speed + 3', 1e-6);
    assert.ok(ball.vy < 0 && ball.y < PADDLE_Y - BALL_RADIUS);
    assert.equal(state.combo, 0, 'the combo resets');
    assert.ok(state.events.includes(230));
  }
  // A moving paddle adds a tenth of its velocity.
  const moving = playing({ x: 540, y: PADDLE_Y - 30, vx: 0, vy: 350 });
  moving.keys.right = true;
  stepArcade(moving, 0.1);
  near(moving.paddleVx, 600, 'paddle velocity');
  near(moving.balls[0].vx, 60, 'the centre of a paddle moving right');
});

test('walls and bricks reflect; a nearly flat bounce keeps a vertical speed of 95', () => {
  const wall = playing({ x: 40, y: 300, vx: -400, vy: -30 });
  stepArcade(wall, 1 / 60);
  const [ball] = wall.balls;
  near(ball.vy, -95, 'vertical', 1e-9);
  near(Math.hypot(ball.vx, ball.vy), Math.hypot(400, 30), 'speed kept', 1e-6);
  assert.ok(ball.vx > 0);

  const top = playing({ x: 400, y: 82, vx: 200, vy: -300 });
  stepArcade(top, 1 / 60);
  assert.deepEqual([top.balls[0].vx, top.balls[0].vy], [200, 300]);
});

test('bricks: damage, combo multiplier, points, sounds, drops', () => {
  assert.deepEqual([1, 4, 5, 8, 9, 17, 40].map(comboMultiplier), [1, 1, 2, 2, 3, 5, 5]);
  const state = playing({ x: 440, y: 260, vx: 0, vy: -400 }, [brick({ x: 400, y: 200, hp: 2, maxHp: 2, row: 3 }), brick({ id: 6, x: 30, y: 74, w: 10, h: 10 })]);
  state.combo = 4;
  stepArcade(state, 0.12);
  assert.equal(state.bricks[0].hp, 1);
  assert.equal(state.combo, 5);
  assert.equal(state.score, 25 * 2);
  assert.ok(state.events.includes(330 + 80 * 2 + 22 * 3));
  assert.deepEqual([state.maxCombo, state.bestCombo], [5, 5]);

  const power = playing({ x: 440, y: 260, vx: 0, vy: -400 }, [brick({ x: 400, y: 200, power: 'wide' }), brick({ id: 6, x: 30, y: 74, w: 10, h: 10 })]);
  stepArcade(power, 0.02);
  stepArcade(power, 0.1);
  assert.equal(power.score, 100);
  assert.equal(power.drops.length, 1);
  assert.equal(power.drops[0].type, 'wide');
  assert.ok(Math.abs(power.drops[0].y - (211.5 + 103 * 0.1)) < 1e-6 || power.drops[0].y > 211.5);
});

test('power-ups: caught over the paddle band; wide, shield and multi (never more than five balls)', () => {
  const state = playing({ x: 200, y: 300, vx: 0, vy: -400 });
  state.drops = [{ x: 480 + 56 + 12, y: 470, type: 'wide', vy: 103, age: 1 }, { x: 480 + 56 + 13, y: 470, type: 'shield', vy: 103, age: 1 }];
  stepArcade(state, 0.01);
  assert.deepEqual([state.wideTime, paddleWidth(state), state.score, state.drops.length], [18, 162, 100, 1]);
  assert.deepEqual(state.events, [780]);

  const shield = createArcadeState({});
  for (let i = 0; i < 4; i += 1) applyArcadePowerup(shield, 'shield');
  assert.equal(shield.shield, 3);

  for (const [count, after] of [[1, 3], [3, 5], [4, 5], [5, 5]]) {
    const multi = playing({ x: 300, y: 300, vx: 300, vy: 300 });
    for (let i = 1; i < count; i += 1) multi.balls.push({ id: 10 + i, x: 300, y: 300, vx: -300, vy: -300, trail: [] });
    multi.nextBallId = 20;
    applyArcadePowerup(multi, 'multi');
    assert.equal(multi.balls.length, after, `${count} balls`);
    for (const ball of multi.balls.slice(count)) {
      near(Math.hypot(ball.vx, ball.vy), Math.hypot(300, 300), 'same speed', 1e-6);
      assert.ok(ball.vy <= -120, 'heading up');
      assert.ok(ball.id >= 20);
    }
  }
});

test('a safety line bounces back one ball that would have been lost and is used up', () => {
  const state = playing({ x: 100, y: 500, vx: 0, vy: 400 });
  state.shield = 1;
  stepArcade(state, 0.05);
  assert.equal(state.shield, 0);
  assert.ok(state.balls[0].vy < 0 && state.balls[0].y < 516);
  assert.ok(state.events.includes(550));

  const none = playing({ x: 100, y: 500, vx: 0, vy: 400 });
  stepArcade(none, 0.12);
  stepArcade(none, 0.12);
  assert.equal(none.phase, 'ready', 'without a line the ball is lost');
});

test('losing the last ball costs a life; the next launch goes the other way; no lives is over', () => {
  const state = createArcadeState({});
  state.wideTime = 5;
  launchArcade(state);
  assert.ok(state.balls[0].vx > 0);
  state.balls[0] = { ...state.balls[0], x: 100, y: 550, vx: 0, vy: 500 };
  stepArcade(state, 0.05);
  assert.deepEqual([state.phase, state.lives, state.combo, state.wideTime, state.balls.length], ['ready', 2, 0, 0, 1]);
  assert.deepEqual([state.balls[0].x, state.balls[0].y], [state.paddle, 469]);
  assert.ok(state.events.includes(130));
  launchArcade(state);
  assert.ok(state.balls[0].vx < 0);

  state.lives = 1;
  state.balls = [{ id: 9, x: 100, y: 550, vx: 0, vy: 500, trail: [] }];
  stepArcade(state, 0.05);
  assert.equal(state.phase, 'over');
  assert.equal(serializeArcadeRun(state), null);
});

test('clearing a stage: bonus, supplies, the next stage; the fifth stage wins without supplies', () => {
  const state = playing({ x: 440, y: 260, vx: 0, vy: -400 }, [brick({ x: 400, y: 200 })]);
  state.lives = 2;
  state.wideTime = 3;
  state.keys.left = true;
  stepArcade(state, 0.12);
  assert.equal(state.phase, 'upgrade');
  assert.equal(state.score, 100 + 500 + 200);
  assert.deepEqual([state.balls.length, state.drops.length, state.keys.left, state.selectedUpgrade], [0, 0, false, 0]);
  assert.ok(state.events.includes(740));

  const supplies = [
    [0, { baseWidth: 112 + 16 }], [1, { lives: 3 }], [2, { shield: 1 }],
  ];
  for (const [index, expected] of supplies) {
    const chosen = copy(state);
    chosen.events = [];
    assert.equal(chooseArcadeUpgrade(chosen, index), true);
    for (const [key, value] of Object.entries(expected)) assert.equal(chosen[key], value, `supply ${index}`);
    assert.deepEqual([chosen.phase, chosen.level, chosen.highestLevel, chosen.elapsed, chosen.combo, chosen.wideTime], ['ready', 1, 2, 0, 0, 0]);
    assert.deepEqual(chosen.bricks.map((b) => b.id), createArcadeLevel(1).map((b) => b.id));
    assert.equal(chosen.balls.length, 1);
    assert.deepEqual(chosen.events, [640]);
  }
  const capped = copy(state);
  Object.assign(capped, { baseWidth: 190, lives: 5, shield: 3 });
  chooseArcadeUpgrade(copy(capped), 0);
  const widths = [0, 1, 2].map((i) => { const c = copy(capped); chooseArcadeUpgrade(c, i); return [c.baseWidth, c.lives, c.shield]; });
  assert.deepEqual(widths, [[192, 5, 3], [190, 5, 3], [190, 5, 3]]);
  assert.equal(chooseArcadeUpgrade(copy(state), 3), false);

  const finale = playing({ x: 440, y: 260, vx: 0, vy: -400 }, [brick({ x: 400, y: 200 })]);
  finale.level = 4;
  stepArcade(finale, 0.12);
  assert.deepEqual([finale.phase, finale.wins], ['won', 1]);
  assert.ok(finale.events.includes(880));
  assert.equal(chooseArcadeUpgrade(finale, 0), false);
});

test('a single step of 0.5 s advances the game by 0.12 s only', () => {
  const state = playing({ x: 400, y: 300, vx: 0, vy: -100 });
  stepArcade(state, 0.5);
  near(state.elapsed, 0.12, 'elapsed');
  near(state.balls[0].y, 300 - 12, 'ball');
  stepArcade(state, -1);
  stepArcade(state, NaN);
  near(state.elapsed, 0.12, 'no time');
});

test('the paddle follows keys at 600/s and pointers at up to 1050/s, inside the walls', () => {
  const state = createArcadeState({});
  state.keys.left = true;
  stepArcade(state, 0.1);
  near(state.paddle, 480 - 60, 'keys');
  near(state.balls[0].x, state.paddle, 'the waiting ball follows');
  state.keys.left = false;
  state.target = 2000;
  stepArcade(state, 0.1);
  near(state.paddle, 420 + 105, 'pointer');
  for (let i = 0; i < 20; i += 1) stepArcade(state, 0.1);
  near(state.paddle, FIELD.right - 56, 'wall');
});

test('checkpoints: restored when everything holds, ignored otherwise', () => {
  const base = createArcadeState({ best: 10 });
  launchArcade(base);
  for (let i = 0; i < 20; i += 1) stepArcade(base, 1 / 60);
  const run = copy(serializeArcadeRun(base));
  const restored = createArcadeState({ best: 10, run });
  assert.deepEqual(serializeArcadeRun(restored), run);

  const broken = [
    ['version 2', (r) => { r.version = 2; }],
    ['phase won', (r) => { r.phase = 'won'; }],
    ['level 5', (r) => { r.level = 5; }],
    ['fractional score', (r) => { r.score = 1.5; }],
    ['lives 0', (r) => { r.lives = 0; }],
    ['lives 6', (r) => { r.lives = 6; }],
    ['maxCombo below combo', (r) => { r.combo = 5; r.maxCombo = 4; }],
    ['width 111', (r) => { r.baseWidth = 111; }],
    ['width 193', (r) => { r.baseWidth = 193; }],
    ['wide too long', (r) => { r.wideTime = 18.5; }],
    ['shield 4', (r) => { r.shield = 4; }],
    ['paddle outside', (r) => { r.paddle = 20; }],
    ['target infinite', (r) => { r.target = null; }],
    ['selected 3', (r) => { r.selectedUpgrade = 3; }],
    ['nextBallId 0', (r) => { r.nextBallId = 0; }],
    ['a brick missing', (r) => { r.bricks.pop(); }],
    ['a brick of another stage', (r) => { r.bricks[0].id = 0; }],
    ['brick hp above its maximum', (r) => { r.bricks[0].hp = 2; }],
    ['no standing brick while playing', (r) => { r.bricks.forEach((b) => { b.hp = 0; }); }],
    ['six balls', (r) => { r.balls = Array.from({ length: 6 }, (_, i) => ({ ...r.balls[0], id: i })); r.nextBallId = 9; }],
    ['no ball while playing', (r) => { r.balls = []; }],
    ['repeated ball id', (r) => { r.balls.push({ ...r.balls[0] }); }],
    ['ball id not below nextBallId', (r) => { r.balls[0].id = r.nextBallId; }],
    ['ball beyond the wall', (r) => { r.balls[0].x = FIELD.left + BALL_RADIUS - 0.2; }],
    ['ball below the lost line', (r) => { r.balls[0].y = 555.2; }],
    ['ball too slow', (r) => { r.balls[0].vx = 50; r.balls[0].vy = -50; }],
    ['ball too fast sideways', (r) => { r.balls[0].vx = 801; }],
    ['unknown drop', (r) => { r.drops = [{ x: 100, y: 300, type: 'laser', vy: 103, age: 0 }]; }],
    ['drop outside the field', (r) => { r.drops = [{ x: 20, y: 300, type: 'wide', vy: 103, age: 0 }]; }],
    ['drop below where drops are gone', (r) => { r.drops = [{ x: 100, y: 560.5, type: 'wide', vy: 103, age: 0 }]; }],
    ['drop rising', (r) => { r.drops = [{ x: 100, y: 300, type: 'wide', vy: -1, age: 0 }]; }],
    ['seventeen drops', (r) => { r.drops = Array(17).fill({ x: 100, y: 300, type: 'wide', vy: 103, age: 0 }); }],
  ];
  for (const [name, breakIt] of broken) {
    const record = copy(run);
    breakIt(record);
    const state = createArcadeState({ best: 10 });
    const before = copy(serializeArcadeRun(state));
    assert.equal(restoreArcadeRun(state, record), false, name);
    assert.deepEqual(serializeArcadeRun(state), before, `${name}: unchanged`);
  }
  const fresh = createArcadeState({ best: 10, run: { ...run, bricks: run.bricks.slice(1) } });
  assert.deepEqual([fresh.phase, fresh.level, fresh.score, fresh.lives], ['ready', 0, 0, 3], 'a checkpoint that does not match its stage starts a fresh expedition');
});

test('restoring raises the records, clamps the paddle and puts a waiting ball on it', () => {
  const run = copy(serializeArcadeRun(createArcadeState({})));
  Object.assign(run, { level: 2, score: 5000, maxCombo: 30, paddle: 900, target: 5000, wideTime: 2, bricks: createArcadeLevel(2).map(({ id, hp }) => ({ id, hp })) });
  run.balls = [{ id: 1, x: 100, y: 300, vx: 0, vy: 0 }];
  const state = createArcadeState({ best: 100, highestLevel: 1, bestCombo: 3, wins: 2, run });
  assert.deepEqual([state.best, state.highestLevel, state.bestCombo, state.wins], [5000, 3, 30, 2]);
  assert.deepEqual([state.paddle, state.target], [FIELD.right - 81, FIELD.right - 81]);
  assert.deepEqual([state.balls[0].x, state.balls[0].y], [state.paddle, 469]);

  const upgrade = { ...run, phase: 'upgrade', balls: [], bricks: run.bricks.map(({ id }) => ({ id, hp: 0 })) };
  assert.equal(restoreArcadeRun(createArcadeState({}), upgrade), true);
  assert.equal(restoreArcadeRun(createArcadeState({}), { ...upgrade, level: 4, bricks: createArcadeLevel(4).map(({ id }) => ({ id, hp: 0 })) }), false, 'the last stage offers no supplies');
});

test('a checkpoint taken while a drop falls past a lost ball restores', () => {
  const state = playing({ x: 600, y: 540, vx: 0, vy: 400 }, createArcadeLevel(0));
  state.drops = [{ x: 300, y: 553, type: 'multi', vy: 103, age: 3 }];
  stepArcade(state, 0.04);
  assert.equal(state.phase, 'ready', 'the ball is lost');
  assert.ok(state.drops[0].y > 555 && state.drops[0].y <= 560, `drop at ${state.drops[0].y}`);
  const run = copy(serializeArcadeRun(state));
  const restored = createArcadeState({ run });
  assert.equal(restored.phase, 'ready');
  assert.deepEqual(serializeArcadeRun(restored), run);
  launchArcade(restored);
  stepArcade(restored, 0.05);
  assert.equal(restored.drops.length, 0, 'it falls on out of the field');
});

test('restore never throws on junk', () => {
  const junk = [null, 0, 'run', [], {}, { version: 1 }, { version: 1, phase: 'ready', bricks: 'x' }, { version: 1, phase: 'playing', level: 0, bricks: [null] }];
  for (const run of junk) {
    const state = createArcadeState({ run });
    assert.equal(state.phase, 'ready');
  }
  const records = createArcadeState({ best: -5, highestLevel: 99, wins: 'many', bestCombo: 2.7 });
  assert.deepEqual([records.best, records.highestLevel, records.wins, records.bestCombo], [0, 5, 0, 2]);
});

// A player of sorts: mostly follows the lowest falling ball with the pointer (off by a varying
// amount), sometimes steers with keys, launches, and picks supplies at random.
function playFrame(state, draw, plan) {
  if (draw() < 0.03) plan.offset = (draw() - 0.5) * 90;
  if (draw() < 0.01) plan.keys = draw() < 0.2 ? { left: draw() < 0.5, right: draw() < 0.5 } : null;
  if (plan.keys) {
    state.keys = { ...plan.keys };
  } else {
    state.keys = { left: false, right: false };
    const falling = state.balls.filter((b) => b.vy > 0).sort((a, b) => b.y - a.y)[0] || state.balls[0];
    if (falling) state.target = falling.x + plan.offset;
  }
  if (state.phase === 'ready' && draw() < 0.05) launchArcade(state);
  if (state.phase === 'upgrade' && draw() < 0.05) chooseArcadeUpgrade(state, Math.floor(draw() * 3));
  stepArcade(state, draw() < 0.1 ? 0.04 + draw() * 0.1 : 1 / 60);
  const events = state.events;
  state.events = [];
  return events;
}

const outcome = (state) => ({
  run: serializeArcadeRun(state), phase: state.phase, best: state.best, highestLevel: state.highestLevel,
  wins: state.wins, bestCombo: state.bestCombo, paddleVx: state.paddleVx, keys: state.keys,
});

/** A checkpoint waiting at the start of stage `level`, as a later expedition would save it. */
function stageStart(level) {
  return {
    version: 1, phase: 'ready', level, score: 0, lives: 5, combo: 0, maxCombo: 0, paddle: 480, target: 480,
    baseWidth: 144, wideTime: 0, shield: 1, elapsed: 0, selectedUpgrade: 0, nextBallId: 2,
    bricks: createArcadeLevel(level).map(({ id, hp }) => ({ id, hp })), balls: [{ id: 1, x: 480, y: 469, vx: 0, vy: 0 }], drops: [],
  };
}

test('long random expeditions: every one-second checkpoint restores to the same continuation', () => {
  const seen = { stages: new Set(), multi: 0, over: 0, won: 0, upgrades: 0 };
  for (const [seed, level] of [[11, 0], [12, 2], [13, 4]]) {
    const inputs = { rng: seed };
    const draw = () => {
      inputs.rng = (Math.imul(inputs.rng, 1664525) + 1013904223) >>> 0;
      return inputs.rng / 4294967296;
    };
    let state = createArcadeState({ run: stageStart(level) });
    const plan = { offset: 0, keys: null };
    for (let second = 0; second < 150; second += 1) {
      if (state.phase === 'won' || state.phase === 'over') {
        seen[state.phase] += 1;
        state = createArcadeState({ best: state.best, highestLevel: state.highestLevel, wins: state.wins, bestCombo: state.bestCombo, run: stageStart(level) });
      }
      const saved = { best: state.best, highestLevel: state.highestLevel, wins: state.wins, bestCombo: state.bestCombo, run: copy(serializeArcadeRun(state)) };
      const restored = createArcadeState(saved);
      restored.keys = { ...state.keys };
      assert.deepEqual(outcome(restored), { ...outcome(state), paddleVx: 0 }, `seed ${seed} second ${second}`);
      const replay = { ...inputs };
      const replayDraw = () => {
        replay.rng = (Math.imul(replay.rng, 1664525) + 1013904223) >>> 0;
        return replay.rng / 4294967296;
      };
      const replayPlan = { ...plan };
      for (let frame = 0; frame < 60; frame += 1) {
        const heard = playFrame(state, draw, plan);
        assert.deepEqual(playFrame(restored, replayDraw, replayPlan), heard, `seed ${seed} second ${second} sounds`);
        if (state.balls.length > 1) seen.multi += 1;
        if (state.phase === 'upgrade') seen.upgrades += 1;
        seen.stages.add(state.level);
      }
      assert.deepEqual(outcome(restored), outcome(state), `seed ${seed} second ${second}`);
    }
  }
  const summary = JSON.stringify({ ...seen, stages: [...seen.stages] });
  assert.ok(seen.stages.size >= 4 && seen.multi > 0 && seen.upgrades > 0 && seen.over + seen.won > 0, summary);
});

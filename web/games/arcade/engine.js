// Pocket breaker's simulation: five stages of bricks, a paddle, up to five balls, falling
// power-ups and supplies between stages. Free of the document and of timing: the game object
// feeds it elapsed time and input, and it queues its sounds as frequencies in `state.events`.
//
// Balls move in slices of at most 1/120 s; within a slice every contact is found exactly, as a
// swept circle against rectangles whose corners are rounded by the ball's radius, so a ball never
// passes through a brick or catches on the corner between two.

export const FIELD = Object.freeze({ width: 960, height: 540, left: 28, right: 932, top: 72 });
export const PADDLE_Y = 478;
export const PADDLE_HEIGHT = 15;
export const BALL_RADIUS = 7;
export const LOST_Y = 555;
export const DROP_GONE_Y = 560;
export const SAFETY_Y = 516;
export const MAX_BALLS = 5;

const BRICK_COLUMNS = 11;
const BRICK_GAP = 7;
export const BRICK_WIDTH = (824 - BRICK_GAP * 10) / BRICK_COLUMNS;
export const BRICK_HEIGHT = 23;

export const LEVELS = Object.freeze([
  { name: 'FIRST LIGHT', subtitle: '先找准角度，再击穿防线', speed: 350, rows: ['  1111111  ', '  1222221  ', '  1111111  ', '   1M1W1   '] },
  { name: 'SIDE A / SIDE B', subtitle: '从侧面绕过装甲，寻找连击路线', speed: 385, rows: ['2211   1122', '2111   1112', '11W1   1M11', ' 1111S1111 ', '  1222221  '] },
  { name: 'DIAMOND GROOVE', subtitle: '菱形核心 · 三层装甲', speed: 420, rows: ['     3     ', '    232    ', '   21112   ', '  21M1W12  ', '   21112   ', '    2S2    '] },
  { name: 'THE LONG PLAY', subtitle: '打开通道，让多重球进入上层', speed: 450, rows: ['33333333333', '11111111111', '2 2 2 2 2 2', '1M1 1W1 1S1', '2 2 2 2 2 2', '1111 M 1111'] },
  { name: 'ENCORE', subtitle: '终章 · 让每一次反弹都有方向', speed: 475, rows: ['3 3 333 3 3', '232 232 232', '12121212121', ' 1M1 W 1S1 ', '  2323232  ', '   11111   '] },
].map((level) => Object.freeze({ ...level, rows: Object.freeze(level.rows) })));

export const UPGRADES = Object.freeze([
  { name: 'LONG PLAYER', label: '加宽球拍', detail: '永久宽度 +16', icon: '↔' },
  { name: 'SECOND CHANCE', label: '修复一条生命', detail: '生命 +1 · 最多 5 条', icon: '+' },
  { name: 'SAFETY NET', label: '储备护盾', detail: '底部保护 +1 · 最多 3 层', icon: '◇' },
].map((upgrade) => Object.freeze(upgrade)));

export const POWER_COLORS = Object.freeze({ multi: '#e7ef83', wide: '#adcbd4', shield: '#edb89c' });

export const SOUNDS = Object.freeze({
  launch: 380, paddle: 230, power: 780, safety: 550, stage: 740, finale: 880, lost: 130, supply: 640,
});

const POWER_BY_CHAR = Object.freeze({ M: 'multi', W: 'wide', S: 'shield' });
const START_LIVES = 3;
const MAX_LIVES = 5;
const START_WIDTH = 112;
const MAX_WIDTH = 192;
const WIDE_BONUS = 50;
const WIDE_SECONDS = 18;
const MAX_SHIELD = 3;
const MAX_STEP = 0.12;
const SLICES_PER_SECOND = 120;
const MAX_CONTACTS = 12;
const TOLERANCE = 0.00001;
const NUDGE = 0.04;
const STALL_TIME = 0.00002;
const MIN_VERTICAL = 95;
const MAX_DROPS = 16;
const DROP_SPEED = 103;
const MAX_PARTICLES = 96;
const MAX_TEXTS = 16;

const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

/** The bricks of stage `index` (0 … 4), standing at full strength. */
export function createArcadeLevel(index) {
  const bricks = [];
  LEVELS[index].rows.forEach((text, row) => {
    [...text].forEach((ch, column) => {
      if (ch === ' ') return;
      const power = POWER_BY_CHAR[ch] || null;
      const hp = power ? 1 : Number(ch);
      bricks.push({
        id: row * BRICK_COLUMNS + column,
        x: 68 + column * (BRICK_WIDTH + BRICK_GAP),
        y: 112 + 32 * row,
        w: BRICK_WIDTH,
        h: BRICK_HEIGHT,
        hp,
        maxHp: hp,
        power,
        row,
      });
    });
  });
  return bricks;
}

/** The ball speed of the current stage: it rises slowly with the time spent in the stage. */
export function stageSpeed(state) {
  return Math.min(650, LEVELS[state.level].speed + Math.min(110, 0.75 * state.elapsed));
}

/** The paddle's current width, wide power-up included. */
export function paddleWidth(state) {
  return state.baseWidth + (state.wideTime > 0 ? WIDE_BONUS : 0);
}

function newBall(state) {
  const ball = { id: state.nextBallId, x: state.paddle, y: PADDLE_Y - BALL_RADIUS - 2, vx: 0, vy: 0, trail: [] };
  state.nextBallId += 1;
  return ball;
}

function clearEffects(state) {
  state.particles = [];
  state.texts = [];
  state.shake = 0;
}

function readRecords(saved) {
  const count = (value, min, max, fallback) => (Number.isFinite(value) ? clamp(Math.floor(value), min, max) : fallback);
  const source = saved && typeof saved === 'object' ? saved : {};
  return {
    best: count(source.best, 0, Number.MAX_SAFE_INTEGER, 0),
    highestLevel: count(source.highestLevel, 1, LEVELS.length, 1),
    wins: count(source.wins, 0, Number.MAX_SAFE_INTEGER, 0),
    bestCombo: count(source.bestCombo, 0, Number.MAX_SAFE_INTEGER, 0),
  };
}

/**
 * A new expedition carrying the saved records (`best`, `highestLevel`, `wins`, `bestCombo`),
 * continued from the saved checkpoint `run` when that restores.
 */
export function createArcadeState(saved) {
  const state = {
    ...readRecords(saved),
    phase: 'ready',
    level: 0,
    score: 0,
    lives: START_LIVES,
    combo: 0,
    maxCombo: 0,
    paddle: FIELD.width / 2,
    target: FIELD.width / 2,
    paddleVx: 0,
    baseWidth: START_WIDTH,
    wideTime: 0,
    shield: 0,
    balls: [],
    drops: [],
    bricks: createArcadeLevel(0),
    elapsed: 0,
    selectedUpgrade: 0,
    nextBallId: 1,
    keys: { left: false, right: false },
    events: [],
    particles: [],
    texts: [],
    shake: 0,
  };
  state.balls.push(newBall(state));
  if (saved && typeof saved === 'object' && saved.run) restoreArcadeRun(state, saved.run);
  return state;
}

/** The checkpoint of the expedition, or null outside the phases that can be resumed. */
export function serializeArcadeRun(state) {
  if (!['ready', 'playing', 'upgrade'].includes(state.phase)) return null;
  return {
    version: 1,
    phase: state.phase,
    level: state.level,
    score: state.score,
    lives: state.lives,
    combo: state.combo,
    maxCombo: state.maxCombo,
    paddle: state.paddle,
    target: state.target,
    baseWidth: state.baseWidth,
    wideTime: state.wideTime,
    shield: state.shield,
    elapsed: state.elapsed,
    selectedUpgrade: state.selectedUpgrade,
    nextBallId: state.nextBallId,
    bricks: state.bricks.map(({ id, hp }) => ({ id, hp })),
    balls: state.balls.map(({ id, x, y, vx, vy }) => ({ id, x, y, vx, vy })),
    drops: state.drops.map(({ x, y, type, vy, age }) => ({ x, y, type, vy, age })),
  };
}

const num = (value) => typeof value === 'number' && Number.isFinite(value);
const inRange = (value, min, max) => num(value) && value >= min && value <= max;
const intInRange = (value, min, max) => Number.isInteger(value) && value >= min && value <= max;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const POSITION_SLACK = 0.1;

/** Reads a checkpoint's balls, bricks and drops; null when any of them breaks the rules. */
function readCheckpoint(run) {
  if (!isObject(run) || run.version !== 1 || !['ready', 'playing', 'upgrade'].includes(run.phase)) return null;
  const { phase } = run;
  if (!intInRange(run.level, 0, LEVELS.length - 1) || !intInRange(run.score, 0, 1e10)) return null;
  if (!intInRange(run.lives, 1, MAX_LIVES) || !intInRange(run.combo, 0, 1e7) || !intInRange(run.maxCombo, run.combo, 1e7)) return null;
  if (!intInRange(run.baseWidth, START_WIDTH, MAX_WIDTH) || !inRange(run.wideTime, 0, WIDE_SECONDS)) return null;
  if (!intInRange(run.shield, 0, MAX_SHIELD) || !inRange(run.elapsed, 0, 1e8)) return null;
  if (!inRange(run.paddle, FIELD.left, FIELD.right) || !num(run.target)) return null;
  if (!intInRange(run.selectedUpgrade, 0, UPGRADES.length - 1) || !intInRange(run.nextBallId, 1, 1e9)) return null;

  const bricks = createArcadeLevel(run.level);
  if (!Array.isArray(run.bricks) || run.bricks.length !== bricks.length) return null;
  const stored = new Map();
  for (const entry of run.bricks) {
    if (!isObject(entry) || stored.has(entry.id)) return null;
    stored.set(entry.id, entry.hp);
  }
  for (const brick of bricks) {
    if (!stored.has(brick.id) || !intInRange(stored.get(brick.id), 0, brick.maxHp)) return null;
    brick.hp = stored.get(brick.id);
  }
  const standing = bricks.some((brick) => brick.hp > 0);
  if (phase === 'upgrade' ? standing || run.level === LEVELS.length - 1 : !standing) return null;

  if (!Array.isArray(run.balls) || run.balls.length > MAX_BALLS) return null;
  if (phase === 'upgrade' ? run.balls.length !== 0 : run.balls.length < 1) return null;
  if (phase === 'ready' && run.balls.length > 1) return null;
  const ids = new Set();
  const balls = [];
  for (const entry of run.balls) {
    if (!isObject(entry) || !Number.isInteger(entry.id) || entry.id < 0 || entry.id >= run.nextBallId || ids.has(entry.id)) return null;
    ids.add(entry.id);
    const { x, y, vx, vy } = entry;
    if (!inRange(x, FIELD.left + BALL_RADIUS - POSITION_SLACK, FIELD.right - BALL_RADIUS + POSITION_SLACK)) return null;
    if (!inRange(y, FIELD.top + BALL_RADIUS - POSITION_SLACK, LOST_Y + POSITION_SLACK)) return null;
    if (!inRange(vx, -800, 800) || !inRange(vy, -800, 800)) return null;
    const speed = Math.hypot(vx, vy);
    if (phase === 'playing' ? speed < 100 || speed > 800 : speed !== 0) return null;
    balls.push({ id: entry.id, x, y, vx, vy, trail: [] });
  }

  if (!Array.isArray(run.drops) || run.drops.length > MAX_DROPS) return null;
  const drops = [];
  for (const entry of run.drops) {
    // "Inside the field": its walls and top, down to where a falling drop is gone.
    if (!isObject(entry) || !Object.hasOwn(POWER_COLORS, entry.type)) return null;
    const { x, y, type, vy, age } = entry;
    if (!inRange(x, FIELD.left, FIELD.right) || !inRange(y, FIELD.top, DROP_GONE_Y)) return null;
    if (!inRange(vy, 0, 200) || !inRange(age, 0, 1e8)) return null;
    drops.push({ x, y, type, vy, age });
  }
  return { bricks, balls, drops };
}

/**
 * Continues the expedition from a checkpoint when every part of it holds; true when applied.
 * A checkpoint that does not fit its stage leaves the state as it was.
 */
export function restoreArcadeRun(state, run) {
  const parts = readCheckpoint(run);
  if (!parts) return false;
  for (const key of ['phase', 'level', 'score', 'lives', 'combo', 'maxCombo', 'paddle', 'target', 'baseWidth', 'wideTime', 'shield', 'elapsed', 'selectedUpgrade', 'nextBallId']) {
    state[key] = run[key];
  }
  Object.assign(state, parts);
  state.paddleVx = 0;
  state.keys = { left: false, right: false };
  state.events = [];
  clearEffects(state);
  const half = paddleWidth(state) / 2;
  state.paddle = clamp(state.paddle, FIELD.left + half, FIELD.right - half);
  state.target = clamp(state.target, FIELD.left + half, FIELD.right - half);
  state.best = Math.max(state.best, state.score);
  state.highestLevel = Math.max(state.highestLevel, state.level + 1);
  state.bestCombo = Math.max(state.bestCombo, state.maxCombo);
  if (state.phase === 'ready') restBall(state);
  return true;
}

function restBall(state) {
  for (const ball of state.balls) {
    ball.x = state.paddle;
    ball.y = PADDLE_Y - BALL_RADIUS - 2;
  }
}

/** Launches the ball waiting on the paddle; true when the expedition was ready. */
export function launchArcade(state) {
  if (state.phase !== 'ready') return false;
  const speed = stageSpeed(state);
  const vx = 0.32 * speed * (state.lives % 2 === 1 ? 1 : -1);
  for (const ball of state.balls) {
    ball.vx = vx;
    ball.vy = -Math.sqrt(speed * speed - vx * vx);
  }
  state.phase = 'playing';
  state.events.push(SOUNDS.launch);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Swept contacts.

/**
 * The earliest contact of a ball (x, y; radius 7) moving by (dx, dy) with the rectangle `rect`
 * (x, y, w, h), its corners rounded by the radius: { t, nx, ny } with t in 0 … 1 (of the move)
 * and the outward contact normal, or null. Faces count only when the ball moves against them and
 * meets them along their length; past a face's end the corner's circle decides.
 */
export function sweepCircleRect(ball, dx, dy, rect) {
  const r = BALL_RADIUS;
  const left = rect.x;
  const right = rect.x + rect.w;
  const top = rect.y;
  const bottom = rect.y + rect.h;
  // Nothing to meet when the whole move (and its tolerance) stays clear of the rectangle grown by
  // the radius.
  const reach = r + (Math.abs(dx) + Math.abs(dy)) * TOLERANCE;
  if (Math.max(ball.x, ball.x + dx) < left - reach || Math.min(ball.x, ball.x + dx) > right + reach
    || Math.max(ball.y, ball.y + dy) < top - reach || Math.min(ball.y, ball.y + dy) > bottom + reach) return null;

  let best = null;
  const offer = (t, nx, ny) => {
    if (t < -TOLERANCE || t > 1 + TOLERANCE) return;
    if (!best || t < best.t) best = { t, nx, ny };
  };
  if (dx > 0) {
    const t = (left - r - ball.x) / dx;
    const y = ball.y + dy * t;
    if (y >= top && y <= bottom) offer(t, -1, 0);
  } else if (dx < 0) {
    const t = (right + r - ball.x) / dx;
    const y = ball.y + dy * t;
    if (y >= top && y <= bottom) offer(t, 1, 0);
  }
  if (dy > 0) {
    const t = (top - r - ball.y) / dy;
    const x = ball.x + dx * t;
    if (x >= left && x <= right) offer(t, 0, -1);
  } else if (dy < 0) {
    const t = (bottom + r - ball.y) / dy;
    const x = ball.x + dx * t;
    if (x >= left && x <= right) offer(t, 0, 1);
  }
  const a = dx * dx + dy * dy;
  if (a > 0) {
    for (const [cx, cy, sx, sy] of [[left, top, -1, -1], [right, top, 1, -1], [left, bottom, -1, 1], [right, bottom, 1, 1]]) {
      const px = ball.x - cx;
      const py = ball.y - cy;
      const b = 2 * (px * dx + py * dy);
      if (b >= 0) continue; // moving away from this corner
      const c = px * px + py * py - r * r;
      const disc = b * b - 4 * a * c;
      if (disc < 0) continue;
      const t = (-b - Math.sqrt(disc)) / (2 * a);
      const hx = px + dx * t;
      const hy = py + dy * t;
      // Only the corner's own quadrant: elsewhere a face is the true contact.
      if (hx * sx < 0 || hy * sy < 0) continue;
      offer(t, hx / r, hy / r);
    }
  }
  return best;
}

function paddleRect(state) {
  const width = paddleWidth(state);
  return { x: state.paddle - width / 2, y: PADDLE_Y, w: width, h: PADDLE_HEIGHT };
}

// The earliest contact of one ball over (dx, dy): walls, paddle, safety line, standing bricks.
function firstContact(state, ball, dx, dy) {
  let best = null;
  const offer = (t, nx, ny, what, brick = null) => {
    if (t > 1 + TOLERANCE) return;
    if (!best || t < best.t) best = { t, nx, ny, what, brick };
  };
  // The walls are whole half-planes: a ball found beyond one is turned back at once.
  if (dx < 0) offer(Math.max(0, (FIELD.left + BALL_RADIUS - ball.x) / dx), 1, 0, 'wall');
  if (dx > 0) offer(Math.max(0, (FIELD.right - BALL_RADIUS - ball.x) / dx), -1, 0, 'wall');
  if (dy < 0) offer(Math.max(0, (FIELD.top + BALL_RADIUS - ball.y) / dy), 0, 1, 'wall');
  if (dy > 0) {
    const rect = paddleRect(state);
    const nearestX = clamp(ball.x, rect.x, rect.x + rect.w);
    const nearestY = clamp(ball.y, rect.y, rect.y + rect.h);
    if (Math.hypot(ball.x - nearestX, ball.y - nearestY) < BALL_RADIUS) {
      // The paddle moved into the ball between slices: bounce it rather than let it through.
      offer(0, 0, -1, 'paddle');
    } else {
      const hit = sweepCircleRect(ball, dx, dy, rect);
      if (hit) offer(hit.t, hit.nx, hit.ny, 'paddle');
    }
    if (state.shield > 0 && ball.y <= SAFETY_Y - BALL_RADIUS + TOLERANCE) {
      offer(Math.max(0, (SAFETY_Y - BALL_RADIUS - ball.y) / dy), 0, -1, 'safety');
    }
  }
  for (const brick of state.bricks) {
    if (brick.hp <= 0) continue;
    const hit = sweepCircleRect(ball, dx, dy, brick);
    if (hit) offer(hit.t, hit.nx, hit.ny, 'brick', brick);
  }
  return best;
}

function bounceOffPaddle(state, ball) {
  const half = paddleWidth(state) / 2;
  const offset = clamp((ball.x - state.paddle) / half, -0.98, 0.98);
  const speed = Math.min(690, Math.max(stageSpeed(state), Math.hypot(ball.vx, ball.vy) + 3));
  const angle = 1.07 * offset;
  let vx = clamp(Math.sin(angle) * speed + 0.1 * state.paddleVx, -0.9 * speed, 0.9 * speed);
  if (Math.abs(vx) < 38) vx = offset < 0 ? -38 : 38;
  ball.vx = vx;
  ball.vy = -Math.sqrt(speed * speed - vx * vx);
  ball.y = Math.min(ball.y, PADDLE_Y - BALL_RADIUS);
  state.combo = 0;
  state.events.push(SOUNDS.paddle);
}

function reflect(ball, nx, ny) {
  const dot = ball.vx * nx + ball.vy * ny;
  ball.vx -= 2 * dot * nx;
  ball.vy -= 2 * dot * ny;
  // A nearly flat path would orbit between the walls for ever.
  if (Math.abs(ball.vy) < MIN_VERTICAL) {
    const speed = Math.max(150, Math.hypot(ball.vx, ball.vy));
    const up = ball.vy < 0 || (ball.vy === 0 && ny < 0);
    ball.vy = up ? -MIN_VERTICAL : MIN_VERTICAL;
    ball.vx = (ball.vx < 0 ? -1 : 1) * Math.sqrt(speed * speed - MIN_VERTICAL * MIN_VERTICAL);
  }
}

function addText(state, x, y, text) {
  if (state.texts.length >= MAX_TEXTS) state.texts.shift();
  state.texts.push({ x, y, text, life: 0.8 });
}

function scatter(state, brick, color) {
  for (let i = 0; i < 6; i += 1) {
    if (state.particles.length >= MAX_PARTICLES) state.particles.shift();
    const angle = (i * Math.PI) / 3 + brick.id * 0.7;
    const pace = 60 + ((brick.id * 37 + i * 53) % 90);
    state.particles.push({
      x: brick.x + brick.w / 2, y: brick.y + brick.h / 2,
      vx: Math.cos(angle) * pace, vy: Math.sin(angle) * pace - 40, life: 0.5, color,
    });
  }
}

/** Multiplier of the current combo: ×1 for hits 1 … 4, ×2 for 5 … 8, … up to ×5. */
export function comboMultiplier(combo) {
  return Math.min(5, 1 + Math.floor(Math.max(0, combo - 1) / 4));
}

function damageBrick(state, brick) {
  brick.hp -= 1;
  state.combo += 1;
  state.maxCombo = Math.max(state.maxCombo, state.combo);
  state.bestCombo = Math.max(state.bestCombo, state.combo);
  const multiplier = comboMultiplier(state.combo);
  const points = (brick.hp <= 0 ? 100 : 25) * multiplier;
  state.score += points;
  state.best = Math.max(state.best, state.score);
  state.events.push(330 + 80 * multiplier + 22 * brick.row);
  addText(state, brick.x + brick.w / 2, brick.y, `+${points}`);
  state.shake = Math.min(5, Math.max(state.shake, 1.2 + 0.75 * multiplier));
  if (brick.hp > 0) return;
  scatter(state, brick, brick.power ? POWER_COLORS[brick.power] : '#d5dfb0');
  if (brick.power && state.drops.length < MAX_DROPS) {
    state.drops.push({ x: brick.x + brick.w / 2, y: brick.y + brick.h / 2, type: brick.power, vy: DROP_SPEED, age: 0 });
  }
}

// Moves one ball through a time slice, meeting at most twelve contacts on the way.
function moveBall(state, ball, slice) {
  let remaining = slice;
  for (let contacts = 0; remaining > 0 && contacts < MAX_CONTACTS; contacts += 1) {
    const dx = ball.vx * remaining;
    const dy = ball.vy * remaining;
    const hit = firstContact(state, ball, dx, dy);
    if (!hit) {
      ball.x += dx;
      ball.y += dy;
      return;
    }
    const t = clamp(hit.t, 0, 1);
    ball.x += dx * t;
    ball.y += dy * t;
    remaining -= remaining * t;
    // Two touching brick edges could otherwise hold a ball at time 0 for the whole slice.
    if (t === 0) remaining = Math.max(0, remaining - STALL_TIME);
    if (hit.what === 'paddle') {
      bounceOffPaddle(state, ball);
    } else {
      reflect(ball, hit.nx, hit.ny);
      if (hit.what === 'brick') damageBrick(state, hit.brick);
      if (hit.what === 'safety') {
        state.shield -= 1;
        state.events.push(SOUNDS.safety);
      }
    }
    ball.x += hit.nx * NUDGE;
    ball.y += hit.ny * NUDGE;
  }
}

/** Applies a caught power-up (`multi`, `wide` or `shield`): 100 points and its effect. */
export function applyArcadePowerup(state, type) {
  state.score += 100;
  state.best = Math.max(state.best, state.score);
  state.events.push(SOUNDS.power);
  if (type === 'wide') state.wideTime = WIDE_SECONDS;
  if (type === 'shield') state.shield = Math.min(MAX_SHIELD, state.shield + 1);
  if (type !== 'multi' || state.balls.length === 0) return;
  const [first] = state.balls;
  const speed = Math.hypot(first.vx, first.vy);
  const heading = Math.atan2(first.vy, first.vx);
  for (const side of [-1, 1]) {
    if (state.balls.length >= MAX_BALLS) break;
    let vx = Math.cos(heading + side * 0.48) * speed;
    let vy = Math.sin(heading + side * 0.48) * speed;
    if (vy > -120) {
      vy = -120;
      vx = (vx < 0 ? -1 : 1) * Math.sqrt(Math.max(0, speed * speed - vy * vy));
    }
    const ball = newBall(state);
    Object.assign(ball, { x: first.x, y: first.y, vx, vy });
    state.balls.push(ball);
  }
}

function startStage(state, index) {
  state.level = index;
  state.bricks = createArcadeLevel(index);
  state.phase = 'ready';
  state.elapsed = 0;
  state.combo = 0;
  state.drops = [];
  state.wideTime = 0;
  clearEffects(state);
  state.balls = [newBall(state)];
  state.highestLevel = Math.max(state.highestLevel, index + 1);
}

/** Takes supply `index` (0 … 2) after a cleared stage and sets up the next; true when taken. */
export function chooseArcadeUpgrade(state, index) {
  if (state.phase !== 'upgrade' || !Number.isInteger(index) || index < 0 || index >= UPGRADES.length) return false;
  if (index === 0) state.baseWidth = Math.min(MAX_WIDTH, state.baseWidth + 16);
  if (index === 1) state.lives = Math.min(MAX_LIVES, state.lives + 1);
  if (index === 2) state.shield = Math.min(MAX_SHIELD, state.shield + 1);
  state.selectedUpgrade = index;
  startStage(state, state.level + 1);
  state.events.push(SOUNDS.supply);
  return true;
}

function ageEffects(state, dt) {
  for (const particle of state.particles) {
    particle.x += particle.vx * dt;
    particle.y += particle.vy * dt;
    particle.vy += 300 * dt;
    particle.life -= dt;
  }
  state.particles = state.particles.filter((particle) => particle.life > 0);
  for (const text of state.texts) {
    text.y -= 40 * dt;
    text.life -= dt;
  }
  state.texts = state.texts.filter((text) => text.life > 0);
  state.shake = Math.max(0, state.shake - 25 * dt);
  for (const ball of state.balls) {
    ball.trail.push({ x: ball.x, y: ball.y });
    if (ball.trail.length > 6) ball.trail.shift();
  }
}

/** Advances the expedition by `seconds` (at most 0.12). */
export function stepArcade(state, seconds) {
  const dt = Number.isFinite(seconds) ? clamp(seconds, 0, MAX_STEP) : 0;
  ageEffects(state, dt);
  if (state.phase !== 'ready' && state.phase !== 'playing') return;

  // The paddle heads for its target, which held keys push ahead of it.
  const half = paddleWidth(state) / 2;
  const direction = (state.keys.right ? 1 : 0) - (state.keys.left ? 1 : 0);
  if (direction !== 0) state.target = state.paddle + direction * 600 * dt;
  state.target = clamp(state.target, FIELD.left + half, FIELD.right - half);
  const move = clamp(state.target - state.paddle, -1050 * dt, 1050 * dt);
  state.paddle = clamp(state.paddle + move, FIELD.left + half, FIELD.right - half);
  state.paddleVx = dt > 0 ? move / dt : 0;

  if (state.phase === 'ready') {
    restBall(state);
    return;
  }

  state.elapsed += dt;
  state.wideTime = Math.max(0, state.wideTime - dt);
  const slices = Math.ceil(dt * SLICES_PER_SECOND);
  for (let i = 0; i < slices; i += 1) {
    for (const ball of state.balls) moveBall(state, ball, dt / slices);
  }
  state.balls = state.balls.filter((ball) => ball.y <= LOST_Y);

  const rect = paddleRect(state);
  state.drops = state.drops.filter((drop) => {
    drop.y += drop.vy * dt;
    drop.age += dt;
    const caught = Math.abs(drop.x - state.paddle) <= rect.w / 2 + 12 && drop.y >= rect.y - 12 && drop.y <= rect.y + rect.h + 12;
    if (caught) applyArcadePowerup(state, drop.type);
    return !caught && drop.y <= DROP_GONE_Y;
  });

  if (state.bricks.every((brick) => brick.hp <= 0)) {
    state.score += 500 + 100 * state.lives;
    state.best = Math.max(state.best, state.score);
    state.balls = [];
    state.drops = [];
    state.keys = { left: false, right: false };
    if (state.level === LEVELS.length - 1) {
      state.phase = 'won';
      state.wins += 1;
      state.events.push(SOUNDS.finale);
    } else {
      state.phase = 'upgrade';
      state.selectedUpgrade = 0;
      state.events.push(SOUNDS.stage);
    }
    return;
  }

  if (state.balls.length === 0) {
    state.lives -= 1;
    state.combo = 0;
    state.wideTime = 0;
    state.events.push(SOUNDS.lost);
    if (state.lives <= 0) {
      state.phase = 'over';
    } else {
      state.phase = 'ready';
      state.balls = [newBall(state)];
      restBall(state);
    }
  }
}

// Sky patrol, the room's game `sky`: the hangar, flight and upgrade screens around the engine.
// Saves after every key action, sector change and hp change; repaints at most 30 times a second
// while flying and only after a change otherwise.
import {
  SKY_SHIPS, SKY_UPGRADES, SKY_FIELD, createSky, stepSky, skyBomb, chooseSkyUpgrade, restoreSky, skyWaiting,
  skyBossName,
} from '../sky-engine.js';
import { syncGameCanvas } from '../crisp-canvas.js';
import { groupDigits, paintText, roundRect, CANVAS_FONTS, CANVAS_COLORS } from '../arcade.js';
import { keyName, createHeldKeys } from './input.js';
import { readBest } from './records.js';

const { ink: INK, paper: PAPER, line: LINE, acid: ACID, green: GREEN, muted: MUTED } = CANVAS_COLORS;
const NIGHT = '#17302b';
const CORAL = '#f0876a';
const MONO = CANVAS_FONTS.mono;

/** Where the field is shown on the canvas: its top-left corner and scale. */
export const FIELD_VIEW = Object.freeze({ x: 282, y: 42, scale: 0.85 });
export const BOMB_BUTTON = Object.freeze({ x: 716, y: 392, w: 204, h: 40 });
export const CARDS = Object.freeze([0, 1, 2].map((i) => Object.freeze({ x: 48 + 296 * i, y: 162, w: 272, h: 286 })));
const REPAINT_INTERVAL = 1 / 30 - 0.002;
const CHOICE_KEYS = ['1', '2', '3'];
const SKY_HELP = '自动开火 · 鼠标或方向键移动 · 空格释放炸弹 · Esc 随时暂停';
const HELP_ROWS = [['鼠标 / 方向键', '移动飞机'], ['Shift', '键盘慢速移动'], ['空格 / 右侧按钮', '释放清屏炸弹'], ['P', '收集 P 强化火力'], ['+', '收集 + 恢复机体']];

const inside = (x, y, box) => x >= box.x && x <= box.x + box.w && y >= box.y && y <= box.y + box.h;
const copy = (value) => JSON.parse(JSON.stringify(value));
const shipOf = (run) => SKY_SHIPS.find((ship) => ship.id === run.ship) || SKY_SHIPS[0];

function hangarRun(ship) {
  const run = createSky(ship, Date.now());
  run.hangar = true;
  return run;
}

function drawShip(ctx, x, y, ship, size = 1) {
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(size, size);
  ctx.fillStyle = ship === 'ember' ? '#edb89c' : ship === 'wing' ? '#adcbd4' : ACID;
  ctx.beginPath();
  if (ship === 'wing') {
    ctx.moveTo(0, -16);
    ctx.lineTo(18, 10);
    ctx.lineTo(6, 6);
    ctx.lineTo(0, 14);
    ctx.lineTo(-6, 6);
    ctx.lineTo(-18, 10);
  } else if (ship === 'ember') {
    ctx.moveTo(0, -15);
    ctx.lineTo(12, -2);
    ctx.lineTo(14, 12);
    ctx.lineTo(-14, 12);
    ctx.lineTo(-12, -2);
  } else {
    ctx.moveTo(0, -18);
    ctx.lineTo(10, 12);
    ctx.lineTo(0, 7);
    ctx.lineTo(-10, 12);
  }
  ctx.closePath();
  ctx.fill();
  ctx.restore();
}

/** Sky patrol for the game room (see web/game-room.js for the options and operations). */
export function createSkyGame(options) {
  const { canvas, saved = {}, onSave = () => {} } = options;
  const motion = !(options.reduceMotion ?? saved.reduceMotion);
  const ctx = canvas.getContext('2d');
  let best = readBest(saved.best);
  let run = restoreSky(saved.run) || hangarRun('needle');
  const held = createHeldKeys();
  let pointer = null;
  let dirty = true;
  let sinceDraw = 0;

  function save() {
    best = Math.max(best, run.score);
    onSave({ best, run: run.ended ? null : copy(run) });
    dirty = true;
  }

  function choose(index) {
    if (run.hangar) {
      run = createSky(SKY_SHIPS[index].id, run.rng);
      save();
    } else if (run.choices.length > index && chooseSkyUpgrade(run, run.choices[index])) {
      save();
    }
  }

  function bomb() {
    if (skyBomb(run)) save();
  }

  function toField(x, y) {
    return { x: (x - FIELD_VIEW.x) / FIELD_VIEW.scale, y: (y - FIELD_VIEW.y) / FIELD_VIEW.scale };
  }

  function overField(x, y) {
    const { width, height } = SKY_FIELD;
    return inside(x, y, { x: FIELD_VIEW.x, y: FIELD_VIEW.y, w: width * FIELD_VIEW.scale, h: height * FIELD_VIEW.scale });
  }

  function paintCards(title, line, cards) {
    paintText(ctx, title, 480, 92, { size: 28, weight: '700', align: 'center' });
    paintText(ctx, line, 480, 126, { size: 14, color: MUTED, align: 'center' });
    cards.forEach((card, index) => {
      const box = CARDS[index];
      roundRect(ctx, box.x, box.y, box.w, box.h, 16);
      ctx.fillStyle = '#ffffff';
      ctx.fill();
      ctx.strokeStyle = INK;
      ctx.stroke();
      card(box, index);
    });
    paintText(ctx, SKY_HELP, 480, 496, { size: 13, color: MUTED, align: 'center' });
  }

  function paintHangar() {
    paintCards('选择你的飞机', '三种机型，三种节奏。点击卡片或按 1 / 2 / 3 出发。', SKY_SHIPS.map((ship) => (box, index) => {
      ctx.fillStyle = NIGHT;
      roundRect(ctx, box.x + 16, box.y + 16, box.w - 32, 110, 12);
      ctx.fill();
      drawShip(ctx, box.x + box.w / 2, box.y + 72, ship.id, 2);
      paintText(ctx, `0${index + 1}`, box.x + box.w - 24, box.y + 40, { size: 12, font: MONO, color: PAPER, align: 'right' });
      paintText(ctx, ship.name, box.x + 20, box.y + 166, { size: 22, weight: '700' });
      paintText(ctx, ship.note, box.x + 20, box.y + 196, { size: 13, color: MUTED });
      paintText(ctx, '选择并起飞 →', box.x + 20, box.y + 258, { size: 14, weight: '700', color: GREEN });
    }));
  }

  function paintOffer() {
    paintCards('航段完成 · 选择强化', '选一项继续航程；升级会保留到本局结束。', run.choices.map((id) => (box, index) => {
      const upgrade = SKY_UPGRADES.find((u) => u.id === id);
      paintText(ctx, `0${index + 1}`, box.x + 20, box.y + 44, { size: 16, font: MONO, color: MUTED });
      paintText(ctx, upgrade.name, box.x + 20, box.y + 110, { size: 24, weight: '700' });
      paintText(ctx, upgrade.note, box.x + 20, box.y + 142, { size: 13, color: MUTED });
      paintText(ctx, `${'●'.repeat(run.upgrades[id])}${'○'.repeat(3 - run.upgrades[id])}`, box.x + 20, box.y + 186, { size: 16, color: GREEN });
      paintText(ctx, '安装并继续 →', box.x + 20, box.y + 258, { size: 14, weight: '700', color: GREEN });
    }));
  }

  function paintField() {
    const { width, height } = SKY_FIELD;
    ctx.save();
    ctx.translate(FIELD_VIEW.x, FIELD_VIEW.y);
    ctx.scale(FIELD_VIEW.scale, FIELD_VIEW.scale);
    ctx.beginPath();
    ctx.rect(0, 0, width, height);
    ctx.clip();
    ctx.fillStyle = NIGHT;
    ctx.fillRect(0, 0, width, height);
    // A starfield scrolling with the flight's own clock (standing still with reduced motion).
    ctx.fillStyle = 'rgba(245, 245, 238, 0.5)';
    for (let i = 0; i < 48; i += 1) {
      const speed = 20 + (i % 4) * 14;
      const sx = (i * 97.31) % width;
      const sy = ((i * 53.7) + (motion ? run.time * speed : 0)) % height;
      ctx.fillRect(sx, sy, i % 4 === 0 ? 2 : 1, i % 4 === 0 ? 2 : 1);
    }
    for (const drop of run.drops) {
      ctx.fillStyle = drop.type === 'repair' ? '#9abd86' : ACID;
      ctx.beginPath();
      ctx.arc(drop.x, drop.y, 11, 0, Math.PI * 2);
      ctx.fill();
      paintText(ctx, drop.type === 'repair' ? '+' : 'P', drop.x, drop.y + 5, { size: 14, weight: '700', font: MONO, color: INK, align: 'center' });
    }
    for (const enemy of run.enemies) {
      if (enemy.kind === 'boss') {
        ctx.fillStyle = '#a799c3';
        ctx.beginPath();
        ctx.ellipse(enemy.x, enemy.y, 38, 26, 0, 0, Math.PI * 2);
        ctx.fill();
        ctx.fillStyle = NIGHT;
        ctx.fillRect(enemy.x - 16, enemy.y - 4, 32, 8);
      } else {
        ctx.fillStyle = enemy.kind === 'sweep' ? '#cb8877' : '#c4a17c';
        ctx.beginPath();
        if (enemy.kind === 'sweep') {
          ctx.moveTo(enemy.x, enemy.y - 15);
          ctx.lineTo(enemy.x + 15, enemy.y);
          ctx.lineTo(enemy.x, enemy.y + 15);
          ctx.lineTo(enemy.x - 15, enemy.y);
        } else {
          ctx.arc(enemy.x, enemy.y, 14, 0, Math.PI * 2);
        }
        ctx.fill();
      }
    }
    ctx.fillStyle = ACID;
    for (const shot of run.shots) ctx.fillRect(shot.x - 1.5, shot.y - 7, 3, 12);
    // Up to 128 bullets: one path and one fill for all of them.
    ctx.fillStyle = CORAL;
    ctx.beginPath();
    for (const bullet of run.bullets) {
      ctx.moveTo(bullet.x + 5, bullet.y);
      ctx.arc(bullet.x, bullet.y, 5, 0, Math.PI * 2);
    }
    ctx.fill();
    if (motion) {
      for (const effect of run.effects) {
        const grown = 1 - effect.life / effect.max;
        ctx.strokeStyle = `rgba(240, 135, 106, ${effect.life / effect.max})`;
        ctx.lineWidth = effect.boss ? 4 : 2;
        ctx.beginPath();
        ctx.arc(effect.x, effect.y, (effect.boss ? 30 : 10) + grown * (effect.boss ? 60 : 24), 0, Math.PI * 2);
        ctx.stroke();
      }
      ctx.lineWidth = 1;
    }
    // The ship blinks while invincible (with reduced motion it is shown faint instead).
    const blinkOff = run.invincible > 0 && (motion ? Math.floor(run.invincible * 10) % 2 === 1 : false);
    if (!blinkOff) {
      ctx.globalAlpha = run.invincible > 0 && !motion ? 0.5 : 1;
      drawShip(ctx, run.x, run.y, run.ship);
      ctx.globalAlpha = 1;
    }
    if (run.shield > 0) {
      ctx.strokeStyle = 'rgba(173, 203, 212, 0.8)';
      ctx.beginPath();
      ctx.arc(run.x, run.y, 22, 0, Math.PI * 2);
      ctx.stroke();
    }
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    ctx.arc(run.x, run.y, 3, 0, Math.PI * 2);
    ctx.fill();
    const boss = run.enemies.find((enemy) => enemy.kind === 'boss');
    if (boss) {
      ctx.fillStyle = 'rgba(245, 245, 238, 0.25)';
      ctx.fillRect(40, 14, width - 80, 8);
      ctx.fillStyle = CORAL;
      ctx.fillRect(40, 14, (width - 80) * Math.max(0, boss.hp / boss.maxHp), 8);
    }
    ctx.restore();
  }

  function paintFlight() {
    paintText(ctx, '云际巡航', 40, 76, { size: 30, weight: '700' });
    paintText(ctx, '自动开火 · 专心躲避', 40, 104, { size: 14, color: MUTED });
    HELP_ROWS.forEach(([key, meaning], index) => {
      const y = 156 + index * 34;
      paintText(ctx, key, 40, y, { size: 12, font: MONO, weight: '700' });
      paintText(ctx, meaning, 40, y + 16, { size: 12, color: MUTED });
    });
    paintField();

    const right = 716;
    const ship = shipOf(run);
    const levels = Object.values(run.upgrades).reduce((sum, level) => sum + level, 0);
    paintText(ctx, `第 ${run.wave} / 8 航段`, right, 70, { size: 20, weight: '700' });
    paintText(ctx, skyBossName(run.wave) || '清空敌阵继续前进', right, 96, { size: 13, color: MUTED });
    paintText(ctx, '得分', right, 140, { size: 13, color: MUTED });
    paintText(ctx, groupDigits(run.score), right, 176, { size: 30, weight: '700', font: MONO });
    paintText(ctx, `机体  ${'●'.repeat(run.hp)}${'○'.repeat(3 - run.hp)}`, right, 222, { size: 15 });
    paintText(ctx, `火力 ${run.weapon}/3 · 护盾 ${run.shield}`, right, 250, { size: 14 });
    paintText(ctx, `${ship.name} · ${levels} 项强化`, right, 278, { size: 14, color: MUTED });
    roundRect(ctx, BOMB_BUTTON.x, BOMB_BUTTON.y, BOMB_BUTTON.w, BOMB_BUTTON.h, 10);
    ctx.fillStyle = run.bombs > 0 ? ACID : LINE;
    ctx.fill();
    ctx.strokeStyle = INK;
    ctx.stroke();
    paintText(ctx, `清屏炸弹 × ${run.bombs}`, BOMB_BUTTON.x + BOMB_BUTTON.w / 2, BOMB_BUTTON.y + 26, { size: 15, weight: '700', align: 'center' });
    paintText(ctx, `最佳 ${groupDigits(Math.max(best, run.score))}`, right, 470, { size: 13, color: GREEN, weight: '700' });
    paintText(ctx, '小白点是判定点 · 自动保存航程', right, 496, { size: 11, color: MUTED });
  }

  // A new flight, or a stored one repaired on the way in, is saved at once.
  save();

  return {
    draw() {
      const { scale, changed } = syncGameCanvas(canvas);
      const flying = !skyWaiting(run);
      if (!changed && !(dirty && (!flying || sinceDraw >= REPAINT_INTERVAL))) return;
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      ctx.fillStyle = PAPER;
      ctx.fillRect(0, 0, 960, 540);
      if (run.hangar) paintHangar();
      else if (run.choices.length) paintOffer();
      else paintFlight();
      dirty = false;
      sinceDraw = 0;
    },

    update(dt) {
      if (skyWaiting(run)) return;
      const slow = held.has('Shift');
      const input = pointer ? { ...pointer, slow } : {
        left: held.has('ArrowLeft', 'a'),
        right: held.has('ArrowRight', 'd'),
        up: held.has('ArrowUp', 'w'),
        down: held.has('ArrowDown', 's'),
        slow,
      };
      const { wave, hp } = run;
      stepSky(run, dt, input);
      sinceDraw += dt;
      dirty = true;
      if (run.wave !== wave || run.hp !== hp || run.ended) save();
    },

    keyDown(key) {
      const k = keyName(key);
      if (!held.press(k)) return;
      pointer = null;
      const choice = CHOICE_KEYS.indexOf(k);
      if (choice >= 0 && (run.hangar || run.choices.length)) choose(choice);
      else if (k === ' ') bomb();
    },

    keyUp(key) {
      held.release(keyName(key));
    },

    pointerDown(x, y) {
      if (run.hangar || run.choices.length) {
        const card = CARDS.findIndex((box) => inside(x, y, box));
        if (card >= 0) choose(card);
      } else if (inside(x, y, BOMB_BUTTON)) {
        bomb();
      } else if (overField(x, y)) {
        pointer = toField(x, y);
      }
    },

    pointerMove(x, y) {
      if (!skyWaiting(run) && overField(x, y)) pointer = toField(x, y);
    },

    pointerUp() {},

    clearInput() {
      held.clear();
      pointer = null;
    },

    restart() {
      run = hangarRun(run.ship);
      held.clear();
      pointer = null;
      save();
    },

    checkpoint() {
      save();
    },

    destroy() {
      held.clear();
      pointer = null;
    },

    getHUD() {
      if (run.hangar) return '选择机型 · 1 / 2 / 3';
      if (run.choices.length) return '选择强化 · 1 / 2 / 3';
      return `第 ${run.wave}/8 航段 · ${run.score} 分`;
    },

    getResult() {
      if (!run.ended) return null;
      return {
        title: run.won ? '云际航程，平安归来。' : '整备一下，再出发。',
        description: `本局 ${run.score} 分 · 最佳 ${Math.max(best, run.score)} 分`,
      };
    },

    getSnapshot() {
      return {
        hangar: run.hangar,
        ship: run.ship,
        wave: run.wave,
        score: run.score,
        hp: run.hp,
        shield: run.shield,
        weapon: run.weapon,
        bombs: run.bombs,
        choices: [...run.choices],
        upgrades: { ...run.upgrades },
        x: run.x,
        y: run.y,
        enemies: run.enemies.length,
        boss: run.enemies.some((enemy) => enemy.kind === 'boss'),
        ended: run.ended,
        won: run.won,
        best: Math.max(best, run.score),
        pointer: pointer && { ...pointer },
      };
    },
  };
}

// The one-minute first-play lesson of the greenhouse: a disposable practice run on the real engine
// (a tomato on a rainy first season), walked through in five steps. It owns nothing but its
// practice run and never hands anything to be saved.
import { createRun, takeCard, passAction, harvestAt, isMature, cropInfo } from './greenhouse-engine.js';
import { rect, hit, panel, text, paragraph, button, INK, MUTED, GREEN, LINE } from './perennial-garden.js';

const LESSON_SEED = 8;
const LESSON_DECK = Object.freeze(['tomato', 'channel', 'compost']);
const CENTRE = 12;
const CENTRE_ROW = 2;
const CENTRE_COL = 2;

export const LESSON_STEPS = Object.freeze([
  Object.freeze({ title: '选一张牌', guide: '点击右边的番茄牌。选牌不消耗行动。' }),
  Object.freeze({ title: '把番茄种下', guide: '点击左边发光的土地。种植消耗一次行动。' }),
  Object.freeze({ title: '让季节过去', guide: '点「休息一次」两次，用完本季剩余行动。' }),
  Object.freeze({ title: '收下第一份成果', guide: '番茄已经成熟。点击它，收获两份番茄。' }),
  Object.freeze({ title: '你已经会种植了', guide: '六季内积累收获、完成订单，达到目标分数。' }),
]);

export const LESSON_TARGETS = Object.freeze({
  card: rect(624, 234, 276, 88),
  cell: rect(234, 254, 94, 94),
  button: rect(624, 348, 276, 52),
  back: rect(808, 24, 120, 38),
});

const GUIDE_WIDTH = 276;
const MINI_CELL = 94;
const MINI_STRIDE = 100;

function targetFor(step) {
  if (step === 0) return LESSON_TARGETS.card;
  if (step === 1 || step === 3) return LESSON_TARGETS.cell;
  return LESSON_TARGETS.button;
}

/** The practice run: seed 8, the three-card deck, a rainy first season and no orders. */
export function lessonRun() {
  const run = createRun({ seed: LESSON_SEED, deck: [...LESSON_DECK] });
  run.weather[0] = 'rain';
  run.orders = [];
  return run;
}

/**
 * The lesson. `options.onSound(frequency)` is optional (the room's game tone).
 * Reads: `active`, `step`, `run` (the practice run, for inspection).
 */
export function createFirstPlay(options = {}) {
  let active = false;
  let step = 0;
  let run = null;
  const tone = (frequency) => {
    if (typeof options.onSound === 'function') options.onSound(frequency);
  };

  function stop() {
    active = false;
    run = null;
  }

  function onTarget() {
    if (step === 0) {
      tone(440);
      step = 1;
    } else if (step === 1) {
      if (takeCard(run, 0, CENTRE_ROW, CENTRE_COL).ok) {
        tone(480);
        step = 2;
      }
    } else if (step === 2) {
      if (passAction(run).ok && run.season === 2) {
        tone(380);
        step = 3;
      }
    } else if (step === 3) {
      if (harvestAt(run, CENTRE_ROW, CENTRE_COL).ok) {
        tone(640);
        step = 4;
      }
    } else {
      stop();
    }
  }

  function click(x, y) {
    if (!active) return false;
    if (hit(LESSON_TARGETS.back, x, y)) stop();
    else if (hit(targetFor(step), x, y)) onTarget();
    // Anything else is swallowed: the practice board is the only thing on screen.
    return true;
  }

  function drawBoard(context) {
    const centreTile = run.board[CENTRE];
    for (let r = 0; r < 3; r += 1) {
      for (let c = 0; c < 3; c += 1) {
        const area = rect(134 + c * MINI_STRIDE, 154 + r * MINI_STRIDE, MINI_CELL, MINI_CELL);
        panel(context, area, { fill: '#efe6d2', radius: 14 });
      }
    }
    const cell = LESSON_TARGETS.cell;
    if (step === 1) panel(context, cell, { fill: '#e6f0c4', radius: 14 });
    if (centreTile && centreTile.t === 'crop') {
      const crop = cropInfo(centreTile.crop);
      context.fillStyle = '#c96e54';
      context.beginPath();
      context.arc(cell.x + cell.w / 2, cell.y + 38, 20, 0, Math.PI * 2);
      context.fill();
      text(context, crop.name, cell.x + cell.w / 2, cell.y + 43, { size: 12, weight: 700, color: '#fffdf6', align: 'center' });
      text(context, isMature(centreTile) ? '可收获' : '已种下', cell.x + cell.w / 2, cell.y + 80, {
        size: 12, weight: 600, color: isMature(centreTile) ? GREEN : MUTED, align: 'center',
      });
    }
    text(context, `第 ${run.season} 季 · 剩余 ${run.actionsLeft} 次行动`, 134, 486, { size: 14, weight: 600, color: INK });
  }

  function draw(context) {
    if (!active) return;
    context.fillStyle = '#f5f1e4';
    context.fillRect(0, 0, 960, 540);
    text(context, '第一次玩 · 口袋温室', 40, 56, { size: 24, weight: 700 });
    text(context, '动手练习', 40, 84, { size: 13, weight: 600, color: MUTED });
    button(context, LESSON_TARGETS.back, '返回游戏');
    for (let i = 0; i < LESSON_STEPS.length; i += 1) {
      panel(context, rect(624 + i * 57, 104, 48, 6), { fill: i <= step ? GREEN : LINE, radius: 3 });
    }
    const current = LESSON_STEPS[step];
    text(context, current.title, 624, 150, { size: 20, weight: 700 });
    if (step !== 0) paragraph(context, current.guide, 624, 180, GUIDE_WIDTH, { size: 14, color: MUTED });
    drawBoard(context);
    if (step === 0) {
      const card = LESSON_TARGETS.card;
      panel(context, card, { fill: '#fbfbf6', stroke: LINE, radius: 14 });
      context.fillStyle = '#c96e54';
      context.beginPath();
      context.arc(card.x + 40, card.y + card.h / 2, 18, 0, Math.PI * 2);
      context.fill();
      text(context, '番茄', card.x + 74, card.y + 38, { size: 17, weight: 700 });
      text(context, '占一格 · 成熟后收获 2 份', card.x + 74, card.y + 62, { size: 13, color: MUTED });
    }
    if (step === 2 || step === 4) {
      button(context, LESSON_TARGETS.button, step === 2 ? '休息一次 →' : '开始完整游戏 →', { primary: true, size: 15 });
    }
    if (step === 4) text(context, `收获  番茄 × ${run.storage.tomato}`, 624, 440, { size: 16, weight: 700, color: GREEN });
    panel(context, targetFor(step), { stroke: GREEN, width: 2, radius: 14, dash: [6, 5] });
    text(context, '种植、休息和收获，都消耗一次行动。', 480, 524, { size: 13, color: MUTED, align: 'center' });
  }

  return {
    start() {
      run = lessonRun();
      step = 0;
      active = true;
    },
    draw,
    click,
    update() {},
    stop,
    advance() {
      if (!active) return;
      const area = targetFor(step);
      click(area.x + area.w / 2, area.y + area.h / 2);
    },
    get active() {
      return active;
    },
    get step() {
      return step;
    },
    get run() {
      return run;
    },
  };
}

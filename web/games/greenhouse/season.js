// The six-season challenge screen: menu, play, result and help over the greenhouse engine, with
// the first-play lesson laid over any of them. Turn based: it paints only after input, a state
// change, the end of a flash or a resize of the canvas.
import {
  createRun, takeCard, harvestAt, passAction, deliverOrder, canPlace, canPlaceAnywhere, cropAnchor, isMature,
  restoreRun, restoreProfile, settleRunProfile, hasUnlock, snapshotRun, finalResult, hudText, profileSummary,
  challengeInfo, cardInfo, cropInfo, weatherInfo, openOrders, canDeliver, CHALLENGES, DECOR_IDS, UNDO_LIMIT,
} from '../greenhouse-engine.js';
import { createFirstPlay } from '../first-play.js';
import { targetAt, targetKey } from '../perennial-garden.js';
import { seasonTargets, PALETTES } from './layout.js';
import { paintSeason } from './draw.js';

const FLASH_SECONDS = 0.26;
const TONES = Object.freeze({ select: 440, place: 480, harvest: 640, season: 380, end: 860, undo: 520, refused: 180 });
const BROKEN_RUN = '上一局的花园状态不完整，已停在挑战选择；成长记录仍然保留。';
const HEADER_MESSAGE_LIMIT = 21;

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A fresh 32-bit seed, from the platform's cryptographic source when there is one. */
function freshSeed() {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.getRandomValues === 'function') return crypto.getRandomValues(new Uint32Array(1))[0];
  return Math.floor(Math.random() * 4294967296) >>> 0;
}

function describe(event) {
  switch (event.type) {
    case 'place':
      return `摆好了${cardInfo(event.card).name}`;
    case 'harvest':
      return `收获 ${cropInfo(event.crop).name} ×${event.amount}${event.bonus > 0 ? `（过熟 +${event.bonus}）` : ''}`;
    case 'fallow':
      return '让这一回合的土地歇一歇';
    case 'settle':
      return `第 ${event.season} 季结算 · ${weatherInfo(event.weather).name}`;
    case 'order':
      return event.status === 'done' ? `订单完成 +${event.reward} 分` : '一张订单错过了，不扣分';
    case 'nextSeason':
      return `进入第 ${event.season} 季 · ${weatherInfo(event.weather).name}`;
    case 'end':
      return '六季结束，正在结算';
    default:
      return '';
  }
}

const rowCol = (index) => [Math.floor(index / 5), index % 5];

/**
 * The season screen. Options: `canvas`, `saved` (the greenhouse's stored object), `onSave(patch)`
 * with `run`, `profile`, `lastChallenge`, `lastMaster`, `lastSeed`, `onSound`, `reduceMotion`.
 */
export function createSeasonScreen(options = {}) {
  const canvas = options.canvas;
  const saved = isRecord(options.saved) ? options.saved : {};
  const reduceMotion = Boolean(options.reduceMotion ?? saved.reduceMotion);
  const tone = (name) => {
    if (typeof options.onSound === 'function') options.onSound(TONES[name]);
  };
  const lesson = createFirstPlay({ onSound: options.onSound });

  let profile = restoreProfile(saved.profile);
  let lastChallenge = CHALLENGES.some((entry) => entry.id === saved.lastChallenge) ? saved.lastChallenge : 'calm';
  let lastMaster = saved.lastMaster === true;
  let lastSeed = Number.isInteger(saved.lastSeed) ? saved.lastSeed >>> 0 : 1;
  let mode = 'menu';
  let run = null;
  let result = null;
  let granted = [];
  let selected = null;
  let orient = 'right';
  let cursor = 0;
  let hoverTarget = null;
  let hoverCell = -1;
  let message = '';
  let history = [];
  let flash = null;
  let armed = false;
  let tab = 'plant';
  let help = false;
  let dirty = true;

  const palette = () => PALETTES[profile.decor] || PALETTES.sage;

  function firstEmpty() {
    const index = run ? run.board.findIndex((tile) => !tile) : 0;
    return index < 0 ? 0 : index;
  }

  function matureAnchors() {
    if (!run) return [];
    return run.board.map((tile, index) => (isMature(tile) ? index : -1)).filter((index) => index >= 0);
  }

  function view() {
    const orders = run && !run.ended ? openOrders(run).slice(0, 3).map((order) => ({ id: order.id, ready: canDeliver(run, order), order })) : [];
    const selectedCard = run && selected !== null ? run.offers[selected] : null;
    let middle = null;
    if (selectedCard === 'pumpkin') middle = 'rotate';
    else if (matureAnchors().length) middle = 'harvestAll';
    return {
      mode, help, tab, orders, middle,
      canUndo: history.length > 0,
      offerUsable: [0, 1, 2].map((i) => Boolean(run) && (!run.offers[i] || canPlaceAnywhere(run, run.offers[i]))),
      masterUnlocked: CHALLENGES.map((entry) => hasUnlock(profile, `master-${entry.id}`)),
      decors: DECOR_IDS,
    };
  }

  const targets = () => seasonTargets(view());

  function say(text) {
    message = text;
    dirty = true;
  }

  function patch() {
    return {
      run: run ? snapshotRun(run) : null,
      profile: restoreProfile(profile),
      lastChallenge,
      lastMaster,
      lastSeed,
    };
  }

  function save() {
    if (typeof options.onSave === 'function') options.onSave(patch());
  }

  function startRun(challenge, master, seed) {
    const info = challengeInfo(challenge);
    const flag = master === true && hasUnlock(profile, `master-${info.id}`);
    const start = Number.isInteger(seed) ? seed >>> 0 : freshSeed();
    run = createRun({ challenge: info.id, master: flag, seed: start });
    lastChallenge = info.id;
    lastMaster = flag;
    lastSeed = start;
    mode = 'play';
    result = null;
    granted = [];
    history = [];
    selected = null;
    armed = false;
    orient = 'right';
    tab = 'plant';
    flash = null;
    cursor = firstEmpty();
    say(`新的六季：${info.name}${flag ? ' · 加码目标' : ''}。先看看三张牌。`);
    save();
  }

  function finishRun() {
    mode = 'result';
    selected = null;
    const counted = settleRunProfile(profile, run);
    profile = counted.profile;
    granted = counted.granted;
    result = finalResult(run);
    say(granted.length ? '新的装饰或加码目标已解锁。' : '六季结束。可以看看计分细分，再换一种策略。');
    tone('end');
    save();
  }

  function perform(action) {
    if (!run || run.ended) {
      say('这一局已经结束，先开新的一局吧。');
      return;
    }
    history.push(JSON.stringify(snapshotRun(run)));
    if (history.length > UNDO_LIMIT) history.shift();
    const outcome = action();
    if (!outcome.ok) {
      history.pop();
      say(outcome.error || '这一步现在做不到。');
      tone('refused');
      return;
    }
    const events = outcome.events;
    const cells = events.filter((event) => event.type === 'place' || event.type === 'harvest').flatMap((event) => event.cells);
    flash = !reduceMotion && cells.length ? { cells, remaining: FLASH_SECONDS } : null;
    say(events.map(describe).filter(Boolean).slice(-3).join(' · '));
    armed = false;
    if (selected !== null && !run.offers[selected]) selected = null;
    if (run.ended) {
      finishRun();
      return;
    }
    if (events.some((event) => event.type === 'harvest')) tone('harvest');
    else if (events.some((event) => event.type === 'settle')) tone('season');
    else tone('place');
    save();
  }

  function undo() {
    if (mode !== 'play') {
      say('现在没有可以撤销的回合。');
      return;
    }
    if (!history.length) {
      say('还没有可以撤销的回合。');
      tone('refused');
      return;
    }
    let stored = null;
    try {
      stored = JSON.parse(history.pop());
    } catch {
      stored = null;
    }
    const restored = restoreRun(stored);
    if (!restored.ok) {
      say('撤销状态不完整，已保留当前花园。');
      tone('refused');
      return;
    }
    run = restored.run;
    selected = null;
    orient = 'right';
    flash = null;
    cursor = firstEmpty();
    say('已撤销上一步；牌序与随机状态也一起回到了那一步。');
    tone('undo');
    save();
  }

  function selectOffer(slot) {
    if (mode !== 'play') return;
    tab = 'plant';
    dirty = true;
    const card = run.offers[slot];
    if (!card) {
      say('这张牌已经用掉了，选另外一张。');
      return;
    }
    if (!canPlaceAnywhere(run, card)) {
      say('当前没有空位放这张牌，可以先用「休耕」。');
      tone('select');
      return;
    }
    selected = slot;
    orient = 'right';
    const [row, col] = rowCol(cursor);
    if (!canPlace(run, card, row, col, 'right').ok) {
      if (canPlace(run, card, row, col, 'down').ok) {
        orient = 'down';
      } else {
        search: for (let index = 0; index < 25; index += 1) {
          for (const facing of ['right', 'down']) {
            if (canPlace(run, card, ...rowCol(index), facing).ok) {
              cursor = index;
              orient = facing;
              break search;
            }
          }
        }
      }
    }
    say(`已选出${cardInfo(card).name}，点击空地放置${card === 'pumpkin' ? '；R 可旋转朝向' : ''}。`);
    tone('select');
  }

  function rotate() {
    if (mode !== 'play') return;
    orient = orient === 'right' ? 'down' : 'right';
    say(`朝向改为${orient === 'right' ? '向右两格' : '向下两格'}。`);
    tone('select');
  }

  function harvestCell(index) {
    selected = null;
    perform(() => harvestAt(run, ...rowCol(index)));
  }

  function actAtCursor() {
    if (mode !== 'play') return;
    const anchor = cropAnchor(run.board, cursor);
    if (anchor >= 0 && isMature(run.board[anchor])) {
      harvestCell(cursor);
    } else if (selected !== null) {
      perform(() => takeCard(run, selected, ...rowCol(cursor), orient));
    } else if (anchor >= 0) {
      const tile = run.board[anchor];
      const crop = cropInfo(tile.crop);
      say(`${crop.name}还需要 ${crop.need - tile.growth} 格生长。`);
    } else {
      say('先按 1 / 2 / 3 选一张牌，或把光标移到成熟的作物上。');
    }
  }

  function harvestHere() {
    if (mode !== 'play') return;
    const anchor = cropAnchor(run.board, cursor);
    if (anchor >= 0 && isMature(run.board[anchor])) harvestCell(cursor);
    else say('这里还没有成熟的东西。');
  }

  function rest() {
    if (mode !== 'play') return;
    selected = null;
    perform(() => passAction(run));
  }

  function leave() {
    if (!armed) {
      armed = true;
      say('再点一次「换挑战」会放下当前花园，回到挑战选择。');
      return;
    }
    armed = false;
    run = null;
    mode = 'menu';
    selected = null;
    history = [];
    flash = null;
    say('');
    save();
  }

  function chooseDecor(decor) {
    if (!hasUnlock(profile, `decor-${decor}`)) {
      say(`「${PALETTES[decor].name}」还没有解锁。`);
      return;
    }
    profile = { ...profile, decor };
    say(`装饰换成「${PALETTES[decor].name}」，只影响画面。`);
    save();
  }

  function startLesson() {
    help = false;
    hoverTarget = null;
    lesson.start();
    dirty = true;
  }

  function press(target) {
    switch (target.id) {
      case 'help':
        help = true;
        hoverTarget = null;
        dirty = true;
        break;
      case 'practice':
        startLesson();
        break;
      case 'closeHelp':
        help = false;
        dirty = true;
        break;
      case 'challenge':
        startRun(CHALLENGES[target.slot].id, false);
        break;
      case 'master':
        startRun(CHALLENGES[target.slot].id, true);
        break;
      case 'decor':
        chooseDecor(target.decor);
        break;
      case 'sameSeed':
        startRun(lastChallenge, lastMaster, lastSeed);
        break;
      case 'newSeed':
        startRun(lastChallenge, lastMaster);
        break;
      case 'menu':
        mode = 'menu';
        run = null;
        result = null;
        say('');
        save();
        break;
      case 'leave':
        leave();
        break;
      case 'cell':
        cursor = target.index;
        dirty = true;
        actAtCursor();
        break;
      case 'tab':
        tab = target.tab;
        dirty = true;
        break;
      case 'offer':
        selectOffer(target.slot);
        break;
      case 'order':
        perform(() => deliverOrder(run, target.order));
        break;
      case 'undo':
        undo();
        break;
      case 'rotate':
        rotate();
        break;
      case 'harvestAll': {
        const [first] = matureAnchors();
        if (first !== undefined) {
          cursor = first;
          harvestCell(first);
        }
        break;
      }
      case 'rest':
        rest();
        break;
      default:
        break;
    }
  }

  function keyInPlay(key) {
    switch (key) {
      case '1': case '2': case '3':
        selectOffer(Number(key) - 1);
        break;
      case 'u': case 'U': case 'z': case 'Z':
        undo();
        break;
      case 'f': case 'F':
        rest();
        break;
      case 'r': case 'R':
        rotate();
        break;
      case 'e': case 'E':
        harvestHere();
        break;
      case ' ': case 'Enter':
        actAtCursor();
        break;
      case 'ArrowLeft': case 'ArrowRight': case 'ArrowUp': case 'ArrowDown': {
        const [row, col] = rowCol(cursor);
        const dr = key === 'ArrowUp' ? -1 : key === 'ArrowDown' ? 1 : 0;
        const dc = key === 'ArrowLeft' ? -1 : key === 'ArrowRight' ? 1 : 0;
        cursor = Math.min(4, Math.max(0, row + dr)) * 5 + Math.min(4, Math.max(0, col + dc));
        dirty = true;
        break;
      }
      default:
        break;
    }
  }

  /** The header's second line. */
  function headerLine() {
    if (mode === 'menu') return '选一种天气，完成六季种植。';
    if (mode === 'result') return '六季的小小收获';
    if (tab === 'orders') return '到期自动交付，未完成不扣分。';
    if (message && Array.from(message).length <= HEADER_MESSAGE_LIMIT) return message;
    if (selected !== null && run.offers[selected]) return `已选${cardInfo(run.offers[selected]).name} · 点击空地放置`;
    if (matureAnchors().length) return '有作物成熟 · 点击即可收获';
    return '每季三次行动，用完后作物生长。';
  }

  function draw() {
    if (!canvas) return;
    const painted = paintSeason(canvas, dirty, {
      mode, run, result, granted, profile, palette: palette(), selected, orient, cursor, hoverCell, hoverTarget,
      message, headerLine: headerLine(), flash, armed, tab, help, lesson, targets: targets(), view: view(),
      lastChallenge, lastMaster,
    });
    if (painted) dirty = false;
  }

  // Start-up: the profile and last choices are read above; now the stored run, whole or not at all.
  if (saved.run !== undefined && saved.run !== null) {
    const restored = restoreRun(saved.run);
    if (!restored.ok) {
      message = BROKEN_RUN;
    } else {
      run = restored.run;
      lastChallenge = run.challenge;
      lastMaster = run.master;
      lastSeed = run.seed;
      cursor = firstEmpty();
      if (run.ended) {
        mode = 'result';
        const counted = settleRunProfile(profile, run);
        profile = counted.profile;
        granted = counted.granted;
        result = finalResult(run);
      } else {
        mode = 'play';
        message = `接着第 ${run.season} 季继续。剩余 ${run.actionsLeft} 次行动。`;
      }
    }
  }
  save();

  return {
    draw,
    update(dt) {
      if (!flash || !(dt > 0)) return;
      flash.remaining -= dt;
      if (flash.remaining <= 0) {
        flash = null;
        dirty = true;
      }
    },
    pointerDown(x, y) {
      if (lesson.active) {
        lesson.click(x, y);
        dirty = true;
        return;
      }
      const target = targetAt(targets(), x, y);
      if (target) press(target);
    },
    pointerMove(x, y) {
      if (lesson.active) return;
      const target = targetAt(targets(), x, y);
      if (targetKey(target) !== targetKey(hoverTarget)) {
        hoverTarget = target;
        hoverCell = target && target.id === 'cell' ? target.index : -1;
        dirty = true;
      }
    },
    pointerUp() {},
    keyDown(key) {
      if (lesson.active) {
        if (key === 'Enter' || key === ' ') {
          lesson.advance();
          dirty = true;
        }
        return;
      }
      if (help) {
        if (key === 'Enter') {
          help = false;
          dirty = true;
        }
        return;
      }
      if (mode === 'menu') {
        if (key === '1' || key === '2' || key === '3') startRun(CHALLENGES[Number(key) - 1].id, false);
        return;
      }
      if (mode === 'play') keyInPlay(key);
    },
    keyUp() {},
    clearInput() {
      if (hoverTarget) dirty = true;
      hoverTarget = null;
      hoverCell = -1;
    },
    handleEscape() {
      if (lesson.active) {
        lesson.stop();
        dirty = true;
        return true;
      }
      if (help) {
        help = false;
        dirty = true;
        return true;
      }
      if (mode === 'play' && selected !== null) {
        selected = null;
        say('已取消选牌。');
        return true;
      }
      return false;
    },
    // The lesson must leave the stored run and profile exactly as they were, so nothing is handed
    // over while it runs, not even the room's periodic checkpoint.
    checkpoint() {
      if (!lesson.active) save();
    },
    restart() {
      if (lesson.active) {
        lesson.stop();
        dirty = true;
      }
      if (mode !== 'menu') startRun(lastChallenge, lastMaster);
    },
    setActive() {
      dirty = true;
    },
    startLesson,
    getHUD: () => (mode === 'menu' ? hudText(null) : hudText(run)),
    getProgress: () => profileSummary(profile),
    getResult: () => (mode === 'result' && !lesson.active ? result : null),
    getLesson: () => ({ active: lesson.active, step: lesson.step }),
    getMetrics: () => ({ animating: Boolean(flash) }),
    getLayout: () => (lesson.active ? [] : targets().map((target) => ({ ...target, rect: { ...target.rect } }))),
    getSnapshot: () => ({
      mode: 'season',
      screen: mode,
      help,
      lesson: { active: lesson.active, step: lesson.step },
      selected,
      orient,
      cursor,
      tab,
      message,
      armed,
      history: history.length,
      run: run ? snapshotRun(run) : null,
      profile: restoreProfile(profile),
      result: result ? { score: result.score, won: result.won, target: result.target } : null,
      granted: [...granted],
    }),
  };
}

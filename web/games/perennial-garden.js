// The perennial garden screen ("我的长期庭院"): a game object the room drives (through the
// greenhouse wrapper). Turn based and quiet: it paints only when something changed, and its one
// clock is the audition's remaining time, counted down from the room's frame time.
import {
  restoreGarden, offlineGarden, advanceGarden, plantGarden, clearGardenCell, harvestGarden, deliverGarden,
  buyGardenDecor, discoverGarden, gardenGrowth, gardenMature, gardenFound, gardenPCM, pcmToWav, gardenRecipe,
  saveGardenSound, snapshotGarden, GARDEN_PLANTS, GARDEN_FACILITIES, GARDEN_VARIANTS, GARDEN_WEATHER,
  GARDEN_SOUND_SECONDS,
} from './perennial-engine.js';
import { gardenTargets } from './perennial-garden/layout.js';
import { paintGarden } from './perennial-garden/draw.js';
import {
  font, rect, hit, targetAt, targetKey, beginPaint, roundPath, panel, text, wrapLines, paragraph, button,
  INK, MUTED, LINE, PAPER, GREEN, ACID, WARN,
} from './perennial-garden/paint.js';

// The canvas kit is shared with the season screen and the lesson, which are registered later.
export {
  font, rect, hit, targetAt, targetKey, beginPaint, roundPath, panel, text, wrapLines, paragraph, button,
  INK, MUTED, LINE, PAPER, GREEN, ACID, WARN,
};

const TONE_PLANT = 480;
const TONE_HARVEST = 640;
const DEFAULT_MESSAGE = '选择种子，再点空地。点击「下一日」让植物生长。';

const NAMES = Object.fromEntries([...GARDEN_PLANTS, ...GARDEN_FACILITIES].map((entry) => [entry.id, entry.name]));
const NEEDS = Object.fromEntries(GARDEN_PLANTS.map((plant) => [plant.id, plant.need]));
const VARIANT_NAMES = Object.fromEntries(GARDEN_VARIANTS.map((variant) => [variant.id, variant.name]));

/** The room's status line for a garden. */
export function gardenHud(garden) {
  return `长期庭院 · 第 ${garden.day} 日 · 变种 ${gardenFound(garden)}/6`;
}

/**
 * The garden screen. Options: `canvas`, `saved` (the stored garden), `onSave(patch)` with the
 * patch `{ garden }`, `onSound`, `onGardenAudio(pcm)`, `onGardenStop()`, `onGardenExport(bytes)`,
 * `onGardenCollect({ wav, recipe, name })`, and `now()` (the clock; Date.now by default).
 */
export function createPerennialGarden(options = {}) {
  const canvas = options.canvas;
  const now = typeof options.now === 'function' ? options.now : () => Date.now();
  const call = (name, ...args) => (typeof options[name] === 'function' ? options[name](...args) : undefined);

  const garden = restoreGarden(options.saved, now());
  const hours = offlineGarden(garden, now());
  let message = hours > 0 ? `离开期间生长了 ${hours} 小时，植物不会枯萎。` : DEFAULT_MESSAGE;
  let tab = 'plant';
  let selection = { kind: 'tomato', variant: null };
  let removing = false;
  let cursor = 0;
  let hoverTarget = null;
  let playing = null; // { remaining, source: 'garden' | favourite slot }
  let collecting = false;
  let destroyed = false;
  let dirty = true;
  // The last render, reused while the layout and volumes stay the same (audition, export and
  // collection of one layout render it once).
  let rendered = { key: null, pcm: null, wav: null };

  const view = {
    get tab() { return tab; },
    variants: GARDEN_VARIANTS,
    found: (id) => garden.collection[id] > 0,
    get favorites() { return garden.favorites; },
  };
  const targets = () => gardenTargets(view);

  function render(layout) {
    const key = JSON.stringify([layout.board, layout.volumes]);
    if (rendered.key !== key) rendered = { key, pcm: gardenPCM(layout), wav: null };
    return rendered;
  }

  function wavOf(layout) {
    const entry = render(layout);
    if (!entry.wav) entry.wav = pcmToWav(entry.pcm);
    return entry.wav;
  }

  function save() {
    call('onSave', { garden: snapshotGarden(garden) });
  }

  function stopAudition() {
    if (!playing) return;
    playing = null;
    dirty = true;
    call('onGardenStop');
  }

  function say(text) {
    message = text;
    dirty = true;
  }

  /** Every change of the garden: its message, no audition running on, and a save. */
  function change(text) {
    say(text);
    stopAudition();
    save();
  }

  function audition(layout, source) {
    stopAudition();
    const { pcm } = render(layout);
    playing = { remaining: GARDEN_SOUND_SECONDS, source };
    dirty = true;
    const stopped = () => {
      if (playing && playing.source === source) {
        playing = null;
        dirty = true;
      }
    };
    try {
      const started = call('onGardenAudio', pcm);
      if (started && typeof started.then === 'function') started.then(undefined, stopped);
    } catch {
      stopped();
    }
  }

  function select(kind, variant = null) {
    selection = { kind, variant };
    removing = false;
    say(`已选 ${variant ? VARIANT_NAMES[variant] : NAMES[kind]}，点击空地种下。`);
  }

  function nextDay(text) {
    advanceGarden(garden, now());
    change(text);
  }

  function actAt(index) {
    const cell = garden.board[index];
    if (cell && cell.kind === 'pond') return;
    if (removing) {
      if (clearGardenCell(garden, index)) change('已移除；可以重新布置。');
      return;
    }
    if (gardenMature(garden, index)) {
      const result = harvestGarden(garden, index);
      call('onSound', TONE_HARVEST);
      change(result.isNew ? `发现新品种：${VARIANT_NAMES[result.variant]}！` : `收获 ${NAMES[result.crop]}，植株将继续生长。`);
      return;
    }
    if (cell && NEEDS[cell.kind]) {
      say(`还需 ${NEEDS[cell.kind] - cell.growth} 生长 · 下一日 +${gardenGrowth(garden, index)}`);
      return;
    }
    if (cell) {
      say(`这里已经有${NAMES[cell.kind]}了；用「移除 / 重新布置」可以清空。`);
      return;
    }
    if (plantGarden(garden, index, selection.kind, selection.variant)) {
      call('onSound', TONE_PLANT);
      change('种好了。设施与相邻植物会影响生长和变种。');
    }
  }

  function collect() {
    if (collecting) {
      say('正在保存音频与配方…');
      return;
    }
    const recipe = gardenRecipe(garden);
    const name = `庭院 · 第 ${garden.day} 日`;
    saveGardenSound(garden);
    change('正在保存音频与配方…');
    collecting = true;
    const finish = (text) => {
      collecting = false;
      if (!destroyed) say(text);
    };
    try {
      Promise.resolve(call('onGardenCollect', { wav: wavOf(recipe), recipe, name })).then(
        () => finish('已保存到声音收藏的制作候选箱。'),
        (error) => finish((error && error.message) || '音频保存失败，请重试。'),
      );
    } catch (error) {
      finish((error && error.message) || '音频保存失败，请重试。');
    }
  }

  function press(target) {
    switch (target.id) {
      case 'cell':
        cursor = target.index;
        dirty = true;
        actAt(target.index);
        break;
      case 'tab':
        tab = target.tab;
        dirty = true;
        break;
      case 'seed':
        select(target.kind);
        break;
      case 'nextDay':
        nextDay('新的一日，植物长大了一点。');
        break;
      case 'remove':
        removing = !removing;
        say(removing ? '点一块地，把它清空。' : `已选 ${NAMES[selection.kind]}，点击空地种下。`);
        break;
      case 'decor':
        if (buyGardenDecor(garden, target.decor)) change('庭院换上了新的颜色。');
        else say('花币不足，收获或完成访客订单可以获得。');
        break;
      case 'plantVariant': {
        const variant = GARDEN_VARIANTS.find((entry) => entry.id === target.variant);
        tab = 'plant';
        select(variant.crop, variant.id);
        break;
      }
      case 'deliver':
        if (deliverGarden(garden, target.slot)) change('交付完成，又有新的心愿到来。');
        else say('库存还不够，继续收获即可。');
        break;
      case 'volume': {
        const level = Math.round((garden.volumes[target.part] + target.step / 10) * 10) / 10;
        garden.volumes[target.part] = Math.min(1, Math.max(0, level));
        change('声部音量已调整。');
        break;
      }
      case 'audition':
        if (playing) stopAudition();
        else audition(garden, 'garden');
        break;
      case 'export':
        call('onGardenExport', wavOf(garden));
        say('正在导出 Kibbo-Garden.wav。');
        break;
      case 'collect':
        collect();
        break;
      case 'favorite':
        audition(garden.favorites[target.slot], target.slot);
        break;
      default:
        break;
    }
  }

  function moveCursor(key) {
    const row = Math.floor(cursor / 5);
    const col = cursor % 5;
    if (key === 'ArrowLeft') cursor = Math.max(0, cursor - 1);
    else if (key === 'ArrowRight') cursor = Math.min(24, cursor + 1);
    else if (key === 'ArrowUp') cursor = Math.max(0, row - 1) * 5 + col;
    else if (key === 'ArrowDown') cursor = Math.min(4, row + 1) * 5 + col;
    dirty = true;
  }

  function draw() {
    if (destroyed || !canvas) return;
    const hover = hoverTarget && hoverTarget.id === 'cell' ? hoverTarget.index : -1;
    const painted = paintGarden(canvas, dirty, {
      garden, tab, selection, removing, cursor, hover, hoverTarget, message, playing, collecting,
      targets: targets(),
      variantAt: (index) => discoverGarden(garden, index),
      mature: (index) => gardenMature(garden, index),
      weatherName: GARDEN_WEATHER.find((weather) => weather.id === garden.weather).name,
    });
    if (painted) dirty = false;
  }

  // Start: time away already grown; tomato selected, plant tab, cursor on cell 0, saved.
  save();

  return {
    draw,
    update(dt) {
      if (!playing || !(dt > 0)) return;
      playing.remaining -= dt;
      if (playing.remaining <= 0) stopAudition();
    },
    pointerDown(x, y) {
      const target = targetAt(targets(), x, y);
      if (target) press(target);
    },
    pointerMove(x, y) {
      const target = targetAt(targets(), x, y);
      if (targetKey(target) !== targetKey(hoverTarget)) {
        hoverTarget = target;
        dirty = true;
      }
    },
    pointerUp() {},
    keyDown(key) {
      if (key === 'Enter' || key === ' ') actAt(cursor);
      else if (key === 'ArrowLeft' || key === 'ArrowRight' || key === 'ArrowUp' || key === 'ArrowDown') moveCursor(key);
      else if (key === 'f' || key === 'F') nextDay('新的一日，植物长大了一点。');
    },
    keyUp() {},
    clearInput() {
      if (hoverTarget) dirty = true;
      hoverTarget = null;
    },
    checkpoint: save,
    restart() {
      nextDay('已进入下一日，庭院仍然保留。');
    },
    setActive(active) {
      if (!active) stopAudition();
      dirty = true;
    },
    destroy() {
      stopAudition();
      destroyed = true;
    },
    getHUD: () => gardenHud(garden),
    getProgress: () => gardenHud(garden),
    getResult: () => null,
    getMetrics: () => ({ animating: false, auditioning: Boolean(playing) }),
    getLayout: () => targets().map((target) => ({ ...target, rect: { ...target.rect } })),
    getSnapshot: () => ({
      mode: 'garden',
      tab,
      cursor,
      selection: removing ? { kind: 'remove', variant: null } : { ...selection },
      message,
      auditioning: playing ? { source: playing.source, remaining: playing.remaining } : null,
      collecting,
      garden: snapshotGarden(garden),
    }),
  };
}

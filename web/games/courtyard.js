// The Zire Viraz as a game of the room: walking, turning by drag and keys, echoes, undo, hints,
// chapters and validated random courtyards, drawn on the room's canvas and reported to the
// soundscape. The rules are the engine's; this object keeps what is displayed (fractional views
// and angles while they turn), the undo history and the route being walked. It starts no loop or
// timer of its own: the room's frame loop drives it, including the slices of a courtyard audit.
import {
  COURT_ROOMS, courtRoom, courtTilesAt, courtEdges, courtPath, courtAction, courtCircuit, goalOpen, courtDoorOpen,
  courtSeamCandidates, courtProject, newCourtRun, restoreCourtRun,
} from './courtyard-engine.js';
import { startCourtSearch } from './courtyard-solver.js';
import { courtActionSounds, courtTurnSound } from './court-events.js';
import { CHAPTER_COUNT, restoreProgress, recordSolve, rememberCourt, progressPatch } from './courtyard/progress.js';
import {
  SURFACE, SOLVED_PANEL, BAR, ROOT_NOTES, chipRect, hintRect, inside, isRandomRun, courtFrame, frameOffset,
  screenPoint, pickTile, arrowTarget, controlItems, objectiveLine, contextHint, footerStatus, courtHud, hoverLabel,
} from './courtyard/layout.js';
import { paintCourt } from './courtyard/draw.js';

const HISTORY_KEPT = 80;
const REPORT_EVERY_S = 0.08;
// Every other frame of a 60 Hz display: the slack lets two frames of a slightly fast display
// (or float sums of frame times) still count as one thirtieth of a second.
const PAINT_EVERY_S = 1 / 30 - 0.004;
const MAX_DT = 0.05;
const DURATION = Object.freeze({ view: 0.6, ring: 0.55, lift: 0.65, spring: 0.2, walk: 0.2 });
const DRAG_UNITS = 120;
const DRAG_SOUND_AT = 0.05;
const DRAG_TURN_AT = 0.32;
// Working time of one audit slice per frame: the frame still fits well inside 50 ms.
const AUDIT_SLICE_MS = 12;

const TEXT = Object.freeze({
  noRoute: '道路尚未连通。观察金环，转动回廊或视角。',
  nothingToUndo: '当前没有可以撤销的操作。',
  undone: '已回到上一步。',
  verifying: '正在验证新庭院的全部可达状态…',
  verified: '新庭院已验证 · 每个可达状态均可继续通关',
  fallback: '已载入验证过的备用庭院。',
  failed: '本次结构未通过验证，请按 R 重试。',
});
const RESULT = Object.freeze({
  title: '让建筑，留住回声。',
  description: '回声庭院的八章空间谜题已完成。你可以重访任意章节，或关闭窗口回到音乐里。',
});
const SIDES = [[1, 0], [0, 1], [-1, 0], [0, -1]];
const CORNERS = [[0.5, -0.5], [0.5, 0.5], [-0.5, 0.5], [-0.5, -0.5]];

const smooth = (t) => t * t * (3 - 2 * t);
const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

function rotate([x, y], angle) {
  const t = (angle * Math.PI) / 2;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  return [x * cos - y * sin, x * sin + y * cos];
}

/**
 * The Zire Viraz game object. Options: `canvas`, `saved` (the game's profile record, with
 * `reduceMotion`), `reduceMotion`, `onSave(patch)`, `onMusic(report)`, `onCourtSfx(id)`, and
 * `random` (a [0, 1) source for new seeds; Math.random by default).
 */
export function createCourtyard(options) {
  const { canvas } = options;
  const saved = options.saved || {};
  const onSave = options.onSave || (() => {});
  const onMusic = options.onMusic || (() => {});
  const onCourtSfx = options.onCourtSfx || (() => {});
  const random = options.random || Math.random;
  const reduceMotion = Boolean(options.reduceMotion ?? saved.reduceMotion);

  const ratio = clamp(Number(globalThis.devicePixelRatio) || 1, 1, 2);
  canvas.width = Math.round(SURFACE.width * ratio);
  canvas.height = Math.round(SURFACE.height * ratio);
  const ctx = canvas.getContext('2d');

  const progress = restoreProgress(saved.court);
  let history = [];
  let route = [];
  let display = null;
  let animation = null; // { kind, index, from, to, t, duration }
  let walk = null; // { from, to, t, sounds }
  let drag = null; // { index, startX, base, amount, sounded }
  let hover = null;
  let message = '';
  let hintOpen = false;
  let search = null; // { stepper, started }
  let active = false;
  let destroyed = false;
  let frame = null;
  let reportClock = 0;
  let paintClock = 0;
  let painted = false;
  let dirty = true;
  let paints = 0;
  let lastPaintMs = 0;

  const run = () => progress.run;
  const room = () => courtRoom(progress.run);
  const save = () => onSave(progressPatch(progress));
  const changed = () => {
    dirty = true;
  };

  function snapDisplay() {
    display = { view: run().view, rings: [...run().rings], lift: run().lift };
  }

  function resetScene() {
    animation = null;
    walk = null;
    drag = null;
    history = [];
    route = [];
    hover = null;
    hintOpen = false;
    frame = courtFrame(run());
    snapDisplay();
    report(true);
    changed();
  }

  // -------------------------------------------------------------------------------------------
  // What is on screen now

  function displayedTiles() {
    return courtTilesAt({ ...run(), lift: display.lift }, display.rings);
  }

  function screenOf(tiles) {
    const offset = frameOffset(frame, display.view);
    return tiles.map((tile) => ({ id: tile.id, ...screenPoint(tile, display.view, frame.scale, offset) }));
  }

  function reachable(id) {
    return id !== run().player && courtPath(run(), id) !== null;
  }

  function tileAt(x, y, forClick) {
    return pickTile(screenOf(displayedTiles()), x, y, frame.scale, forClick ? reachable : null);
  }

  // -------------------------------------------------------------------------------------------
  // The soundscape report

  function report(force = false) {
    if (!active && !force) return;
    const state = run();
    const definition = room();
    const turnIndex = drag ? drag.index : animation && animation.index !== undefined ? animation.index : 0;
    const power = definition.circuit
      ? courtCircuit(state)
      : goalOpen(state) && courtPath(state, definition.goal) !== null;
    onMusic({
      active: active && !search && !destroyed,
      root: ROOT_NOTES[(isRandomRun(state) ? state.seed : state.room) % 3],
      turn: display.rings[turnIndex] ?? 0,
      view: display.view,
      echo: state.echo !== null,
      power,
      bells: state.marks.length,
    });
  }

  // -------------------------------------------------------------------------------------------
  // Actions

  function busy() {
    return Boolean(animation || walk || search);
  }

  /** Applies an action with animation, sounds, progress and saving; answers whether it was accepted. */
  function act(action, { turnSounded = false } = {}) {
    if (busy() || destroyed) return false;
    const before = structuredClone(run());
    const result = courtAction(run(), action);
    message = result.message;
    changed();
    if (!result.changed) return false;
    history.push(before);
    if (history.length > HISTORY_KEPT) history.shift();

    const state = run();
    const events = courtActionSounds(before, state, action);
    const arrivals = events.filter((event) => event.when === 'arrival').map((event) => event.id);
    if (reduceMotion) {
      snapDisplay();
    } else if (action.type === 'view') {
      animation = { kind: 'view', from: display.view, to: display.view + (action.delta < 0 ? -1 : 1), t: 0 };
    } else if (action.type === 'ring') {
      const index = state.rings.findIndex((angle, i) => angle !== before.rings[i]);
      const to = before.rings[index] + (action.delta < 0 ? -1 : 1);
      animation = { kind: 'ring', index, from: display.rings[index], to, t: 0 };
    } else if (action.type === 'lift') {
      animation = { kind: 'lift', from: display.lift, to: state.lift, t: 0 };
    } else if (action.type === 'move') {
      walk = { from: before.player, to: state.player, t: 0, sounds: arrivals };
    } else {
      snapDisplay();
    }
    for (const event of events) {
      if (event.when !== 'start') continue;
      if (turnSounded && action.type === 'ring') continue;
      onCourtSfx(event.id);
    }
    if (!walk) for (const id of arrivals) onCourtSfx(id);

    if (!before.solved && state.solved) recordSolve(progress);
    save();
    report(true);
    return true;
  }

  function planRoute(to) {
    if (run().solved || busy()) return;
    const path = courtPath(run(), to);
    if (path === null) {
      message = TEXT.noRoute;
      changed();
      return;
    }
    route = path;
    changed();
  }

  function undo() {
    route = [];
    animation = null;
    walk = null;
    drag = null;
    if (history.length === 0) {
      message = TEXT.nothingToUndo;
    } else {
      progress.run = history.pop();
      snapDisplay();
      message = TEXT.undone;
      report(true);
      save();
    }
    changed();
  }

  function toggleHints() {
    hintOpen = !hintOpen;
    if (hintOpen) {
      run().hints = Math.min(3, run().hints + 1);
      save();
    }
    changed();
  }

  function enterChapter(index) {
    if (index > progress.unlocked || index < 0 || index >= CHAPTER_COUNT) return;
    progress.run = newCourtRun(index);
    resetScene();
    message = room().intro;
    save();
  }

  function restart() {
    const state = run();
    progress.run = isRandomRun(state) ? newCourtRun(0, state.seed) : newCourtRun(state.room);
    search = null;
    resetScene();
    message = '';
    save();
  }

  /** Starts validating a random courtyard (R, the control, Enter after a random solve, or a given seed). */
  function startRandom(seed) {
    if (search || destroyed) return;
    const state = run();
    if (!isRandomRun(state)) progress.campaignRun = structuredClone(state);
    const start = Number.isInteger(seed) ? seed >>> 0 : Math.floor(random() * 2 ** 32);
    search = { stepper: startCourtSearch(start, progress.recent), started: false };
    route = [];
    drag = null;
    message = TEXT.verifying;
    report(true);
    changed();
  }

  function stepSearch() {
    // The first frame only shows the message; the audit starts on the next one.
    if (!search.started) {
      search.started = true;
      return;
    }
    let result;
    try {
      result = search.stepper.run(AUDIT_SLICE_MS);
    } catch {
      search = null;
      message = TEXT.failed;
      report(true);
      changed();
      return;
    }
    if (!result) return;
    search = null;
    progress.run = result.run;
    rememberCourt(progress, result.fingerprint);
    resetScene();
    message = result.fallback ? TEXT.fallback : TEXT.verified;
    save();
  }

  function backToChapters() {
    if (search || !isRandomRun(run())) return;
    progress.run = restoreCourtRun(progress.campaignRun);
    resetScene();
    message = '';
    save();
  }

  function next() {
    const state = run();
    if (!state.solved) return;
    if (isRandomRun(state)) startRandom();
    else if (state.room < CHAPTER_COUNT - 1) enterChapter(state.room + 1);
  }

  // -------------------------------------------------------------------------------------------
  // Frames

  function advanceAnimation(dt) {
    animation.t = Math.min(1, animation.t + dt / DURATION[animation.kind]);
    const value = animation.from + (animation.to - animation.from) * smooth(animation.t);
    if (animation.kind === 'view') display.view = value;
    else if (animation.kind === 'lift') display.lift = value;
    else display.rings[animation.index] = value;
    changed();
    if (animation.t >= 1) {
      animation = null;
      snapDisplay();
      report(true);
    }
  }

  function update(dt) {
    if (destroyed) return;
    const step = clamp(Number(dt) || 0, 0, MAX_DT);
    paintClock += step;
    if (search) {
      stepSearch();
      return;
    }
    if (active) {
      reportClock += step;
      if (reportClock >= REPORT_EVERY_S) {
        reportClock %= REPORT_EVERY_S;
        report();
      }
    }
    if (animation) {
      advanceAnimation(step);
    } else if (walk) {
      walk.t = Math.min(1, walk.t + step / DURATION.walk);
      changed();
      if (walk.t >= 1) {
        const { sounds } = walk;
        walk = null;
        for (const id of sounds) onCourtSfx(id);
      }
    } else if (route.length > 0 && !drag) {
      if (!act({ type: 'move', to: route.shift() })) route = [];
    }
  }

  // -------------------------------------------------------------------------------------------
  // Input

  function runControl(item, x) {
    const delta = x < item.x + item.w / 2 ? -1 : 1;
    switch (item.action) {
      case 'view': act({ type: 'view', delta }); break;
      case 'ring': act({ type: 'ring', delta }); break;
      case 'echo': act({ type: 'echo' }); break;
      case 'undo': undo(); break;
      case 'hint': toggleHints(); break;
      case 'lift': act({ type: 'lift' }); break;
      case 'random': startRandom(); break;
      default: backToChapters();
    }
  }

  function pointerDown(x, y, event) {
    if (search || destroyed || (event && event.button > 0)) return;
    for (let index = 0; index < CHAPTER_COUNT; index += 1) {
      if (inside(chipRect(index), x, y)) {
        enterChapter(index);
        return;
      }
    }
    if (inside(BAR, x, y)) {
      route = [];
      const item = controlItems(run()).find((control) => inside(control, x, y));
      if (item) runControl(item, x);
      changed();
      return;
    }
    if (run().solved && inside(SOLVED_PANEL, x, y)) {
      next();
      return;
    }
    if (hintOpen && inside(hintRect(Math.max(1, run().hints)), x, y)) {
      hintOpen = false;
      changed();
      return;
    }
    const id = tileAt(x, y, true);
    if (!id) return;
    const index = room().rings.findIndex((ring) => `${ring.id}-hub` === id);
    if (index >= 0 && id === run().player && !animation && !walk) {
      route = [];
      drag = { index, startX: x, base: run().rings[index], amount: 0, sounded: false };
      return;
    }
    planRoute(id);
  }

  function pointerMove(x, y) {
    if (search || destroyed) return;
    if (drag) {
      drag.amount = clamp((x - drag.startX) / DRAG_UNITS, -1, 1);
      display.rings[drag.index] = drag.base + drag.amount;
      if (!drag.sounded && Math.abs(drag.amount) > DRAG_SOUND_AT) {
        drag.sounded = true;
        onCourtSfx(courtTurnSound(drag.index));
      }
      changed();
      return;
    }
    const id = tileAt(x, y, false);
    if (id !== hover) {
      hover = id;
      changed();
    }
  }

  function pointerUp() {
    if (!drag) return;
    const { index, base, amount, sounded } = drag;
    drag = null;
    if (Math.abs(amount) > DRAG_TURN_AT) {
      act({ type: 'ring', delta: Math.sign(amount) }, { turnSounded: sounded });
      return;
    }
    if (reduceMotion || amount === 0) {
      display.rings[index] = base;
    } else {
      animation = { kind: 'spring', index, from: base + amount, to: base, t: 0 };
    }
    changed();
  }

  function keyDown(key) {
    if (search || destroyed || typeof key !== 'string') return;
    const k = key.length === 1 ? key.toLowerCase() : key;
    if (k === 'r') return startRandom();
    if (k === 'c') return backToChapters();
    if (k === 'l') {
      route = [];
      act({ type: 'lift' });
      return undefined;
    }
    if (k === 'u' || k === 'z') return undo();
    if (k === 'h') return toggleHints();
    if (k === 'Enter') return next();
    if (/^[1-8]$/.test(k)) return enterChapter(Number(k) - 1);
    if (run().solved) return undefined;
    route = [];
    changed();
    switch (k) {
      case 'q': act({ type: 'view', delta: -1 }); break;
      case 'e': act({ type: 'view', delta: 1 }); break;
      case 'a': act({ type: 'ring', delta: -1 }); break;
      case 'd': act({ type: 'ring', delta: 1 }); break;
      case ' ': act({ type: 'echo' }); break;
      case 'ArrowLeft': case 'ArrowRight': case 'ArrowUp': case 'ArrowDown': {
        if (busy()) break;
        const target = arrowTarget(screenOf(displayedTiles()), run().player, k, reachable);
        if (target) planRoute(target);
        break;
      }
      default:
    }
    return undefined;
  }

  function clearInput() {
    route = [];
    drag = null;
    if (animation && (animation.kind === 'ring' || animation.kind === 'spring')) animation = null;
    if (!animation) snapDisplay();
    changed();
  }

  // -------------------------------------------------------------------------------------------
  // Painting

  function sceneRecord() {
    const state = run();
    const definition = room();
    const tiles = displayedTiles();
    const offset = frameOffset(frame, display.view);
    const points = new Map(tiles.map((tile) => [tile.id, screenPoint(tile, display.view, frame.scale, offset)]));
    const at = (x, y, z) => screenPoint({ x, y, z }, display.view, frame.scale, offset);
    const angleOf = (tile) => (tile.ring === undefined ? 0 : display.rings[tile.ring]);
    const project = (x, y) => courtProject({ x, y, z: 0 }, display.view);

    // Tiles sharing a point on screen from different storeys: only the figure's, or the highest, is solid.
    const stacks = new Map();
    for (const tile of tiles) {
      const p = points.get(tile.id);
      const key = `${Math.round(p.x)},${Math.round(p.y)}`;
      if (!stacks.has(key)) stacks.set(key, []);
      stacks.get(key).push(tile);
    }
    const ghosts = new Set();
    for (const group of stacks.values()) {
      if (new Set(group.map((tile) => tile.z)).size < 2) continue;
      const keep = group.find((tile) => tile.id === state.player)
        || group.reduce((high, tile) => (tile.z > high.z ? tile : high));
      for (const tile of group) if (tile !== keep) ghosts.add(tile.id);
    }
    const order = tiles
      .map((tile) => ({ tile, ghost: ghosts.has(tile.id), y: points.get(tile.id).y }))
      .sort((a, b) => a.y - b.y || a.tile.z - b.tile.z || (a.tile.kind === 'echo') - (b.tile.kind === 'echo'));

    const settled = !animation && !walk;
    const edges = settled ? courtEdges(state) : [];
    const openSeamEnds = new Set(edges.filter((edge) => edge.type === 'seam').flatMap((edge) => [edge.a, edge.b]));

    let figure = points.get(state.player) || { x: 480, y: 266 };
    let hop = 0;
    if (walk) {
      const a = points.get(walk.from) || figure;
      const b = points.get(walk.to) || figure;
      const t = smooth(walk.t);
      figure = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      hop = Math.sin(Math.PI * walk.t);
    }

    let turnArc = null;
    const turning = drag || (animation && (animation.kind === 'ring' || animation.kind === 'spring') ? animation : null);
    if (turning) {
      const hub = definition.rings[turning.index].at;
      const centre = at(hub[0], hub[1], hub[2]);
      const base = drag ? drag.base : animation.from;
      turnArc = { x: centre.x, y: centre.y, from: base + display.view, to: display.rings[turning.index] + display.view };
    }

    const tileById = new Map(tiles.map((tile) => [tile.id, tile]));
    let hoverInfo = null;
    if (hover && tileById.has(hover) && !search) {
      const tile = tileById.get(hover);
      const onStair = edges.some((edge) => edge.type === 'stair' && (edge.a === hover || edge.b === hover));
      hoverInfo = {
        id: hover,
        reachable: reachable(hover) || hover === state.player,
        label: hoverLabel(tile, onStair, state.marks.includes(hover), courtDoorOpen(state)),
      };
    }

    return {
      run: state,
      scale: frame.scale,
      order,
      point: (id) => points.get(id),
      corners(tile) {
        const angle = angleOf(tile);
        return CORNERS.map((corner) => {
          const [dx, dy] = tile.ring === undefined ? corner : rotate(corner, angle);
          return at(tile.x + dx, tile.y + dy, tile.z);
        });
      },
      facing(tile, dx, dy) {
        const [rx, ry] = tile.ring === undefined ? [dx, dy] : rotate([dx, dy], angleOf(tile));
        return project(rx, ry).y - project(0, 0).y;
      },
      faceIsLeft(tile, dx, dy) {
        const [rx, ry] = tile.ring === undefined ? [dx, dy] : rotate([dx, dy], angleOf(tile));
        return project(rx, ry).x - project(0, 0).x < 0;
      },
      neighbourBeyond(tile, dx, dy) {
        const [rx, ry] = tile.ring === undefined ? [dx, dy] : rotate([dx, dy], angleOf(tile));
        return tiles.some((other) => other !== tile && other.z === tile.z && other.kind !== 'echo'
          && Math.abs(other.x - tile.x - rx) < 0.05 && Math.abs(other.y - tile.y - ry) < 0.05);
      },
      direction(angle) {
        const [rx, ry] = rotate([1, 0], angle);
        const p = project(rx, ry);
        const o = project(0, 0);
        const length = Math.hypot(p.x - o.x, p.y - o.y) || 1;
        return { x: (p.x - o.x) / length, y: (p.y - o.y) / length };
      },
      stairs: edges.filter((edge) => edge.type === 'stair'),
      seamCandidates: settled ? courtSeamCandidates(state) : new Set(),
      openSeamEnds,
      route,
      hover: hoverInfo,
      turnArc,
      viewArcs: animation && animation.kind === 'view' ? display.view * (Math.PI / 2) : null,
      figure: { ...figure, hop },
      seamTag: settled && openSeamEnds.has(state.player),
      doorOpen: courtDoorOpen(state),
      goalOpen: goalOpen(state),
      powered: definition.circuit ? courtCircuit(state) : false,
      hud: hudRecord(state, definition, tileById),
    };
  }

  function displayedMessage(state, definition, tileById) {
    if (message) return message;
    const tile = tileById.get(state.player);
    const door = definition.door && !courtDoorOpen(state) ? tileById.get(definition.door.id) : null;
    const doorAhead = Boolean(door && tile && tile.z === door.z && Math.abs(tile.x - door.x) + Math.abs(tile.y - door.y) === 1);
    return contextHint(state, tile, doorAhead) || definition.intro;
  }

  function hudRecord(state, definition, tileById) {
    const random = isRandomRun(state);
    const chips = Array.from({ length: CHAPTER_COUNT }, (_, index) => ({
      label: `${COURT_ROOMS[index].number}${progress.completed.includes(index) ? ' ✓' : ''}`,
      current: !random && state.room === index,
      locked: index > progress.unlocked,
    }));
    let solved = null;
    if (state.solved) {
      const last = !random && state.room === CHAPTER_COUNT - 1;
      let nextText = '下一庭院  →   /   Enter';
      if (random) nextText = '下一座随机庭院 → / Enter';
      else if (last) nextText = '八章教学已完成 · 按 R 探索随机庭院';
      solved = { title: random || last ? '回声庭院，重新连成了一首歌。' : '这一层，已被建筑记住。', next: nextText };
    }
    let hints = null;
    if (hintOpen && !state.solved) {
      const count = Math.max(1, state.hints);
      hints = {
        heading: `提示 ${state.hints}/3 · 再按 H 收起`,
        lines: definition.hints.slice(0, count).map((hint, i) => `${i + 1}. ${hint}`),
      };
    }
    return {
      chips,
      title: `${definition.number} · ${definition.title}`,
      subtitle: definition.subtitle,
      objective: objectiveLine(state),
      solved,
      hints,
      message: displayedMessage(state, definition, tileById),
      controls: controlItems(state),
      footer: footerStatus(state),
    };
  }

  function draw() {
    if (destroyed) return;
    const moving = Boolean(animation || walk);
    if (!dirty && !moving) return;
    if (painted && paintClock < PAINT_EVERY_S) return;
    const started = performance.now();
    ctx.setTransform(canvas.width / SURFACE.width, 0, 0, canvas.height / SURFACE.height, 0, 0);
    paintCourt(ctx, sceneRecord());
    lastPaintMs = performance.now() - started;
    paints += 1;
    painted = true;
    paintClock = 0;
    dirty = false;
  }

  // -------------------------------------------------------------------------------------------

  frame = courtFrame(run());
  snapDisplay();

  return {
    draw,
    update,
    pointerDown,
    pointerMove,
    pointerUp,
    keyDown,
    keyUp() {},
    clearInput,
    checkpoint: save,
    setActive(flag) {
      active = Boolean(flag);
      report(true);
    },
    restart,
    getHUD: () => courtHud(progress),
    getProgress: () => `庭院 ${progress.completed.length}/${CHAPTER_COUNT}`,
    getMetrics: () => ({
      animating: Boolean(animation || walk),
      generating: Boolean(search),
      paints,
      lastPaintMs,
      history: history.length,
    }),
    getSnapshot() {
      const state = run();
      const tiles = displayedTiles();
      return structuredClone({
        ...progressPatch(progress).court,
        view: { ...display },
        route,
        hover,
        hintOpen,
        generating: Boolean(search),
        active,
        message: state && frame ? hudRecord(state, room(), new Map(tiles.map((tile) => [tile.id, tile]))).message : '',
        scale: frame.scale,
        points: screenOf(tiles),
        controls: controlItems(state),
      });
    },
    getResult() {
      const state = run();
      return !isRandomRun(state) && state.room === CHAPTER_COUNT - 1 && state.solved ? { ...RESULT } : null;
    },
    destroy() {
      if (destroyed) return;
      // A courtyard still being audited is simply dropped; the soundscape hears the game leave.
      destroyed = true;
      search = null;
      report(true);
      canvas.width = SURFACE.width;
      canvas.height = SURFACE.height;
    },
    randomCourt: (seed) => startRandom(seed),
  };
}

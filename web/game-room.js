// The game room: one modal dialog with one canvas that hosts every mini game. The room owns all
// that games share (the frame loop, input, pausing, play counting and time, saving into the
// profile) so that a game is only a drawing and a set of rules.
//
// How a game plugs in
// -------------------
// A game module exports a factory under the name the room's table gives it (createMerge in
// web/games/puzzles.js, createFishing in web/games/fishing.js, createCourtyard in
// web/games/courtyard.js, createGreenhouse in web/games/greenhouse.js, createArcade in
// web/games/arcade.js, createBlocksGame and createSkyGame in web/games/studio-arcade.js). The room
// finds the factories in the page's module registry at start-up; a game whose module is not on
// the page has its home card hidden. Nothing in the room changes when a game lands.
//
// The room calls `create(options)` once per launch with:
//   canvas        the dialog's canvas; games draw in logical units of 960 × 540 (a game that
//                 draws at a finer backing store uses syncGameCanvas from games/crisp-canvas and
//                 scales its context itself; the room resets the canvas to 960 × 540 before
//                 every launch)
//   saved         a shallow copy of the game's record in the profile, plus `reduceMotion`
//   reduceMotion  the page's reduced-motion setting (no shakes, trails, particles; same rules)
//   onSave(patch) hand the room a save patch: its keys replace the record's keys, except
//                 `court`, which is merged one level deeper; `sessions` and `seconds` belong to
//                 the room. Calls after the game was closed are ignored.
//   onSound(event)  a game tone: a frequency in Hz or a name (cast, bite, hook, catch, win, lose,
//                 break, escape, upgrade, merge, move, flag, reveal, hit; others give 430 Hz).
//                 The Zire Viraz gets a callback that does nothing.
//   onMusic, onCourtSfx, onGardenAudio, onGardenStop, onGardenCollect, onGardenExport,
//   onAudition, onAbility, onCollection   the page's sound and collection callbacks, unchanged
//
// The game object it returns must have `draw()`, `update(dt)` (dt in seconds, at most 0.04) and
// `restart()`. Everything else is optional and skipped when missing:
//   getHUD()                 the footer's status text
//   getResult()              null while playing; { title, description | subtitle } once over
//   clearInput()             forget held keys, drags and pending input
//   setActive(flag)          being played or not (start or stop the game's own sound here)
//   checkpoint()             hand a complete save patch to onSave now
//   destroy()                release what the game holds
//   pointerDown/Move/Up(x, y, event)  logical coordinates and the raw pointer event
//   keyDown(key), keyUp(key) key values; only the keys in game-room/keys.js get through, and
//                            space, Enter, f/F and digits (every key for the Zire Viraz and the
//                            greenhouse) arrive once per press
//   handleEscape()           true when Esc was used inside the game (closing a panel)
//   startLearning(), switchGardenMode()   the greenhouse's lesson and mode switch
//   getSnapshot(), getMetrics(), getProgress()   read-only views for inspection
// A game never touches the document, timers, storage or the bridge; the room's frame loop is
// the only requestAnimationFrame on the page.
import { GAME_WIDTH, GAME_HEIGHT } from './games/crisp-canvas.js';
import { buildGameMeta, completedChapters } from './game-room/meta.js';
import { applyGamePatch, countPlay, addPlayTime } from './game-room/records.js';
import { keyRoute } from './game-room/keys.js';
import { installHome } from './game-room/home.js';

const MAX_FRAME_SECONDS = 0.04;
const RECORD_EVERY_SECONDS = 3;
const PAUSE_EYEBROW = 'NO RUSH. YOUR GAME IS RIGHT HERE.';
const INSPECT_TEXT = { expedition: '回到庭院 · 选择章节 ↗', greenhouse: '回到温室 · 更换挑战 ↗' };
const GREENHOUSE_INTRO = '长期庭院：种植、培育六种变种、完成访客心愿，收藏与导出庭院音景。顶部按钮可切回六季策略挑战。';
const PASS_THROUGH = ['onMusic', 'onCourtSfx', 'onGardenAudio', 'onGardenStop', 'onGardenCollect', 'onGardenExport',
  'onAudition', 'onAbility', 'onCollection'];

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Games are registered before the room in the page's module registry, so when this runs every
// game on the page is already there to be found by its module path and export name.
function findFactory(module, name) {
  if (typeof __modules === 'undefined') return null;
  const suffix = `/web/${module}.js`;
  const key = Object.keys(__modules).find((candidate) => candidate.endsWith(suffix));
  const exported = key ? __modules[key][name] : null;
  return typeof exported === 'function' ? exported : null;
}

/** The eight games: texts and `create`, the factory (null while the game is not on the page). */
export const GAME_META = buildGameMeta(findFactory);

/**
 * Installs the room on the page's game dialog and home cards. Options: `getState()` (the live
 * profile), `persist(immediate)`, `toast`, `stopAudition`, `onSound`, `syncCourtAudio` and the
 * callbacks handed through to games. Returns { launch, close, pause, refresh }.
 */
export function installGameRoom(options) {
  const dialog = document.querySelector('#game-dialog');
  const find = (selector) => dialog.querySelector(selector);
  const canvas = find('#game-canvas');
  const overlay = find('#game-overlay');
  const panel = find('#game-panel');
  const startButton = find('#game-start');
  const learnButton = find('#game-learn');
  const inspectButton = find('#game-inspect');
  const pauseButton = find('#game-pause');
  const expandButton = find('#game-expand');
  const gardenButton = find('#game-garden-mode');
  const status = find('#game-status');

  let current = null; // { key, meta, game, alive } of the launched game
  let running = false;
  let paused = false;
  let resultShown = false;
  let savedRun = false;
  let counted = false;
  let unrecorded = 0; // seconds played and not yet added to the record
  let sinceRecord = 0; // seconds of input-ready play since time was last recorded
  let lastFrame = 0;
  let frameRequest = 0;
  let shownHud = '';

  const profile = () => options.getState();
  const games = () => {
    const state = profile();
    if (!isRecord(state.games)) state.games = {};
    return state.games;
  };
  const readRecord = (key) => (isRecord(games()[key]) ? games()[key] : {});
  const writeRecord = (key, record) => {
    games()[key] = record;
  };

  /** Calls an operation of the current game when it has one. */
  function call(name, ...args) {
    const game = current && current.game;
    return game && typeof game[name] === 'function' ? game[name](...args) : undefined;
  }

  function currentResult() {
    const result = call('getResult');
    return isRecord(result) ? result : null;
  }

  const inputAvailable = () => Boolean(current && running && !paused && overlay.hidden);

  // Home page ------------------------------------------------------------------------------

  const refresh = installHome(GAME_META, profile, (key) => launch(key));

  // Saving ---------------------------------------------------------------------------------

  // Each launch gets its own save callback, so a save that arrives after its game was closed (a
  // late callback, a stray timer in a game) can never land in the record of the game after it.
  function saverFor(session) {
    return (patch) => {
      if (current !== session || !session.alive) return;
      writeRecord(session.key, applyGamePatch(readRecord(session.key), patch));
      refresh();
      options.persist(false);
    };
  }

  function countThisLaunch() {
    if (!current || counted) return;
    counted = true;
    writeRecord(current.key, countPlay(readRecord(current.key)));
    refresh();
    options.persist(false);
  }

  function recordTime() {
    sinceRecord = 0;
    if (!current || !counted) return;
    call('checkpoint');
    const { record, carry } = addPlayTime(readRecord(current.key), unrecorded);
    writeRecord(current.key, record);
    unrecorded = carry;
    refresh();
    options.persist(true);
  }

  // Overlay and header ---------------------------------------------------------------------

  function setText(selector, text) {
    find(selector).textContent = text;
  }

  function showOverlay(mode, result = null) {
    const { key, meta } = current;
    setText('#game-overlay-eyebrow', mode === 'pause' ? PAUSE_EYEBROW : meta.eyebrow);
    panel.classList.toggle('result-panel', mode === 'result');
    const lesson = key === 'greenhouse' && mode === 'intro';
    find('#game-quickstart').hidden = !lesson;
    learnButton.hidden = !lesson;
    inspectButton.hidden = mode !== 'result';
    inspectButton.textContent = INSPECT_TEXT[key] || '看看刚才的棋盘 ↗';
    if (mode === 'intro') {
      setText('#game-overlay-title', meta.title);
      setText('#game-overlay-text', lesson ? GREENHOUSE_INTRO : meta.description);
      startButton.textContent = savedRun ? '继续这一局 →' : '开始游戏 →';
    } else if (mode === 'pause') {
      setText('#game-overlay-title', '慢慢来，进度在这里。');
      setText('#game-overlay-text', '休息好了再继续。关闭窗口也会保留长期成绩与已获得的收藏。');
      startButton.textContent = '继续游戏 →';
    } else {
      const words = [result.description, result.subtitle].find((text) => typeof text === 'string' && text);
      setText('#game-overlay-title', result.title == null ? '' : String(result.title));
      setText('#game-overlay-text', words || '给自己一点时间，再来一次。');
      startButton.textContent = '再来一局 →';
    }
    overlay.hidden = false;
    if (dialog.open) startButton.focus();
  }

  function hideOverlay() {
    overlay.hidden = true;
  }

  function syncPauseButton() {
    const label = paused ? '继续游戏' : '暂停';
    pauseButton.setAttribute('aria-label', label);
    pauseButton.title = label;
    pauseButton.querySelector('use').setAttribute('href', paused ? '#i-play' : '#i-pause');
  }

  function writeHud() {
    const hud = call('getHUD');
    const text = hud == null ? '' : String(hud);
    if (text !== shownHud) {
      shownHud = text;
      status.textContent = text;
    }
  }

  // Frame loop -----------------------------------------------------------------------------

  function startLoop() {
    if (frameRequest) cancelAnimationFrame(frameRequest);
    lastFrame = performance.now();
    frameRequest = requestAnimationFrame(frame);
  }

  function stopLoop() {
    if (frameRequest) cancelAnimationFrame(frameRequest);
    frameRequest = 0;
  }

  function frame(now) {
    frameRequest = 0;
    if (!current || !running || paused || !dialog.open) return;
    // Asked for first, so a game that throws in one frame does not stop the room.
    frameRequest = requestAnimationFrame(frame);
    const at = Number.isFinite(now) ? now : performance.now();
    const elapsed = Math.max(0, (at - lastFrame) / 1000);
    lastFrame = at;
    const dt = Math.min(MAX_FRAME_SECONDS, elapsed);
    if (!currentResult()) unrecorded += dt;
    call('update', dt);
    call('draw');
    writeHud();
    const result = currentResult();
    if (!result && resultShown) resultShown = false;
    if (result && !resultShown) {
      resultShown = true;
      call('clearInput');
      recordTime();
      showOverlay('result', result);
      return;
    }
    // Recorded while playing too, so the time survives an editor torn down without a last event.
    if (inputAvailable()) {
      sinceRecord += elapsed;
      if (sinceRecord >= RECORD_EVERY_SECONDS) recordTime();
    }
  }

  // Room operations ------------------------------------------------------------------------

  function launch(key) {
    const meta = Object.hasOwn(GAME_META, key) ? GAME_META[key] : null;
    if (!meta || !meta.create) return;
    if (current) close();
    if (options.stopAudition) options.stopAudition();
    running = false;
    paused = false;
    resultShown = false;
    counted = false;
    unrecorded = 0;
    sinceRecord = 0;

    const state = profile();
    state.lastGame = key;
    const record = readRecord(key);
    savedRun = key === 'expedition'
      ? Boolean(isRecord(record.court) && record.court.run)
      : Boolean(record.run) || (key === 'merge' && Boolean(record.board));

    // A game that sized the backing store for its own drawing leaves it behind; the next game
    // may draw at the logical size.
    canvas.width = GAME_WIDTH;
    canvas.height = GAME_HEIGHT;
    const reduceMotion = state.reduceMotion === true;
    const session = { key, meta, game: null, alive: true };
    current = session;
    const gameOptions = {
      canvas,
      saved: { ...record, reduceMotion },
      reduceMotion,
      onSave: saverFor(session),
      onSound: key === 'expedition' ? () => {} : (event) => options.onSound(event),
    };
    for (const name of PASS_THROUGH) gameOptions[name] = options[name];
    try {
      session.game = meta.create(gameOptions);
      if (!session.game || typeof session.game !== 'object') throw new TypeError(`${meta.factory} returned no game`);
    } catch (error) {
      session.alive = false;
      current = null;
      console.error(error);
      options.toast('这个游戏暂时无法打开。');
      refresh();
      return;
    }

    gardenButton.hidden = key !== 'greenhouse';
    find('#court-audio-settings').hidden = key !== 'expedition';
    if (key === 'expedition' && options.syncCourtAudio) options.syncCourtAudio();
    setText('#game-head-name', `${meta.name} / VOL. 001 / V1`);
    setText('#game-help', meta.help);
    shownHud = null;
    writeHud();
    pauseButton.disabled = false;
    syncPauseButton();
    dialog.dataset.game = key;
    showOverlay('intro');
    if (!dialog.open) dialog.showModal();
    startButton.focus();
    call('draw');
    refresh();
    options.persist(false);
  }

  function begin() {
    if (!current) return;
    if (resultShown && currentResult()) {
      call('restart');
      resultShown = false;
    }
    countThisLaunch();
    running = true;
    paused = false;
    hideOverlay();
    call('clearInput');
    canvas.focus();
    call('setActive', true);
    startLoop();
    syncPauseButton();
  }

  function pause() {
    if (!current || !running || paused) return;
    stopLoop();
    call('setActive', false);
    call('clearInput');
    recordTime();
    paused = true;
    showOverlay('pause');
    syncPauseButton();
  }

  function close() {
    if (!current) {
      if (dialog.open) dialog.close();
      return;
    }
    stopLoop();
    call('setActive', false);
    call('clearInput');
    recordTime();
    call('destroy');
    current.alive = false;
    current = null;
    running = false;
    paused = false;
    hideOverlay();
    if (dialog.open) dialog.close();
    refresh();
  }

  function restart() {
    if (!current) return;
    call('restart');
    countThisLaunch();
    resultShown = false;
    paused = false;
    running = true;
    hideOverlay();
    call('clearInput');
    call('setActive', true);
    startLoop();
    canvas.focus();
    syncPauseButton();
    options.toast(current.key === 'fishing' ? '已重新整理钓具，收藏和金币仍保留。' : '新的一局，慢慢来。');
  }

  // Esc steps back one level: out of a game panel, then to the pause overlay, then out.
  function escape() {
    if (!current) {
      if (dialog.open) dialog.close();
      return;
    }
    if (inputAvailable()) {
      if (call('handleEscape') === true) return;
      pause();
      return;
    }
    close();
  }

  // Buttons --------------------------------------------------------------------------------

  startButton.addEventListener('click', begin);
  find('#game-close').addEventListener('click', close);
  find('#game-restart').addEventListener('click', restart);
  pauseButton.addEventListener('click', () => (paused ? begin() : pause()));
  expandButton.addEventListener('click', () => {
    const expanded = dialog.classList.toggle('expanded');
    expandButton.setAttribute('aria-pressed', String(expanded));
  });
  inspectButton.addEventListener('click', () => {
    hideOverlay();
    canvas.focus();
  });
  learnButton.addEventListener('click', () => {
    call('startLearning');
    begin();
  });
  gardenButton.addEventListener('click', () => {
    call('switchGardenMode');
    canvas.focus();
  });

  // Keyboard -------------------------------------------------------------------------------

  // Esc is taken on its key-down: Chromium lets a page cancel only the first of two quick cancel
  // events, and a dialog that closed on its own would skip the room's bookkeeping.
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    if (!event.repeat) escape();
  });
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    escape();
  });
  // Whatever closes the dialog closes the room with it, time recorded and game released.
  dialog.addEventListener('close', () => {
    if (!dialog.open && current) close();
  });

  canvas.addEventListener('keydown', (event) => {
    if (!inputAvailable()) return;
    const route = keyRoute(current.key, event.key, event.repeat);
    if (route === 'page') return;
    event.preventDefault();
    if (route === 'game') call('keyDown', event.key);
  });
  window.addEventListener('keyup', (event) => {
    if (current) call('keyUp', event.key);
  });

  // Pointer --------------------------------------------------------------------------------

  function logical(event) {
    const rect = canvas.getBoundingClientRect();
    if (!rect.width || !rect.height) return null;
    return [(event.clientX - rect.left) * GAME_WIDTH / rect.width, (event.clientY - rect.top) * GAME_HEIGHT / rect.height];
  }

  canvas.addEventListener('pointerdown', (event) => {
    if (!inputAvailable()) return;
    event.preventDefault();
    canvas.focus();
    try {
      canvas.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the press still counts.
    }
    const at = logical(event);
    if (at) call('pointerDown', at[0], at[1], event);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!inputAvailable()) return;
    const at = logical(event);
    if (at) call('pointerMove', at[0], at[1], event);
  });
  canvas.addEventListener('pointerup', (event) => {
    if (current) {
      const at = logical(event);
      if (at) call('pointerUp', at[0], at[1], event);
    }
    if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointercancel', () => call('clearInput'));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // Leaving the window or the page pauses; the pause records the play time.
  window.addEventListener('blur', pause);
  window.addEventListener('pagehide', pause);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) pause();
  });

  // Inspection (?qa=1) ---------------------------------------------------------------------

  if (new URLSearchParams(window.location.search).get('qa') === '1') {
    const copy = (value) => (value === undefined || value === null ? null : JSON.parse(JSON.stringify(value)));
    window.__kibboQa = Object.freeze({
      get() {
        const metrics = call('getMetrics');
        const expedition = Boolean(current && current.key === 'expedition');
        const court = expedition ? readRecord('expedition').court : null;
        return {
          kind: current ? current.key : null,
          running,
          paused,
          overlayHidden: overlay.hidden,
          animating: isRecord(metrics) ? Boolean(metrics.animating) : false,
          snapshot: copy(call('getSnapshot')),
          result: copy(currentResult()),
          hud: current ? shownHud || '' : '',
          unlocked: expedition ? (isRecord(court) && Number.isInteger(court.unlocked) ? court.unlocked : 0) : null,
          completed: expedition ? completedChapters(readRecord('expedition')) : [],
        };
      },
    });
  }

  refresh();
  return { launch, close, pause, refresh };
}

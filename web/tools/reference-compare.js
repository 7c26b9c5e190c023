// The reference workspace: two local clips, each from its own start, heard over one common
// length through the compare player, level-matched, band-limited and blind if wanted, with the
// verdicts recorded as decisions. The project keeps names, starts, settings and decisions, never
// audio.
//
// Decodes and rebuilds are asynchronous, so three guards keep late work from acting: each slot's
// generation (a decode for a file that was since replaced is ignored), the rebuild token (a
// rebuild overtaken by a newer one, or by a live load, a new file or a restore, stops) and the
// stop counter (an awaited rebuild or live load gives up when the user stopped meanwhile). The
// plug-in reports no play position, so the page runs its own clock while something plays.
import {
  LIMITS, EXPORT_FILE_NAME, baseName, EXPORT_MIME, normalizeReferenceState, normalizeReferenceSettings,
  describeDecodedAudio, checkAudioFile, resolveComparePlan, trimSegment, preparePlaybackSegments,
  validateDecisionInput, createDecision, addDecision, exportDecisions, formatSeconds, wrapPosition,
  clampPosition,
} from './reference-engine.js';
import {
  TEXT, SLOT_STATUS, slotTone, shownName, sourceLine, levelLine, decisionHint, decodeFailure,
} from './reference-compare/texts.js';
import { buildView, drawWaveform, renderRecentDecisions } from './reference-compare/view.js';
import { createReferenceDecoder } from './reference-compare/decoder.js';

export { createReferenceDecoder, normalizeReferenceState };

/** The saved decisions of a reference slice, repaired (newest first): what the work log links to. */
export function referenceDecisions(saved) {
  return normalizeReferenceState(saved).decisions;
}

const MIB = 1024 * 1024;
const SLOT_KEYS = Object.freeze(['a', 'b']);
const CLOCK_MS = 100;
const END_SLACK_MS = 25;
const END_TOLERANCE = 0.005;
const CACHE_SLOT_BYTES = 24 * MIB;
const CACHE_TOTAL_BYTES = 48 * MIB;
const DOWNLOAD_URL_LIFETIME_MS = 10000;

const mounted = new WeakMap();

/** A slot holding only what the project remembers of it (or nothing): no file, no audio. */
function resetSlot(slot, record) {
  return Object.assign(slot, {
    file: null,
    name: record ? record.name : '',
    size: record ? record.size : 0,
    start: record ? record.start : 0,
    meta: null,
    cache: null,
    held: null,
    trim: null,
    status: record ? SLOT_STATUS.savedNeedsFile : SLOT_STATUS.empty,
  });
}

function newSlot(record) {
  return resetSlot({ generation: 0, drawn: undefined }, record);
}

/**
 * Mounts the workspace into `container`. Options: `saved` (the reference state), `player` (the
 * compare player), `decodeFile(file)`, `onSave(next)`, `onExport({ filename, text, mime })`,
 * `toast(message)`. Mounting again on the same container updates the existing controller.
 */
export function mountReferenceCompare(container, options = {}) {
  if (!container || typeof container.querySelector !== 'function') {
    throw new TypeError('mountReferenceCompare 需要一个 DOM 容器');
  }
  const existing = mounted.get(container);
  if (existing) {
    existing.update(options.saved, options);
    return existing;
  }

  let player = options.player || null;
  const decodeFile = typeof options.decodeFile === 'function' ? options.decodeFile : null;
  const onSave = typeof options.onSave === 'function' ? options.onSave : null;
  const onExport = typeof options.onExport === 'function' ? options.onExport : null;
  const toast = (message) => {
    if (typeof options.toast === 'function') options.toast(message);
  };

  const initial = normalizeReferenceState(options.saved);
  let settings = initial.settings;
  let decisions = initial.decisions;
  const slots = { a: newSlot(initial.files.a), b: newSlot(initial.files.b) };
  const listen = {
    choice: null,
    tags: new Set(),
    note: '',
    association: '',
    loop: true,
    playing: false,
    activeSlot: 'a',
    position: 0,
    anchorTime: 0,
    anchorPosition: 0,
    stops: 0,
  };
  let prepared = null;
  let accepted = false;
  let live = null; // { duration } while a live session holds the player
  let planMessage = null;
  let levelNote = null;
  let rebuildToken = 0;
  let status = { text: '', tone: '' };
  let saveStatus = { text: '', tone: '' };
  let clockTimer = null;
  let endTimer = null;
  let ready = false;
  let destroyed = false;
  let dropOnRefusal = null;
  const downloadTimers = new Set();
  const abort = new AbortController();
  const on = (target, type, handler) => target.addEventListener(type, handler, { signal: abort.signal });

  const view = buildView(container);
  const { refs } = view;
  const hosted = () => Boolean(player && typeof player.isNative === 'function' && player.isNative());
  const now = () => performance.now();
  const decoded = (key) => Boolean(slots[key].meta);
  const bothDecoded = () => decoded('a') && decoded('b');
  const playDuration = () => (live ? live.duration : prepared ? prepared.duration : 0);

  function callPlayer(method, ...args) {
    if (!player || typeof player[method] !== 'function') return undefined;
    return player[method](...args);
  }

  function safePlayer(method, ...args) {
    try {
      return callPlayer(method, ...args);
    } catch {
      return undefined;
    }
  }

  function listenForRefusals() {
    if (dropOnRefusal) dropOnRefusal();
    dropOnRefusal = player && typeof player.onRefusal === 'function' ? player.onRefusal(refused) : null;
  }

  function setStatus(text, tone = '') {
    status = { text, tone };
  }

  // ------------------------------------------------------------------------------------------
  // Rendering

  function renderSlot(key) {
    const slot = slots[key];
    const letter = key.toUpperCase();
    refs[`name-${key}`].textContent = shownName({
      fileName: slot.file ? slot.file.name : '', savedName: slot.name, hidden: settings.hideNames,
    });
    view.chooseButtons[key].textContent = slot.file ? `更换音频 ${letter}…` : `选择音频 ${letter}…`;
    refs[`source-${key}`].textContent = sourceLine(slot.meta, slot.status.code === 'decoding');
    const start = refs[`start-${key}`];
    start.disabled = !slot.meta;
    if (container.ownerDocument.activeElement !== start) start.value = String(slot.start);
    refs[`remaining-${key}`].textContent = slot.meta ? formatSeconds(Math.max(0, slot.meta.duration - slot.start)) : '—';
    const line = refs[`status-${key}`];
    line.textContent = slot.status.message;
    line.dataset.tone = slotTone(slot.status.code);
    const fileKey = slot.file ? `${slot.file.name}\n${slot.file.size}` : slot.name;
    if (slot.drawn === undefined || slot.drawn.file !== fileKey || slot.drawn.trim !== slot.trim) {
      slot.drawn = { file: fileKey, trim: slot.trim };
      drawWaveform(refs[`wave-${key}`], slot.trim, key);
    }
  }

  function renderTransport() {
    const position = currentPosition();
    const duration = prepared ? prepared.duration : live ? live.duration : settings.length;
    refs.time.textContent = `${formatSeconds(position)} / ${formatSeconds(duration)}`;
    const share = duration > 0 ? Math.min(100, (position / duration) * 100) : 0;
    refs.progress.style.width = `${share}%`;
    refs.progress.parentElement.setAttribute('aria-valuenow', String(Math.round(share)));
  }

  function renderControls() {
    for (const key of SLOT_KEYS) {
      const button = view.playButtons[key];
      const pressed = listen.playing && !live && listen.activeSlot === key;
      button.textContent = `${pressed ? '停止' : '试听'} ${key.toUpperCase()}`;
      button.setAttribute('aria-pressed', String(pressed));
      // A live session also holds the player; pressing play then ends it and rebuilds A/B.
      button.disabled = !(accepted || live);
    }
    view.stopButton.disabled = !listen.playing;
    refs.loop.checked = listen.loop;
    refs.hide.checked = settings.hideNames;
    view.revealButton.disabled = !settings.hideNames;
    if (container.ownerDocument.activeElement !== refs.length) refs.length.value = String(settings.length);
    refs.level.value = settings.match ? 'rms' : 'off';
    refs.band.value = settings.band;
    refs.volume.value = String(Math.round(settings.volume * 100));
    refs['volume-value'].textContent = `${Math.round(settings.volume * 100)}%`;
  }

  function renderForm() {
    for (const button of view.choiceButtons) button.setAttribute('aria-pressed', String(button.dataset.refChoice === listen.choice));
    for (const button of view.tagButtons) button.setAttribute('aria-pressed', String(listen.tags.has(button.dataset.refTag)));
    if (refs.note.value !== listen.note) refs.note.value = listen.note;
    if (refs.association.value !== listen.association) refs.association.value = listen.association;
    const filesReady = bothDecoded() && Boolean(slots.a.file && slots.b.file);
    refs.save.disabled = !(listen.choice && filesReady && prepared);
    refs.hint.textContent = decisionHint({ choice: listen.choice, filesReady, prepared, hidden: settings.hideNames });
    refs['save-status'].textContent = saveStatus.text;
    refs['save-status'].dataset.tone = saveStatus.tone;
  }

  function render() {
    if (destroyed) return;
    refs.output.textContent = hosted() ? '原生音频输出 · VST3' : '浏览器预览输出';
    refs.status.textContent = status.text;
    refs.status.dataset.tone = status.tone;
    for (const key of SLOT_KEYS) renderSlot(key);
    renderControls();
    renderTransport();
    const level = levelLine({ prepared, note: levelNote, planMessage });
    refs['level-line'].textContent = level.text;
    refs['level-line'].dataset.tone = level.tone;
    refs['live-note'].textContent = hosted()
      ? '实时参考：将插件插在需要比较的总线末端，A 槽放参考曲。先手动匹配响度，再切换试听；实时比较使用全频，不参与导出。'
      : '实时轨道 / 参考切换仅在 VST3 中可用。浏览器可比较两个导入片段。';
    for (const button of view.liveButtons) button.disabled = !hosted();
    renderForm();
    renderRecentDecisions(refs, decisions);
  }

  // ------------------------------------------------------------------------------------------
  // State handed to the project

  function fileRecord(key) {
    const slot = slots[key];
    if (slot.file) return { name: slot.file.name, size: slot.file.size, start: slot.start };
    return slot.name ? { name: slot.name, size: slot.size, start: slot.start } : null;
  }

  function currentState() {
    return normalizeReferenceState({
      version: 1, decisions, settings, files: { a: fileRecord('a'), b: fileRecord('b') },
    });
  }

  function commit() {
    if (destroyed) return;
    const next = currentState();
    decisions = next.decisions;
    if (!ready || !onSave) return;
    try {
      onSave(next);
    } catch {
      toast(TEXT.commitFailed);
    }
  }

  // ------------------------------------------------------------------------------------------
  // The clock

  function currentPosition() {
    const duration = playDuration();
    if (!listen.playing) return clampPosition(listen.position, duration);
    return wrapPosition(listen.anchorPosition + (now() - listen.anchorTime) / 1000, duration);
  }

  function anchor(position) {
    listen.position = position;
    listen.anchorPosition = position;
    listen.anchorTime = now();
  }

  function clearTimers() {
    clearInterval(clockTimer);
    clearTimeout(endTimer);
    clockTimer = null;
    endTimer = null;
  }

  function scheduleEnd() {
    clearTimeout(endTimer);
    endTimer = null;
    if (!listen.playing || listen.loop) return;
    const remaining = Math.max(0, playDuration() - currentPosition());
    endTimer = setTimeout(finish, remaining * 1000 + END_SLACK_MS);
  }

  function startClock() {
    clearInterval(clockTimer);
    clockTimer = setInterval(tick, CLOCK_MS);
    scheduleEnd();
  }

  function tick() {
    if (!listen.playing) return;
    const elapsed = (now() - listen.anchorTime) / 1000;
    if (!listen.loop && listen.anchorPosition + elapsed >= playDuration() - END_TOLERANCE) {
      finish();
      return;
    }
    listen.position = currentPosition();
    renderTransport();
  }

  /** Loop off: the segment played to its end. */
  function finish() {
    if (!listen.playing) return;
    listen.stops += 1;
    safePlayer('stop');
    listen.playing = false;
    listen.position = 0;
    clearTimers();
    setStatus(TEXT.finished);
    render();
  }

  // ------------------------------------------------------------------------------------------
  // Listening

  /** Stops the sound; `counted` marks a stop the user asked for. The position is kept. */
  function halt(counted) {
    if (counted) listen.stops += 1;
    const wasPlaying = listen.playing;
    if (wasPlaying) listen.position = currentPosition();
    listen.playing = false;
    clearTimers();
    if (wasPlaying) safePlayer('stop');
  }

  function dropPrepared() {
    prepared = null;
    accepted = false;
    planMessage = null;
    slots.a.trim = null;
    slots.b.trim = null;
  }

  /** Ends a live session: the track is heard as it is again, and the A/B pair must be rebuilt. */
  function endLive() {
    if (!live) return;
    live = null;
    safePlayer('setLiveSource', 'none');
    dropPrepared();
  }

  function startSlot(key, position) {
    if (!player || !(accepted || live)) {
      setStatus(TEXT.playerNotReady, 'warning');
      render();
      return false;
    }
    let started = false;
    try {
      started = callPlayer('play', key, position) === true;
    } catch {
      started = false;
    }
    if (!started) {
      setStatus(TEXT.playerDidNotStart, 'error');
      render();
      return false;
    }
    listen.playing = true;
    listen.activeSlot = key;
    anchor(position);
    startClock();
    render();
    return true;
  }

  /** "停止" and stop() from outside: the position is kept, a live session ends. */
  function stop() {
    halt(true);
    endLive();
    render();
  }

  async function pressPlay(key) {
    // Any live session ends first; the one compareLive below returns the track to normal.
    if (live) {
      halt(false);
      listen.position = 0;
      live = null;
      dropPrepared();
    }
    safePlayer('setLiveSource', 'none');
    if (listen.playing && listen.activeSlot === key) {
      stop();
      return;
    }
    if (!accepted) {
      if (!bothDecoded()) {
        setStatus(TEXT.chooseTwo, 'warning');
        render();
        return;
      }
      const stops = listen.stops;
      const built = await rebuild();
      if (!built || listen.stops !== stops || destroyed) return;
    }
    if (listen.playing && listen.activeSlot !== key) {
      const position = currentPosition();
      let switched = false;
      try {
        switched = callPlayer('select', key) === true;
      } catch {
        switched = false;
      }
      if (!switched) {
        startSlot(key, position);
        return;
      }
      listen.activeSlot = key;
      anchor(position);
      startClock();
      render();
      return;
    }
    if (listen.playing) return;
    startSlot(key, clampPosition(listen.position, playDuration()));
  }

  function rewind() {
    listen.position = 0;
    if (listen.playing) startSlot(listen.activeSlot, 0);
    else render();
  }

  function refused() {
    if (destroyed) return;
    const wasLive = Boolean(live);
    halt(true);
    live = null;
    // Dropped, so a settings change or showing the page again builds the pair anew.
    dropPrepared();
    setStatus(wasLive ? TEXT.liveRefused : TEXT.playerRefused, 'error');
    render();
  }

  // ------------------------------------------------------------------------------------------
  // Decoding and rebuilding

  function cacheAllows(key, meta) {
    const other = slots[key === 'a' ? 'b' : 'a'];
    const otherBytes = other.cache && other.meta ? other.meta.estimatedBytes : 0;
    return meta.estimatedBytes > 0 && meta.estimatedBytes <= CACHE_SLOT_BYTES && meta.estimatedBytes + otherBytes <= CACHE_TOTAL_BYTES;
  }

  /**
   * Decodes the slot's file. Resolves to the decoded audio, or null after putting the failure on
   * the slot (and in a toast); `stale()` is consulted after the await.
   */
  async function decodeSlot(key, stale) {
    const slot = slots[key];
    const { file } = slot;
    let audio;
    try {
      if (!decodeFile) throw new Error('');
      audio = await decodeFile(file);
    } catch (error) {
      if (stale()) return null;
      slot.status = decodeFailure(error, file.name);
      toast(slot.status.message);
      return null;
    }
    if (stale()) return null;
    if (audio && audio.ok === false) {
      slot.status = { code: String(audio.code || 'decode-failed'), message: String(audio.message || '') };
      toast(slot.status.message);
      return null;
    }
    if (audio && audio.ok === true && audio.segment) audio = audio.segment;
    if (!audio) {
      slot.status = { code: 'decode-failed', message: `无法解码「${baseName(file.name)}」。` };
      toast(slot.status.message);
      return null;
    }
    return audio;
  }

  async function chooseFile(key, file) {
    const slot = slots[key];
    const check = checkAudioFile(file);
    if (!check.ok) {
      slot.status = { code: check.code, message: check.message };
      toast(check.message);
      render();
      return;
    }
    slot.generation += 1;
    const generation = slot.generation;
    rebuildToken += 1;
    slot.file = file;
    slot.name = file.name;
    slot.size = file.size;
    slot.meta = null;
    slot.cache = null;
    slot.held = null;
    halt(true);
    endLive();
    dropPrepared();
    levelNote = null;
    saveStatus = { text: '', tone: '' };
    slot.status = SLOT_STATUS.decoding;
    render();

    const other = slots[key === 'a' ? 'b' : 'a'];
    const stale = () => destroyed || slot.generation !== generation;
    const audio = await decodeSlot(key, stale);
    if (stale()) return;
    const meta = audio ? describeDecodedAudio(audio) : null;
    if (meta && !meta.ok) {
      slot.status = { code: meta.code, message: meta.message };
      toast(meta.message);
    }
    if (!meta || !meta.ok) {
      // The other slot's source was only held for the pair with this one.
      other.held = null;
      render();
      return;
    }
    slot.meta = meta;
    slot.start = Math.max(0, Math.min(slot.start, meta.duration - LIMITS.minSegmentSeconds));
    slot.cache = cacheAllows(key, meta) ? audio : null;
    // A source too large to cache is still held while the other slot decodes, so the first pair
    // needs no second decode; memory peaks no higher than decoding it again during that rebuild.
    slot.held = !slot.cache && other.status.code === 'decoding' ? audio : null;
    slot.status = slot.cache ? SLOT_STATUS.ready : SLOT_STATUS.readyUncached;
    commit();
    if (bothDecoded()) {
      await rebuild({ fresh: { key, audio } });
      commit();
    } else {
      setStatus(TEXT.loadedOne(key));
    }
    render();
  }

  /**
   * Plans, cuts and prepares the A/B pair and hands it to the player; resumes playback in the
   * same slot at the same position when something was playing. Resolves to whether the player
   * took the pair.
   */
  async function rebuild({ fresh = null } = {}) {
    rebuildToken += 1;
    const token = rebuildToken;
    // Held sources belong to this rebuild now, used or not; one that is overtaken decodes again.
    const held = { a: slots.a.held, b: slots.b.held };
    slots.a.held = null;
    slots.b.held = null;
    const resume = listen.playing ? { key: listen.activeSlot, position: currentPosition() } : null;
    const stops = listen.stops;
    halt(false);
    dropPrepared();
    levelNote = null;
    if (!bothDecoded()) {
      levelNote = { text: TEXT.waitingLevel, tone: '' };
      safePlayer('stop');
      render();
      return false;
    }
    const plan = resolveComparePlan(slots.a.meta, slots.b.meta, {
      length: settings.length, startA: slots.a.start, startB: slots.b.start,
    });
    if (!plan.ok) {
      levelNote = { text: plan.message, tone: 'error' };
      setStatus(plan.message, 'error');
      if (plan.slot) slots[plan.slot].status = { code: plan.code, message: plan.message };
      safePlayer('stop');
      render();
      return false;
    }
    for (const key of SLOT_KEYS) {
      slots[key].start = plan.plans[key].start;
      if (slotTone(slots[key].status.code) === 'error' && slots[key].meta) {
        slots[key].status = slots[key].cache ? SLOT_STATUS.ready : SLOT_STATUS.readyUncached;
      }
    }
    planMessage = { text: plan.message, tone: plan.clamped ? 'warning' : 'good' };
    const generations = { a: slots.a.generation, b: slots.b.generation };
    const stale = () => destroyed || token !== rebuildToken
      || generations.a !== slots.a.generation || generations.b !== slots.b.generation;

    const cuts = {};
    for (const key of SLOT_KEYS) {
      const slot = slots[key];
      let source = fresh && fresh.key === key ? fresh.audio : slot.cache || held[key];
      if (!source) {
        if (!slot.file) {
          slot.status = SLOT_STATUS.needsFile;
          render();
          return false;
        }
        slot.status = SLOT_STATUS.decoding;
        render();
        source = await decodeSlot(key, stale);
        if (stale()) return false;
        if (!source) {
          render();
          return false;
        }
        slot.status = SLOT_STATUS.readyUncached;
      }
      const cut = trimSegment(source, { start: plan.plans[key].start, duration: plan.length });
      if (!cut.ok) {
        slot.status = { code: cut.code, message: cut.message };
        render();
        return false;
      }
      cuts[key] = cut.segment;
    }
    if (stale()) return false;

    const result = preparePlaybackSegments(cuts.a, cuts.b, { match: settings.match, band: settings.band });
    if (!result.ok) {
      levelNote = { text: result.message, tone: 'error' };
      setStatus(result.message, 'error');
      render();
      return false;
    }
    prepared = result;
    slots.a.trim = result.a;
    slots.b.trim = result.b;
    let took = false;
    try {
      took = callPlayer('loadSegments', { a: result.a, b: result.b, duration: result.duration }) === true;
    } catch {
      took = false;
    }
    if (took) {
      accepted = true;
      safePlayer('setVolume', settings.volume);
      setStatus(planMessage.text, planMessage.tone);
    } else {
      setStatus(TEXT.playerRefused, 'error');
    }
    render();
    // A shorter pair resumes at the same place within its loop.
    if (resume && accepted && listen.stops === stops) startSlot(resume.key, wrapPosition(resume.position, result.duration));
    return accepted;
  }

  async function goLive(source) {
    if (!hosted()) return;
    if (live && listen.playing) {
      safePlayer('setLiveSource', source);
      setStatus(source === 'track' ? TEXT.liveTrack : TEXT.liveReference, 'good');
      render();
      return;
    }
    const slot = slots.a;
    if (!slot.meta) {
      setStatus(TEXT.liveNeedsA, 'warning');
      render();
      return;
    }
    halt(false);
    endLive();
    listen.position = 0;
    const length = Math.min(settings.length, slot.meta.duration - slot.start);
    if (length < LIMITS.minSegmentSeconds) {
      setStatus(TEXT.liveTooShort, 'warning');
      render();
      return;
    }
    // The player is about to hold the reference twice; whatever A/B pair was prepared is gone.
    rebuildToken += 1;
    const token = rebuildToken;
    const stops = listen.stops;
    const generation = slot.generation;
    dropPrepared();
    const stale = () => destroyed || token !== rebuildToken || listen.stops !== stops || generation !== slot.generation;
    const audio = slot.cache || (slot.file ? await decodeSlot('a', stale) : null);
    if (stale() || !audio) {
      render();
      return;
    }
    const cut = trimSegment(audio, { start: slot.start, duration: length });
    const pair = cut.ok ? preparePlaybackSegments(cut.segment, cut.segment, { match: false, band: 'full' }) : cut;
    let took = false;
    if (pair.ok) {
      try {
        took = callPlayer('loadSegments', { a: pair.a, b: pair.a, duration: pair.duration }) === true;
      } catch {
        took = false;
      }
    }
    if (!took) {
      setStatus(TEXT.liveRefused, 'error');
      render();
      return;
    }
    live = { duration: pair.duration };
    safePlayer('setVolume', settings.volume);
    safePlayer('setLiveSource', source);
    if (startSlot('a', 0)) {
      setStatus(source === 'track' ? TEXT.liveStartedTrack : TEXT.liveStartedReference, 'good');
    }
    render();
  }

  // ------------------------------------------------------------------------------------------
  // Settings

  /** Runs a settings change; anything unexpected leaves a toast instead of a broken page. */
  function guarded(change) {
    return async (...args) => {
      try {
        await change(...args);
      } catch {
        toast(TEXT.settingFailed);
        render();
      }
    };
  }

  async function changeStart(key) {
    const input = refs[`start-${key}`];
    const text = input.value.trim();
    const value = text === '' ? 0 : Number(text);
    if (!Number.isFinite(value) || value < 0) {
      input.value = String(slots[key].start);
      toast(TEXT.startInvalid);
      return;
    }
    slots[key].start = value;
    await rebuild();
    commit();
  }

  async function changeLength() {
    const text = refs.length.value.trim();
    const value = text === '' ? Number.NaN : Number(text);
    if (!(value >= LIMITS.minSegmentSeconds && value <= LIMITS.maxSegmentSeconds)) {
      refs.length.value = String(settings.length);
      toast(`共同试听长度需在 ${LIMITS.minSegmentSeconds}–${LIMITS.maxSegmentSeconds} 秒之间。`);
      return;
    }
    settings = normalizeReferenceSettings({ ...settings, length: value });
    refs.length.value = String(settings.length);
    commit();
    if (bothDecoded()) {
      await rebuild();
      commit();
    }
    render();
  }

  async function changeLevelOrBand() {
    settings = normalizeReferenceSettings({ ...settings, match: refs.level.value === 'rms', band: refs.band.value });
    commit();
    if (bothDecoded()) {
      await rebuild();
      commit();
    }
    render();
  }

  function changeLoop() {
    listen.loop = refs.loop.checked;
    if (listen.playing) {
      // Re-anchored here: the loop may have wrapped many times since the clock's anchor.
      anchor(currentPosition());
      scheduleEnd();
    }
  }

  function setHidden(hidden) {
    settings = normalizeReferenceSettings({ ...settings, hideNames: hidden });
    commit();
  }

  // ------------------------------------------------------------------------------------------
  // Decisions

  function saveDecision() {
    const fail = (text, message) => {
      saveStatus = { text, tone: 'error' };
      toast(message);
      render();
    };
    if (!listen.choice) {
      saveStatus = { text: TEXT.saveNoChoice, tone: 'warning' };
      toast(TEXT.saveNoChoiceToast);
      render();
      return;
    }
    if (!bothDecoded() || !slots.a.file || !slots.b.file) {
      fail(TEXT.saveNoFiles, TEXT.saveNoFilesToast);
      return;
    }
    if (!prepared) {
      fail(TEXT.saveNoRange, TEXT.saveNoRangeToast);
      return;
    }
    const input = {
      choice: listen.choice,
      files: {
        a: { name: slots.a.file.name, size: slots.a.file.size },
        b: { name: slots.b.file.name, size: slots.b.file.size },
      },
      reasonTags: [...listen.tags],
      note: listen.note,
      associationId: listen.association,
      createdAt: Date.now(),
      segment: {
        length: prepared.duration,
        startA: slots.a.start,
        startB: slots.b.start,
        match: settings.match,
        volume: settings.volume,
        hidden: settings.hideNames,
      },
      hiddenAtDecision: settings.hideNames,
    };
    const checked = validateDecisionInput(input);
    if (!checked.ok) {
      fail(checked.errors[0].message, checked.errors[0].message);
      return;
    }
    let record;
    try {
      record = createDecision(input);
    } catch (error) {
      fail((error && error.message) || TEXT.saveInvalid, TEXT.saveFailedToast);
      return;
    }
    decisions = addDecision(currentState(), record).decisions;
    commit();
    listen.choice = null;
    listen.tags.clear();
    listen.note = '';
    listen.association = '';
    saveStatus = { text: TEXT.saved, tone: 'good' };
    toast(TEXT.savedToast(record.choiceLabel));
    render();
  }

  function download(filename, text, mime) {
    const url = URL.createObjectURL(new Blob([text], { type: mime }));
    const link = document.createElement('a');
    link.href = url;
    link.download = filename;
    link.hidden = true;
    view.root.append(link);
    link.click();
    link.remove();
    const timer = setTimeout(() => {
      downloadTimers.delete(timer);
      URL.revokeObjectURL(url);
    }, DOWNLOAD_URL_LIFETIME_MS);
    downloadTimers.add(timer);
  }

  function exportRecords() {
    const text = exportDecisions(currentState());
    if (onExport) {
      try {
        onExport({ filename: EXPORT_FILE_NAME, text, mime: EXPORT_MIME });
        toast(TEXT.exporting);
        return;
      } catch {
        // Falls through to a download of our own.
      }
    }
    if (typeof URL === 'undefined' || typeof URL.createObjectURL !== 'function' || typeof Blob === 'undefined') {
      setStatus(TEXT.noExportChannel, 'warning');
      render();
      return;
    }
    try {
      download(EXPORT_FILE_NAME, text, EXPORT_MIME);
      toast(TEXT.exported);
    } catch {
      setStatus(TEXT.exportFailed, 'error');
      render();
    }
  }

  // ------------------------------------------------------------------------------------------
  // Wiring: every listener lives inside the workspace and goes with destroy.

  for (const key of SLOT_KEYS) {
    const input = refs[`file-${key}`];
    const card = view.cards[key];
    on(view.chooseButtons[key], 'click', () => input.click());
    on(input, 'change', () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (file) guarded(chooseFile)(key, file);
    });
    on(card, 'dragover', (event) => {
      event.preventDefault();
      card.classList.add('active');
    });
    on(card, 'dragleave', (event) => {
      if (!card.contains(event.relatedTarget)) card.classList.remove('active');
    });
    on(card, 'drop', (event) => {
      event.preventDefault();
      card.classList.remove('active');
      const file = event.dataTransfer && event.dataTransfer.files && event.dataTransfer.files[0];
      if (file) guarded(chooseFile)(key, file);
    });
    on(refs[`start-${key}`], 'change', () => guarded(changeStart)(key));
    on(view.playButtons[key], 'click', () => guarded(pressPlay)(key));
  }
  on(view.stopButton, 'click', () => stop());
  on(view.root.querySelector('[data-ref-action="rewind"]'), 'click', () => rewind());
  on(refs.loop, 'change', guarded(changeLoop));
  on(refs.hide, 'change', guarded(() => {
    setHidden(refs.hide.checked);
    render();
  }));
  on(view.revealButton, 'click', guarded(() => {
    setHidden(false);
    setStatus(TEXT.revealed, 'good');
    render();
  }));
  on(refs.length, 'change', guarded(changeLength));
  on(refs.level, 'change', guarded(changeLevelOrBand));
  on(refs.band, 'change', guarded(changeLevelOrBand));
  on(refs.volume, 'input', () => {
    const value = Number(refs.volume.value) / 100;
    refs['volume-value'].textContent = `${Math.round(value * 100)}%`;
    safePlayer('setVolume', value);
  });
  on(refs.volume, 'change', guarded(() => {
    settings = normalizeReferenceSettings({ ...settings, volume: Number(refs.volume.value) / 100 });
    safePlayer('setVolume', settings.volume);
    commit();
    render();
  }));
  for (const button of view.liveButtons) on(button, 'click', () => guarded(goLive)(button.dataset.refSource));
  for (const button of view.choiceButtons) {
    on(button, 'click', () => {
      listen.choice = listen.choice === button.dataset.refChoice ? null : button.dataset.refChoice;
      renderForm();
    });
  }
  for (const button of view.tagButtons) {
    on(button, 'click', () => {
      const tag = button.dataset.refTag;
      if (listen.tags.has(tag)) listen.tags.delete(tag);
      else if (listen.tags.size >= 8) toast(TEXT.tooManyTags);
      else listen.tags.add(tag);
      renderForm();
    });
  }
  on(refs.note, 'input', () => {
    listen.note = refs.note.value;
  });
  on(refs.association, 'input', () => {
    listen.association = refs.association.value;
  });
  on(refs.form, 'submit', (event) => {
    event.preventDefault();
    saveDecision();
  });
  on(view.root.querySelector('[data-ref-action="export"]'), 'click', () => exportRecords());

  // ------------------------------------------------------------------------------------------
  // Controller

  function update(next, updateOptions = {}) {
    if (destroyed) return;
    if (updateOptions && updateOptions.player && updateOptions.player !== player) {
      halt(true);
      endLive();
      player = updateOptions.player;
      listenForRefusals();
    }
    const restored = normalizeReferenceState(next);
    halt(true);
    endLive();
    listen.position = 0;
    rebuildToken += 1;
    dropPrepared();
    levelNote = null;
    for (const key of SLOT_KEYS) {
      const slot = slots[key];
      const record = restored.files[key];
      if (slot.file && record && record.name === slot.file.name) continue;
      slot.generation += 1;
      resetSlot(slot, record);
    }
    settings = restored.settings;
    decisions = restored.decisions;
    if (bothDecoded()) {
      render();
      rebuild();
      return;
    }
    if (restored.files.a || restored.files.b) setStatus(TEXT.savedFilesStatus, 'warning');
    else setStatus(TEXT.startStatus);
    render();
  }

  function refresh() {
    if (destroyed) return;
    render();
    if (bothDecoded() && !prepared && !live) rebuild();
  }

  function destroy() {
    if (destroyed) return;
    stop();
    destroyed = true;
    rebuildToken += 1;
    listen.stops += 1;
    for (const key of SLOT_KEYS) {
      slots[key].generation += 1;
      slots[key].cache = null;
      slots[key].held = null;
      slots[key].trim = null;
    }
    prepared = null;
    if (dropOnRefusal) dropOnRefusal();
    abort.abort();
    for (const timer of downloadTimers) clearTimeout(timer);
    downloadTimers.clear();
    mounted.delete(container);
    container.replaceChildren();
  }

  const controller = {
    getState: currentState,
    update,
    refresh,
    stop() {
      if (!destroyed) stop();
    },
    destroy,
    getStateFiles: () => ({ a: fileRecord('a'), b: fileRecord('b') }),
    isReady: () => Boolean(prepared && accepted),
  };

  listenForRefusals();
  setStatus(initial.files.a || initial.files.b ? TEXT.savedFilesStatus : TEXT.startStatus,
    initial.files.a || initial.files.b ? 'warning' : '');
  render();
  mounted.set(container, controller);
  ready = true;
  return controller;
}

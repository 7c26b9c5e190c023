// The sound collection page: sounds kept across projects, each with its reason, a trim and a
// processing recipe. The edited sound is rendered to a WAV that can be auditioned through the
// plug-in, dragged into the host, saved, or kept as a new sound.
//
// Three counters keep late work from winning: `generation` moves with every selection (stale
// loads), `prepareGeneration` with every change of what is to be heard (stale renders and
// prepares), `playGeneration` with every play and stop (stale playback).
import { createSampleRenderer, normalizeProcessing, normalizeGranular } from '../sample-processing.js';
import { mountSampleLab } from './sample-lab.js';
import {
  LIBRARY_LIMITS, normalizeEdit, validateAudio, createLibraryDecoder, waveformPeaks, encodeWav, audioChannels,
} from '../library-engine.js';
import { createLibraryStore, downloadFile } from '../library-store.js';
import { shelfMarkup } from './sound-library/markup.js';
import { drawEditorWave } from './sound-library/waveform.js';
import {
  DEFAULT_PROJECT_NAME, text, originLabel, durationOf, rowMeta, rowNote, sortEntries, inFilter, visibleEntries,
  clipName, formatLine, cleanProjectName, newRecord, audioFacts, typedEdit, pressedEdge, moveEdge, keyEdit,
} from './sound-library/model.js';

const RENDER_DEBOUNCE_MS = 400;
const SAVE_DEBOUNCE_MS = 300;
const PLAY_TAIL_MS = 80;
const DRAG_THRESHOLD_PX = 5;
const IMPORT_LIMIT = 24;
const EDITOR_PEAKS = 900;
const RESULT_PEAKS = 700;
const RECIPE_FILE = 'Kibbo-Garden-recipe.json';
const RENDER_CANCELLED = 'render-cancelled';
const PLAY_LABEL = '▶ 试听';
const STOP_LABEL = '■ 停止';
const MESSAGES = Object.freeze({
  fallback: '操作未完成，请重试。',
  fileTooLarge: '请选择小于 52 MB 的音频文件。',
  relinkTooLarge: '请选择小于 52 MB 的音频。',
  notWavOrMp3: '请选择 WAV 或 MP3 文件。',
  missingAudio: '音频文件已丢失，请重新定位。',
  missingRecord: '素材记录不存在，请刷新后重试。',
  added: '已加入制作候选箱。',
  relinked: '已重新连接素材。',
  loading: '正在读取音频…',
  rendering: '正在处理声音…',
  readyHosted: '声音已就绪 · 试听、另存或拖入宿主轨道',
  readyStandalone: '声音已就绪 · WAV 包含当前模式的裁切、处理与淡变',
  renderFailed: '声音准备失败',
  saved: '已保存到本机候选箱',
  saveFailed: '保存失败，请重试',
  playFailed: '无法启动试听，请再点击一次。',
});

// A prepare whose clip was replaced meanwhile: nobody wants its token any more.
const STALE = Symbol('stale');

const messageOf = (error) => (error && typeof error.message === 'string' && error.message) || MESSAGES.fallback;

/**
 * Mounts the collection into `root`. Options: `backend` (the bridge object, none standalone),
 * `getProject`/`setProject` (the profile's collection project), `decodeFile`, `getAudio`,
 * `onBeforePlay`, `onDuel`, `toast`. Returns the controller: `add(blob, metadata)` (adds a
 * sound as a new record), `stop(options)`, `refresh()`, `update()`, `flush()` and `destroy()`.
 */
export function mountSoundLibrary(root, options = {}) {
  const backend = options.backend || null;
  const hosted = Boolean(backend);
  const store = createLibraryStore(backend);
  const renderer = createSampleRenderer();
  const decodeFile = options.decodeFile || createLibraryDecoder();
  const getProject = options.getProject || (() => ({ id: '', name: DEFAULT_PROJECT_NAME }));
  const setProject = options.setProject || (() => {});
  const getAudio = options.getAudio || (() => { throw new Error(MESSAGES.playFailed); });
  const onBeforePlay = options.onBeforePlay || (() => {});
  const onDuel = options.onDuel || (() => {});
  const toast = options.toast || (() => {});

  root.innerHTML = shelfMarkup(hosted);
  const view = root.querySelector('.shelf');
  const $ = (id) => view.querySelector(`#${id}`);
  const el = {
    project: $('shelf-project'), importButton: $('shelf-import'), files: $('shelf-files'),
    tabs: [...view.querySelectorAll('.shelf-tab')], search: $('shelf-search'), count: $('shelf-count'), list: $('shelf-list'),
    empty: $('shelf-empty'), emptyTitle: $('shelf-empty-title'), emptyImport: $('shelf-empty-import'), duel: $('shelf-duel'),
    editor: $('shelf-editor'), origin: $('shelf-origin'), name: $('shelf-name'), format: $('shelf-format'),
    loading: $('shelf-loading'), relink: $('shelf-relink'), relinkFile: $('shelf-relink-file'), star: $('shelf-star'),
    wave: $('shelf-wave'), canvas: $('shelf-canvas'), selection: $('shelf-selection'),
    selected: $('shelf-selected'), total: $('shelf-total'), reset: $('shelf-reset'),
    trim: { start: $('shelf-start'), end: $('shelf-end'), fadeIn: $('shelf-fadeIn'), fadeOut: $('shelf-fadeOut') },
    play: $('shelf-play'), volume: $('shelf-volume'), loop: $('shelf-loop'),
    save: $('shelf-save'), drag: $('shelf-drag'), keep: $('shelf-keep'), status: $('shelf-status'),
    use: $('shelf-use'), note: $('shelf-note'), owner: $('shelf-owner'), adopt: $('shelf-adopt'),
    recipe: $('shelf-recipe'), saved: $('shelf-saved'),
  };
  const lab = mountSampleLab($('shelf-lab'), { onChange: labChanged });

  let entries = [];
  let selected = null;
  let buffer = null;
  let channels = null;
  let peaks = null;
  let filter = 'project';
  let query = '';
  let rendered = null;
  let token = null;
  let tokenPromise = null;
  let generation = 0;
  let playGeneration = 0;
  let prepareGeneration = 0;
  let playing = false;
  let player = null;
  let endTimer = null;
  let renderTimer = null;
  const pendingSaves = new Map();
  const inFlight = new Map();
  let dragStart = null;
  let dragHeld = false;
  let pointerEdit = null;
  let importing = false;
  const rowItems = new Map();
  let justAdded = null;

  const project = () => {
    const current = getProject() || {};
    return { id: text(current.id), name: text(current.name) || DEFAULT_PROJECT_NAME };
  };

  // --- The list ------------------------------------------------------------------------------

  function drawList() {
    el.tabs.forEach((tab) => tab.setAttribute('aria-pressed', String(tab.dataset.filter === filter)));
    el.count.textContent = `${entries.length} 个本机素材`;
    const rows = visibleEntries(entries, { filter, query, projectId: project().id });
    if (!rows.length) {
      const line = document.createElement('li');
      line.className = 'shelf-list-empty';
      line.textContent = entries.length ? '这里还没有素材。试试「全部」，或导入声音。' : '还没有候选素材。';
      el.list.replaceChildren(line);
      return;
    }
    // Rows are kept and only rewritten: a row replaced between press and release (a field
    // saving on blur redraws the list) would swallow the click that selects it.
    const items = rows.map((entry) => {
      let item = rowItems.get(entry.id);
      if (!item) {
        item = document.createElement('li');
        item.innerHTML = '<button type="button" class="shelf-row"><strong class="shelf-row-name"></strong>'
          + '<span class="shelf-row-meta"></span><span class="shelf-row-note"></span></button>';
        item.firstChild.dataset.id = entry.id;
        rowItems.set(entry.id, item);
      }
      const button = item.firstChild;
      if (selected && selected.id === entry.id) button.setAttribute('aria-current', 'true');
      else button.removeAttribute('aria-current');
      button.children[0].textContent = text(entry.name);
      button.children[1].textContent = rowMeta(entry);
      button.children[2].textContent = rowNote(entry);
      return item;
    });
    const current = [...el.list.children];
    if (current.length !== items.length || current.some((item, i) => item !== items[i])) el.list.replaceChildren(...items);
    for (const id of rowItems.keys()) {
      if (!entries.some((entry) => entry.id === id)) rowItems.delete(id);
    }
  }

  function showEmpty() {
    el.editor.hidden = true;
    el.empty.hidden = false;
    const some = entries.length > 0;
    el.emptyTitle.textContent = some ? '为这个工程，留下新的声音。' : '把选中的声音，留在手边。';
    el.emptyImport.textContent = some ? '导入声音' : '导入第一个声音';
  }

  // A record with changes waiting or on their way to the store: the local copy already holds
  // them, and an earlier answer must not put older values back.
  const changing = (id) => pendingSaves.has(id) || inFlight.has(id);

  function replaceEntry(record) {
    const index = entries.findIndex((entry) => entry.id === record.id);
    if (index >= 0) entries[index] = record;
    if (selected && selected.id === record.id) selected = record;
  }

  /** Loads the list; `selectId` (optional) is selected afresh once it is there. */
  async function refresh(selectId = null) {
    let list;
    try {
      list = await store.list();
    } catch (error) {
      toast(messageOf(error));
      return;
    }
    const local = new Map(entries.map((entry) => [entry.id, entry]));
    entries = sortEntries(Array.isArray(list) ? list : [])
      .map((entry) => (changing(entry.id) && local.has(entry.id) ? local.get(entry.id) : entry));
    if (selected) {
      const fresh = entries.find((entry) => entry.id === selected.id);
      if (fresh) {
        selected = fresh;
        showReason(fresh);
      } else {
        forgetSelection();
        showEmpty();
      }
    }
    if (selectId && entries.some((entry) => entry.id === selectId)) {
      select(selectId);
    } else if (!selected) {
      const first = entries.find((entry) => inFilter(entry, filter, project().id));
      if (first) select(first.id);
      else showEmpty();
    }
    drawList();
  }

  // --- Selection and loading -------------------------------------------------------------------

  function forgetSelection() {
    stop();
    cancelRendering();
    generation += 1;
    prepareGeneration += 1;
    selected = null;
    buffer = null;
    channels = null;
    peaks = null;
    rendered = null;
    token = null;
    tokenPromise = null;
  }

  function setEditing(enabled) {
    for (const input of Object.values(el.trim)) input.disabled = !enabled;
    el.reset.disabled = !enabled;
  }

  function setDelivery(enabled) {
    for (const button of [el.play, el.drag, el.save, el.keep]) button.disabled = !enabled;
  }

  function showReason(entry) {
    el.name.textContent = text(entry.name);
    el.origin.textContent = originLabel(entry.source);
    el.star.textContent = entry.favorite === true ? '★' : '☆';
    el.star.setAttribute('aria-pressed', String(entry.favorite === true));
    if (document.activeElement !== el.use) el.use.value = text(entry.use);
    if (document.activeElement !== el.note) el.note.value = text(entry.note);
    el.owner.textContent = `归属：${text(entry.projectName) || DEFAULT_PROJECT_NAME}`;
    el.adopt.hidden = entry.projectId === project().id;
    el.recipe.hidden = !(entry.recipe && typeof entry.recipe === 'object');
  }

  async function select(id) {
    const entry = entries.find((item) => item.id === id);
    if (!entry) return;
    flushSaves();
    forgetSelection();
    selected = entry;
    const mine = generation;
    lab.clear();
    lab.update(entry.processing, entry.granular);
    el.empty.hidden = true;
    el.editor.hidden = false;
    showReason(entry);
    el.format.textContent = '';
    el.loading.textContent = MESSAGES.loading;
    el.loading.hidden = false;
    el.relink.hidden = true;
    el.status.textContent = '';
    setEditing(false);
    setDelivery(false);
    drawWave();
    drawList();
    try {
      // A sound just added was decoded a moment ago: its audio need not make the round trip.
      let decoded = justAdded && justAdded.id === id ? justAdded.buffer : null;
      justAdded = null;
      if (!decoded) {
        const blob = await store.load(id);
        if (mine !== generation) return;
        if (!blob) throw new Error(MESSAGES.missingAudio);
        decoded = validateAudio(await decodeFile(blob));
        if (mine !== generation) return;
      }
      buffer = decoded;
      channels = audioChannels(decoded);
      peaks = waveformPeaks(channels, EDITOR_PEAKS);
      selected.edit = normalizeEdit(selected.edit, decoded.duration, decoded.sampleRate);
      el.format.textContent = formatLine(decoded);
      el.loading.hidden = true;
      setEditing(true);
      drawWave();
      scheduleRender();
    } catch (error) {
      if (mine !== generation) return;
      el.loading.textContent = messageOf(error);
      el.relink.hidden = false;
    }
  }

  // --- Waveform and trim -----------------------------------------------------------------------

  function currentEdit() {
    return buffer ? normalizeEdit(selected.edit, buffer.duration, buffer.sampleRate) : null;
  }

  function drawWave() {
    const edit = buffer && selected ? currentEdit() : null;
    drawEditorWave(el.canvas, el.selection, peaks, edit, buffer ? buffer.duration : 0);
    if (!edit) {
      el.selected.textContent = '';
      el.total.textContent = '';
      for (const input of Object.values(el.trim)) input.value = '';
      return;
    }
    el.selected.textContent = `已选 ${(edit.end - edit.start).toFixed(3)} 秒`;
    el.total.textContent = `${buffer.duration.toFixed(3)} s`;
    const shown = { start: edit.start.toFixed(3), end: edit.end.toFixed(3), fadeIn: String(Math.round(edit.fadeIn * 1000)), fadeOut: String(Math.round(edit.fadeOut * 1000)) };
    for (const [field, input] of Object.entries(el.trim)) {
      if (document.activeElement !== input) input.value = shown[field];
    }
  }

  /** A new trim: playback stops, the wave redraws, the sound renders again; saved unless told. */
  function editChanged(edit, save) {
    if (!selected || !buffer) return;
    stop();
    selected.edit = edit;
    drawWave();
    scheduleRender();
    if (save === 'now') saveNow(selected.id, { edit });
    else if (save === 'later') queueSave(selected.id, { edit });
  }

  function timeAt(event) {
    const box = el.wave.getBoundingClientRect();
    const share = box.width > 0 ? (event.clientX - box.left) / box.width : 0;
    return Math.min(1, Math.max(0, share)) * buffer.duration;
  }

  // --- Rendering and preparing -----------------------------------------------------------------

  function cancelRendering() {
    clearTimeout(renderTimer);
    renderTimer = null;
    renderer.cancel();
  }

  function scheduleRender() {
    token = null;
    tokenPromise = null;
    rendered = null;
    cancelRendering();
    setDelivery(false);
    prepareGeneration += 1;
    const mine = prepareGeneration;
    lab.busy();
    el.status.textContent = MESSAGES.rendering;
    renderTimer = setTimeout(() => runRender(mine), RENDER_DEBOUNCE_MS);
  }

  async function runRender(mine) {
    renderTimer = null;
    if (!selected || !buffer) return;
    const entry = selected;
    const recipe = {
      edit: currentEdit(),
      processing: normalizeProcessing(entry.processing),
      granular: normalizeGranular(entry.granular),
    };
    try {
      const output = await renderer.render({ channels, rate: buffer.sampleRate, ...recipe });
      if (mine !== prepareGeneration) return;
      rendered = {
        ...output,
        wav: encodeWav(output.channels, output.rate),
        name: clipName(entry.name, recipe.processing.mode),
        recipe,
        sourceId: entry.id,
        sourceName: text(entry.name),
      };
      lab.result(waveformPeaks(output.channels, RESULT_PEAKS), output);
      setDelivery(true);
      el.status.textContent = hosted ? MESSAGES.readyHosted : MESSAGES.readyStandalone;
    } catch (error) {
      if ((error && error.message === RENDER_CANCELLED) || mine !== prepareGeneration) return;
      el.status.textContent = MESSAGES.renderFailed;
      lab.clear();
      toast(messageOf(error));
    }
  }

  // The clip goes to the store's export folder only when it is first played, dragged or saved,
  // so a burst of edits leaves no trail of files behind.
  function ensureToken() {
    if (token) return Promise.resolve(token);
    if (!rendered) return Promise.reject(STALE);
    if (!tokenPromise) {
      const mine = prepareGeneration;
      const clip = rendered;
      const pending = store.prepare(clip.wav, clip.name).then((value) => {
        if (mine !== prepareGeneration) throw STALE;
        token = value;
        return value;
      });
      tokenPromise = pending;
      // A failed prepare may be tried again by the next press.
      pending.catch(() => {
        if (tokenPromise === pending) tokenPromise = null;
      });
    }
    return tokenPromise;
  }

  function prepareFailed(error) {
    if (error === STALE) return;
    el.status.textContent = MESSAGES.renderFailed;
    toast(messageOf(error));
  }

  // --- Listening -------------------------------------------------------------------------------

  function showPlaying(on) {
    playing = on;
    el.play.textContent = on ? STOP_LABEL : PLAY_LABEL;
    el.play.setAttribute('aria-pressed', String(on));
  }

  /**
   * Stops the collection's playback. `native: false` leaves the preview voice alone for a caller
   * that silences it itself; an idle collection never silences a preview someone else started.
   */
  function stop({ native = true } = {}) {
    const wasPlaying = playing;
    playGeneration += 1;
    clearTimeout(endTimer);
    endTimer = null;
    if (player) {
      try {
        player.source.stop();
      } catch {
        // A source that already ended cannot be stopped twice.
      }
      player.output.disconnect();
      player = null;
    }
    if (hosted && native && wasPlaying) backend.emitEvent('stopPreview', {});
    showPlaying(false);
  }

  async function play() {
    if (playing) {
      stop();
      return;
    }
    if (!rendered) return;
    onBeforePlay();
    const selection = generation;
    playGeneration += 1;
    const mine = playGeneration;
    const clip = rendered;
    const volume = Number(el.volume.value) / 100;
    const loop = el.loop.checked;
    const current = () => mine === playGeneration && selection === generation && clip === rendered;
    showPlaying(true);
    if (hosted) {
      let value;
      try {
        value = await ensureToken();
      } catch (error) {
        if (mine === playGeneration) showPlaying(false);
        prepareFailed(error);
        return;
      }
      if (!current()) return;
      backend.emitEvent('libraryPreview', { token: value, volume, loop });
    } else {
      try {
        const context = getAudio();
        if (context.state === 'suspended') await context.resume();
        if (!current()) return;
        const audio = context.createBuffer(clip.channels.length, clip.frames, clip.rate);
        clip.channels.forEach((data, c) => audio.copyToChannel(data, c));
        const source = context.createBufferSource();
        source.buffer = audio;
        source.loop = loop;
        const output = context.createGain();
        output.gain.value = volume;
        source.connect(output);
        output.connect(context.destination);
        source.start();
        player = { source, output };
      } catch {
        if (mine === playGeneration) stop();
        toast(MESSAGES.playFailed);
        return;
      }
    }
    if (!loop) {
      endTimer = setTimeout(() => {
        if (mine !== playGeneration) return;
        // The plug-in's voice ends by itself; only the page's state goes back to idle.
        if (hosted) {
          endTimer = null;
          playGeneration += 1;
          showPlaying(false);
        } else {
          stop();
        }
      }, (clip.frames / clip.rate) * 1000 + PLAY_TAIL_MS);
    }
  }

  // --- Saving ----------------------------------------------------------------------------------

  function applyLocal(id, patch) {
    const index = entries.findIndex((entry) => entry.id === id);
    if (index >= 0) Object.assign(entries[index], patch);
    if (selected && selected.id === id && entries[index] !== selected) Object.assign(selected, patch);
    drawList();
  }

  async function saveNow(id, patch) {
    applyLocal(id, patch);
    inFlight.set(id, (inFlight.get(id) || 0) + 1);
    let answer;
    try {
      answer = await store.patch(id, patch);
      if (!answer) throw new Error(MESSAGES.missingRecord);
      el.saved.textContent = MESSAGES.saved;
    } catch (error) {
      answer = null;
      el.saved.textContent = MESSAGES.saveFailed;
      toast(messageOf(error));
    } finally {
      const left = inFlight.get(id) - 1;
      if (left > 0) inFlight.set(id, left);
      else inFlight.delete(id);
    }
    if (answer && !changing(id)) {
      replaceEntry(answer);
      drawList();
    }
  }

  function queueSave(id, patch) {
    applyLocal(id, patch);
    const pending = pendingSaves.get(id) || { patch: {}, timer: null };
    Object.assign(pending.patch, patch);
    clearTimeout(pending.timer);
    pending.timer = setTimeout(() => runSave(id), SAVE_DEBOUNCE_MS);
    pendingSaves.set(id, pending);
  }

  function runSave(id) {
    const pending = pendingSaves.get(id);
    if (!pending) return undefined;
    clearTimeout(pending.timer);
    pendingSaves.delete(id);
    return saveNow(id, pending.patch);
  }

  /** Every waiting field save goes out now (another selection, the page hidden). */
  function flushSaves() {
    return Promise.all([...pendingSaves.keys()].map(runSave));
  }

  function labChanged(processing, granular) {
    if (!selected) return;
    stop();
    selected.processing = processing;
    selected.granular = granular;
    if (buffer) scheduleRender();
    queueSave(selected.id, { processing, granular });
  }

  // --- Adding ----------------------------------------------------------------------------------

  async function addSound(blob, metadata = {}, { reload = true } = {}) {
    if (!blob || blob.size > LIBRARY_LIMITS.fileBytes) throw new Error(MESSAGES.fileTooLarge);
    const decoded = validateAudio(await decodeFile(blob));
    const owner = project();
    const record = newRecord({
      id: crypto.randomUUID(),
      now: Date.now(),
      fileName: blob.name,
      type: blob.type,
      facts: audioFacts(decoded),
      project: owner,
      meta: metadata || {},
    });
    const stored = await store.add(record, blob);
    justAdded = { id: record.id, buffer: decoded };
    setProject(owner);
    if (reload) await refresh();
    toast(MESSAGES.added);
    return stored && typeof stored === 'object' ? stored : record;
  }

  async function importFiles(fileList) {
    if (importing) return;
    importing = true;
    el.importButton.disabled = true;
    el.emptyImport.disabled = true;
    let last = null;
    try {
      for (const file of Array.from(fileList || []).slice(0, IMPORT_LIMIT)) {
        try {
          if (!/\.(wav|mp3)$/i.test(file.name)) throw new Error(MESSAGES.notWavOrMp3);
          last = await addSound(file, {}, { reload: false });
        } catch (error) {
          toast(messageOf(error));
        }
      }
      if (last) {
        filter = 'project';
        await refresh(last.id);
      }
    } finally {
      importing = false;
      el.importButton.disabled = false;
      el.emptyImport.disabled = false;
      el.files.value = '';
    }
  }

  async function relink(file) {
    const entry = selected;
    if (!entry || !file) return;
    try {
      if (file.size > LIBRARY_LIMITS.fileBytes) throw new Error(MESSAGES.relinkTooLarge);
      const decoded = validateAudio(await decodeFile(file));
      await store.replace(entry.id, file);
      await saveNow(entry.id, {
        audio: audioFacts(decoded),
        type: file.type || 'audio/wav',
        edit: normalizeEdit(entry.edit, decoded.duration, decoded.sampleRate),
      });
      await refresh(entry.id);
      toast(MESSAGES.relinked);
    } catch (error) {
      toast(messageOf(error));
    } finally {
      el.relinkFile.value = '';
    }
  }

  async function keep() {
    const clip = rendered;
    if (!clip) return;
    el.keep.disabled = true;
    try {
      const record = await addSound(new Blob([clip.wav], { type: 'audio/wav' }), {
        name: clip.name,
        source: 'render',
        note: `来自 ${clip.sourceName} · 已渲染裁切、处理与淡变`,
        renderRecipe: { sourceId: clip.sourceId, ...clip.recipe },
      }, { reload: false });
      await refresh(record.id);
    } catch (error) {
      toast(messageOf(error));
      if (clip === rendered) el.keep.disabled = false;
    }
  }

  async function renameProject() {
    const owner = project();
    const name = cleanProjectName(el.project.value);
    el.project.value = name;
    if (name === owner.name) return;
    setProject({ id: owner.id, name });
    await Promise.all(entries.filter((entry) => entry.projectId === owner.id)
      .map((entry) => saveNow(entry.id, { projectName: name })));
    await refresh();
  }

  function exportRecipe() {
    if (!selected || !selected.recipe) return;
    const json = JSON.stringify(selected.recipe, null, 2);
    if (hosted) backend.emitEvent('exportText', { name: RECIPE_FILE, text: json });
    else downloadFile(RECIPE_FILE, new Blob([json], { type: 'application/json' }));
  }

  // --- Wiring ----------------------------------------------------------------------------------

  const openPicker = () => el.files.click();
  el.importButton.addEventListener('click', openPicker);
  el.emptyImport.addEventListener('click', openPicker);
  el.files.addEventListener('change', () => importFiles(el.files.files));
  el.duel.addEventListener('click', () => onDuel());

  const carriesFiles = (event) => Boolean(event.dataTransfer) && Array.from(event.dataTransfer.types).includes('Files');
  view.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    view.classList.add('dragover');
  });
  view.addEventListener('dragleave', (event) => {
    if (!view.contains(event.relatedTarget)) view.classList.remove('dragover');
  });
  view.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    view.classList.remove('dragover');
    importFiles(event.dataTransfer.files);
  });

  for (const tab of el.tabs) {
    tab.addEventListener('click', () => {
      filter = tab.dataset.filter;
      drawList();
    });
  }
  el.search.addEventListener('input', () => {
    query = el.search.value.toLowerCase();
    drawList();
  });
  el.list.addEventListener('click', (event) => {
    const row = event.target.closest('.shelf-row');
    if (row && (!selected || selected.id !== row.dataset.id)) select(row.dataset.id);
  });

  el.project.addEventListener('change', renameProject);
  el.adopt.addEventListener('click', () => {
    if (!selected) return;
    const owner = project();
    el.adopt.hidden = true;
    saveNow(selected.id, { projectId: owner.id, projectName: owner.name }).then(() => selected && showReason(selected));
  });
  el.star.addEventListener('click', () => {
    if (!selected) return;
    const favorite = selected.favorite !== true;
    saveNow(selected.id, { favorite });
    showReason(selected);
  });
  for (const [field, input] of [['use', el.use], ['note', el.note]]) {
    input.addEventListener('input', () => {
      if (selected) queueSave(selected.id, { [field]: input.value });
    });
    input.addEventListener('change', () => {
      if (selected) runSave(selected.id);
    });
  }
  el.recipe.addEventListener('click', exportRecipe);
  el.relink.addEventListener('click', () => el.relinkFile.click());
  el.relinkFile.addEventListener('change', () => relink(el.relinkFile.files[0]));

  for (const [field, input] of Object.entries(el.trim)) {
    input.addEventListener('input', () => {
      if (!selected || !buffer) return;
      const edit = typedEdit(currentEdit(), field, input.value, buffer.duration, buffer.sampleRate);
      if (edit) editChanged(edit, 'later');
    });
    input.addEventListener('change', () => {
      if (selected) runSave(selected.id);
    });
    // Once the field lets go, it shows the trim as it was snapped to samples.
    input.addEventListener('blur', () => drawWave());
  }
  el.reset.addEventListener('click', () => {
    if (buffer) editChanged(normalizeEdit({}, buffer.duration, buffer.sampleRate), 'now');
  });

  el.wave.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !buffer) return;
    const time = timeAt(event);
    const edge = pressedEdge(currentEdit(), time, event.target.dataset ? event.target.dataset.handle : undefined);
    pointerEdit = { id: event.pointerId, edge };
    el.wave.setPointerCapture(event.pointerId);
    editChanged(moveEdge(currentEdit(), edge, time, buffer.duration, buffer.sampleRate), null);
  });
  el.wave.addEventListener('pointermove', (event) => {
    if (!pointerEdit || pointerEdit.id !== event.pointerId || !buffer) return;
    editChanged(moveEdge(currentEdit(), pointerEdit.edge, timeAt(event), buffer.duration, buffer.sampleRate), null);
  });
  for (const type of ['pointerup', 'pointercancel']) {
    el.wave.addEventListener(type, (event) => {
      if (!pointerEdit || pointerEdit.id !== event.pointerId) return;
      pointerEdit = null;
      if (selected && buffer) saveNow(selected.id, { edit: currentEdit() });
    });
  }
  el.wave.addEventListener('keydown', (event) => {
    if (!buffer) return;
    const edit = keyEdit(currentEdit(), event.key, event.shiftKey, buffer.duration, buffer.sampleRate);
    if (!edit) return;
    event.preventDefault();
    editChanged(edit, 'later');
  });

  el.play.addEventListener('click', play);
  for (const control of [el.volume, el.loop]) {
    control.addEventListener('change', () => {
      if (playing) stop();
    });
  }
  el.save.addEventListener('click', () => {
    ensureToken().then((value) => store.save(value), prepareFailed);
  });
  if (hosted) {
    el.drag.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || !rendered) return;
      dragStart = { x: event.clientX, y: event.clientY, id: event.pointerId };
      dragHeld = true;
      el.drag.setPointerCapture(event.pointerId);
      // Preparing starts with the press, so the token is usually there when the drag begins.
      ensureToken().catch(() => {});
    });
    el.drag.addEventListener('pointermove', (event) => {
      if (!dragStart || dragStart.id !== event.pointerId) return;
      if (!(event.buttons & 1)) {
        dragStart = null;
        dragHeld = false;
        return;
      }
      if (Math.hypot(event.clientX - dragStart.x, event.clientY - dragStart.y) <= DRAG_THRESHOLD_PX) return;
      dragStart = null;
      stop();
      ensureToken().then((value) => {
        if (dragHeld) store.drag(value);
      }, prepareFailed);
    });
    for (const type of ['pointerup', 'pointercancel']) {
      el.drag.addEventListener(type, () => {
        dragStart = null;
        dragHeld = false;
      });
    }
  } else {
    el.drag.addEventListener('click', () => {
      ensureToken().then((value) => store.save(value), prepareFailed);
    });
  }
  el.keep.addEventListener('click', keep);

  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => drawWave()) : null;
  if (resize) resize.observe(el.wave);

  el.project.value = project().name;
  setDelivery(false);
  drawList();

  return {
    /** Adds a sound (a Blob or File) as a new record; metadata: name, source, note, recipe, renderRecipe. */
    add: (blob, metadata) => addSound(blob, metadata),
    stop,
    refresh: () => refresh(),
    update() {
      flushSaves();
      forgetSelection();
      el.project.value = project().name;
      showEmpty();
      refresh();
    },
    flush: flushSaves,
    destroy() {
      stop();
      forgetSelection();
      flushSaves();
      if (resize) resize.disconnect();
      lab.destroy();
      root.replaceChildren();
    },
  };
}

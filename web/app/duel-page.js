// The sample duel page: import, demo kicks, the blind A/B arena, auditions and the results.
// The duel itself is the engine's state machine; this part keeps the decoded samples (page memory
// only) and the audition that is playing.
import { createDuel, pickDuel, undoDuel, duelWinners, previewGain } from '../engine.js';
import { $, $$, bufferToBase64 } from './services.js';
import {
  IMPORT_LIMITS, DEMO_NAMES, shuffle, roundLabel, synthKick, encodeDemoWav, interleaveFloat32, waveformPeaks,
} from './duel-audio.js';

const IDLE_STATUS = '文件只在本机处理，不会上传。';
const SLOT_LETTERS = ['A', 'B'];
const WAVE_COLORS = ['#90a36f', '#b09576'];

function channelsOf(buffer) {
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; c += 1) channels.push(buffer.getChannelData(c));
  return channels;
}

/** Installs the duel page and `playSample` / `stopAudition` on the app. */
export function installDuelPage(app) {
  const dropZone = $('#drop-zone');
  const fileInput = $('#sample-files');
  const arena = $('#duel-arena');
  const results = $('#duel-results');
  const roundText = $('#duel-round-label');
  const waves = [$('#wave-a'), $('#wave-b')];
  const slotButtons = $$('[data-slot]');
  const matchGain = $('#match-gain');
  const loopAudition = $('#loop-audition');
  const undoButton = $('#undo-duel');
  const winnerList = $('#winner-list');
  const winnerUndo = $('#winner-undo');
  const status = $('#import-status');

  let samples = [];
  let byId = new Map();
  let duel = null;
  let importing = false;
  // Winners already in the collection keep their "added" mark when the results are drawn again.
  let collected = new Set();

  // Audition: the generation moves on with every start and stop, so late work can tell it lost.
  let generation = 0;
  let playingSlot = null;
  let loopTimer = null;
  let sources = [];
  let output = null;

  const currentPair = () => (duel ? duel.pending.slice(0, 2).map((id) => byId.get(id)) : []);
  const finished = () => Boolean(duel) && duel.pending.length < 2;

  function labelSlot(slot, playing) {
    const button = slotButtons.find((item) => Number(item.dataset.slot) === slot);
    if (!button) return;
    const letter = SLOT_LETTERS[slot];
    button.classList.toggle('playing', playing);
    button.innerHTML = playing
      ? `<span>停止 ${letter} ■</span>`
      : `<svg class="icon" aria-hidden="true"><use href="#i-play"></use></svg><span>试听 ${letter}</span>`;
  }

  function stopAudition() {
    // The collection's clip plays through the same voice; the stopPreview below silences it.
    if (app.collection) app.collection.stop({ native: false });
    generation += 1;
    clearInterval(loopTimer);
    loopTimer = null;
    for (const source of sources) {
      try {
        source.stop();
      } catch {
        // A source that already ended cannot be stopped twice.
      }
    }
    sources = [];
    if (output) {
      output.disconnect();
      output = null;
    }
    app.native('stopPreview', {});
    playingSlot = null;
    labelSlot(0, false);
    labelSlot(1, false);
  }

  /**
   * Plays a sample (once, or looping on every quarter note); `slot` 0 or 1 marks that audition
   * button as playing. Throws when audio cannot start.
   */
  function playSample(sample, loop = false, slot = null) {
    stopAudition();
    const started = generation;
    const context = app.getAudio();
    if (generation !== started) return false;
    const buffer = sample.buffer;
    const channels = channelsOf(buffer);
    const gain = sample.ownLevel ? 1 : previewGain(channels, matchGain.checked);
    if (app.hosted) {
      const sent = channels.slice(0, 2);
      app.native('previewSample', {
        data: bufferToBase64(interleaveFloat32(sent, gain)),
        frames: buffer.length,
        channels: sent.length,
        sampleRate: buffer.sampleRate,
        loop: Boolean(loop),
        bpm: app.effectiveBpm(),
      });
    } else {
      output = context.createGain();
      output.gain.value = gain;
      output.connect(context.destination);
      const target = output;
      const startCopy = () => {
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(target);
        source.addEventListener('ended', () => {
          sources = sources.filter((item) => item !== source);
        });
        source.start();
        sources.push(source);
      };
      startCopy();
      // Long samples overlap their next copy, like a one-shot retriggered on every beat.
      if (loop) loopTimer = setInterval(startCopy, 60000 / app.effectiveBpm());
    }
    if (slot === 0 || slot === 1) {
      playingSlot = slot;
      labelSlot(slot, true);
    }
    return true;
  }

  function tryPlay(sample, loop, slot) {
    try {
      playSample(sample, loop, slot);
    } catch {
      stopAudition();
      app.toast('无法启动试听，请再点击一次。');
    }
  }

  // Rendering ------------------------------------------------------------------------------

  function drawWave(canvas, sample, color) {
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    context.clearRect(0, 0, width, height);
    if (!sample) return;
    const middle = height / 2;
    context.strokeStyle = color;
    context.lineWidth = 2;
    context.beginPath();
    for (const { x, peak } of waveformPeaks(sample.buffer.getChannelData(0), width)) {
      const reach = peak * 0.44 * height;
      context.moveTo(x + 1, middle - reach);
      context.lineTo(x + 1, middle + reach);
    }
    context.stroke();
  }

  function renderArena() {
    const pair = currentPair();
    roundText.textContent = roundLabel(duel.round, samples.length);
    waves.forEach((canvas, slot) => drawWave(canvas, pair[slot], WAVE_COLORS[slot]));
    undoButton.disabled = duel.history.length === 0;
  }

  function renderResults() {
    winnerList.replaceChildren();
    winnerUndo.replaceChildren();
    const winners = duelWinners(duel).map((id) => byId.get(id)).filter(Boolean);
    if (!winners.length) {
      const empty = document.createElement('li');
      empty.className = 'winner-empty';
      empty.textContent = '这次没有合适的声音，换一组试试。';
      winnerList.append(empty);
    }
    for (const sample of winners) {
      const row = document.createElement('li');
      row.className = 'winner-row';
      const play = document.createElement('button');
      play.type = 'button';
      play.className = 'winner-play';
      play.textContent = '▶';
      play.setAttribute('aria-label', `试听 ${sample.name}`);
      play.addEventListener('click', () => tryPlay(sample, false, null));
      const name = document.createElement('span');
      name.className = 'winner-name';
      name.textContent = sample.name;
      const keep = document.createElement('button');
      keep.type = 'button';
      keep.className = 'button ghost small winner-keep';
      keep.textContent = collected.has(sample.id) ? '已加入 ✓' : '加入候选箱';
      keep.disabled = collected.has(sample.id);
      keep.addEventListener('click', () => collectWinner(sample, keep));
      const save = document.createElement('button');
      save.type = 'button';
      save.className = 'button ghost small winner-download';
      save.textContent = '下载 ↗';
      save.addEventListener('click', () => downloadSample(sample));
      row.append(play, name, keep, save);
      winnerList.append(row);
    }
    if (duel.history.length > 0) {
      const undo = document.createElement('button');
      undo.type = 'button';
      undo.className = 'text-button';
      undo.textContent = '撤销上一轮 ↶';
      undo.addEventListener('click', undoLast);
      winnerUndo.append(undo);
    }
  }

  function render() {
    stopAudition();
    dropZone.hidden = Boolean(duel);
    arena.hidden = !duel || finished();
    results.hidden = !finished();
    if (finished()) renderResults();
    else if (duel) renderArena();
  }

  // Duel flow ------------------------------------------------------------------------------

  function startDuel(list) {
    samples = list;
    byId = new Map(list.map((sample) => [sample.id, sample]));
    duel = createDuel(shuffle(list.map((sample) => sample.id)));
    render();
  }

  function judge(picks) {
    if (!duel || finished()) return;
    duel = pickDuel(duel, picks);
    render();
  }

  function undoLast() {
    if (!duel) return;
    duel = undoDuel(duel);
    render();
  }

  function restart() {
    duel = null;
    collected = new Set();
    samples = [];
    byId = new Map();
    status.textContent = IDLE_STATUS;
    render();
  }

  async function collectWinner(sample, button) {
    button.disabled = true;
    try {
      if (!app.addToCollection) throw new Error('操作未完成，请重试。');
      await app.addToCollection(sample.file, {
        name: sample.name,
        source: 'duel',
        note: `采样对决胜出 · ${samples.length} 个候选 · ${duel.round} 轮选择`,
      });
      collected.add(sample.id);
      button.textContent = '已加入 ✓';
    } catch (error) {
      app.toast((error && error.message) || '操作未完成，请重试。');
      button.disabled = false;
    }
  }

  async function downloadSample(sample) {
    if (!app.hosted) {
      app.download(sample.name, sample.file);
      return;
    }
    try {
      const bytes = await sample.file.arrayBuffer();
      app.native('exportSample', { name: sample.name, data: bufferToBase64(bytes) });
    } catch {
      // The file on disk changed or vanished since it was imported.
      app.toast('导出失败，请重新导入采样。');
    }
  }

  async function importSamples(fileList) {
    if (importing) return;
    importing = true;
    try {
      stopAudition();
      const files = Array.from(fileList || []).slice(0, IMPORT_LIMITS.maxFiles);
      if (files.length < IMPORT_LIMITS.minFiles) {
        app.toast('请一次选择至少 2 个采样文件。');
        return;
      }
      status.textContent = '正在读取采样…';
      let context;
      try {
        context = app.getAudio();
      } catch {
        app.toast('音频初始化失败，请重新尝试。');
        status.textContent = '音频初始化失败。';
        return;
      }
      const usable = [];
      let skipped = 0;
      for (const file of files) {
        try {
          if (file.size > IMPORT_LIMITS.maxBytes) throw new RangeError('file too large');
          // arrayBuffer() hands out a fresh copy; decoding may detach it, the File stays whole.
          const buffer = await context.decodeAudioData(await file.arrayBuffer());
          if (buffer.duration > IMPORT_LIMITS.maxSeconds || buffer.duration < IMPORT_LIMITS.minSeconds) {
            throw new RangeError('duration out of range');
          }
          usable.push({ id: crypto.randomUUID(), name: file.name, file, buffer });
        } catch {
          skipped += 1;
        }
      }
      if (usable.length < IMPORT_LIMITS.minFiles) {
        app.toast('至少需要 2 个可读取的短采样（每个 ≤30 秒、20 MB）。');
        status.textContent = '有效采样不足，请重新导入。';
        return;
      }
      startDuel(usable);
      status.textContent = `已载入 ${usable.length} 个采样。文件只在本机处理。`;
      if (skipped > 0) app.toast(`已导入 ${usable.length} 个，跳过 ${skipped} 个不支持或过长的文件。`);
    } finally {
      importing = false;
      fileInput.value = '';
    }
  }

  function loadDemo() {
    try {
      stopAudition();
      const context = app.getAudio();
      const rate = context.sampleRate;
      const list = DEMO_NAMES.map((name, n) => {
        const data = synthKick(n, rate);
        const buffer = context.createBuffer(1, data.length, rate);
        buffer.copyToChannel(data, 0);
        const file = new File([encodeDemoWav(data, rate)], name, { type: 'audio/wav' });
        return { id: crypto.randomUUID(), name, file, buffer };
      });
      startDuel(list);
      app.toast('已载入 4 个本机合成的示例 Kick。');
    } catch {
      app.toast('示例音频初始化失败，请重新尝试。');
    }
  }

  // Wiring ---------------------------------------------------------------------------------

  const openChooser = () => fileInput.click();
  dropZone.addEventListener('click', (event) => {
    if (event.target.closest('button')) return;
    openChooser();
  });
  dropZone.addEventListener('keydown', (event) => {
    if (event.target !== dropZone || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    openChooser();
  });
  dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('dragover');
  });
  dropZone.addEventListener('dragleave', (event) => {
    if (!dropZone.contains(event.relatedTarget)) dropZone.classList.remove('dragover');
  });
  dropZone.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('dragover');
    importSamples(event.dataTransfer ? event.dataTransfer.files : []);
  });
  // A file dropped beside the zone would otherwise replace the page in a plain browser. Only
  // file drags are held back, so text can still be dragged into the notes.
  const carriesFiles = (event) => Boolean(event.dataTransfer) && Array.from(event.dataTransfer.types).includes('Files');
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (event) => {
      if (carriesFiles(event)) event.preventDefault();
    });
  }

  $('#import-samples').addEventListener('click', openChooser);
  fileInput.addEventListener('change', () => importSamples(fileInput.files));
  $('#demo-samples').addEventListener('click', loadDemo);
  $('#duel-restart').addEventListener('click', restart);
  $('#duel-again').addEventListener('click', restart);

  for (const button of slotButtons) {
    button.addEventListener('click', () => {
      const slot = Number(button.dataset.slot);
      if (playingSlot === slot) {
        stopAudition();
        return;
      }
      const sample = currentPair()[slot];
      if (sample) tryPlay(sample, loopAudition.checked, slot);
    });
  }
  for (const option of [matchGain, loopAudition]) {
    option.addEventListener('change', () => {
      if (playingSlot === null) return;
      const slot = playingSlot;
      const sample = currentPair()[slot];
      if (sample) tryPlay(sample, loopAudition.checked, slot);
    });
  }
  $('#stop-audition').addEventListener('click', stopAudition);
  for (const button of $$('[data-pick]')) {
    button.addEventListener('click', () => judge([Number(button.dataset.pick)]));
  }
  $('#keep-both').addEventListener('click', () => judge([0, 1]));
  $('#reject-both').addEventListener('click', () => judge([]));
  undoButton.addEventListener('click', undoLast);

  app.playSample = playSample;
  app.stopAudition = stopAudition;
  app.listeningStops.push(stopAudition);
}

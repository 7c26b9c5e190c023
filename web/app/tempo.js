// Tempo: the two tempo boxes, tap tempo, the host tempo and badge, and the timing table.
import { validBpm, beatTimes } from '../engine.js';
import { $, writeText } from './services.js';

const TAP_RESET_MS = 2200;
const TAP_WINDOW = 7;

/** A millisecond value rounded to at most two decimals, without trailing zeros. */
export function formatMs(value) {
  return String(Math.round(value * 100) / 100);
}

/** The tempo of a tap series (monotonic ms), rounded; null with fewer than two taps. */
export function tapTempo(taps) {
  if (taps.length < 2) return null;
  return Math.round(60000 / ((taps[taps.length - 1] - taps[0]) / (taps.length - 1)));
}

/** Installs the tempo widgets, `effectiveBpm` and `onHostState` on the app. */
export function installTempo(app) {
  const boxes = [$('#bpm-input'), $('#tools-bpm')];
  const modeChip = $('#bpm-mode');
  const hostBadge = $('#host-status');
  const table = $('#timing-table');
  let hostBpm = null;
  let taps = [];

  const effectiveBpm = () => (hostBpm !== null ? hostBpm : app.profile.bpm);

  /**
   * Applies a tempo from a box, a tap series, a restore or the host. `save` is false for
   * preference syncs and host changes; `source` is the box being typed in, left untouched so a
   * half-typed "120." keeps its point.
   */
  function setTempo(value, { save = true, source = null } = {}) {
    const bpm = validBpm(value);
    if (bpm === null) {
      app.toast('速度范围为 20–400 BPM');
      for (const box of boxes) box.value = String(effectiveBpm());
      return;
    }
    if (hostBpm === null) {
      app.profile.bpm = bpm;
      if (save) app.persist();
    }
    const shown = effectiveBpm();
    for (const box of boxes) if (box !== source) box.value = String(shown);
    $('#quarter-ms').textContent = `${Math.round(60000 / shown)} ms`;
    $('#dotted-ms').textContent = `${Math.round(45000 / shown)} ms`;
    if (app.currentPage() === 'tools') renderTimingTable();
  }

  function renderTimingTable() {
    const rows = beatTimes(effectiveBpm());
    const head = table.createTHead();
    head.replaceChildren();
    const headRow = head.insertRow();
    for (const title of ['音符', '直拍 / ms', '附点 / ms', '三连音 / ms']) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = title;
      headRow.append(cell);
    }
    for (const body of [...table.tBodies]) body.remove();
    const body = table.createTBody();
    for (const row of rows) {
      const line = body.insertRow();
      const label = document.createElement('th');
      label.scope = 'row';
      label.textContent = row.label;
      line.append(label);
      for (const value of [row.straight, row.dotted, row.triplet]) {
        const text = formatMs(value);
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'time-value';
        button.textContent = text;
        button.title = `复制${text} ms`;
        button.addEventListener('click', () => copyValue(text));
        line.insertCell().append(button);
      }
    }
    const foot = table.createTFoot();
    foot.replaceChildren();
    const note = foot.insertRow().insertCell();
    note.colSpan = 4;
    note.textContent = '直拍 · 附点 × 1.5 · 三连音 × ⅔';
  }

  async function copyValue(text) {
    if (await app.writeClipboard(text)) app.toast(`已复制 ${text} ms`);
    else app.toast(`时值：${text} ms`);
  }

  function tap() {
    if (hostBpm !== null) {
      app.toast('当前跟随 DAW 速度，请在宿主中调整。');
      return;
    }
    const now = performance.now();
    if (taps.length && now - taps[taps.length - 1] > TAP_RESET_MS) taps = [];
    taps.push(now);
    if (taps.length > TAP_WINDOW) taps.shift();
    if (taps.length === 1) {
      app.toast('继续点击，测出你的速度。');
      return;
    }
    const bpm = tapTempo(taps);
    if (validBpm(bpm) !== null) setTempo(bpm);
  }

  for (const box of boxes) {
    box.addEventListener('input', () => {
      if (validBpm(box.value) !== null) setTempo(box.value, { source: box });
    });
    box.addEventListener('change', () => setTempo(box.value));
  }
  $('#tap-tempo').addEventListener('click', tap);
  $('#tools-tap').addEventListener('click', tap);

  function onHostState(payload) {
    const state = payload && typeof payload === 'object' ? payload : {};
    const next = validBpm(state.bpm);
    if (next !== hostBpm) {
      hostBpm = next;
      setTempo(effectiveBpm(), { save: false });
    }
    const following = hostBpm !== null;
    for (const box of boxes) box.disabled = following;
    writeText(modeChip, following ? 'HOST SYNC' : 'MANUAL');
    modeChip.classList.toggle('host', following);
    if (state.connected === true && state.playing === true) writeText(hostBadge, '宿主播放中 · 已连接');
    else if (state.connected === true) writeText(hostBadge, '宿主已连接');
    else writeText(hostBadge, '独立运行模式');
  }

  app.onPageShown('tools', renderTimingTable);
  app.preferenceSyncs.push(() => setTempo(effectiveBpm(), { save: false }));
  app.effectiveBpm = effectiveBpm;
  app.onHostState = onHostState;
}

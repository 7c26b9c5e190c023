// The tempo workbench on the tools page. The shell is built once; afterwards only result texts,
// inputs and the two lists change, so typing never loses focus. Every listener sits on the
// container; destroy releases them and the host poll.
import {
  BPM_MIN, BPM_MAX, MIN_A4, MAX_A4, VALID_DENOMINATORS, COMMON_SAMPLE_RATES, COMMON_A4_TUNINGS,
  COMMON_TIME_SIGNATURES, PITCH_CONVENTION,
  validBpm, quarterNoteMs, normalizeTimeSignature, quarterBeatsPerBar, beatUnitMs, barMs, barsToMs,
  msToBars, beatsToMs, msToBeats, hzToMs, msToHz, validA4, midiToHz, midiToNoteName, noteNameToHz,
  hzToNote, validSampleRate, samplesToMs, msToSamples, compareNoteValues, effectiveBpm, formatNumber,
} from './convert.js';
import { TEMPO_PIN_LIMIT, normalizeTempoState, isPinned, addPinnedValue, removePinnedValue } from './state.js';

const HOST_POLL_MS = 2000;
const CUSTOM_RATE = 'custom';
const ROW_KINDS = Object.freeze([['straight', '直拍'], ['dotted', '附点'], ['triplet', '三连音']]);

const mounted = new WeakMap();

// Constant markup only: every text that comes from the state or the user is written later
// through textContent or value.
function converter(label, input, out, copy = '复制') {
  return `
        <div class="tw-converter">
          <label class="tw-field"><span class="tw-label">${label}</span>${input}</label>
          <output class="tw-result" data-out="${out}">—</output>
          ${copy ? `<button type="button" class="button small tw-copy" data-copy="${out}">${copy}</button>` : ''}
        </div>`;
}

function numberInput(name, attributes = '') {
  return `<input type="number" data-input="${name}" inputmode="decimal" ${attributes}>`;
}

function resultRow(label, out, copy = true) {
  return `
          <div class="tw-fact"><dt>${label}</dt><dd><output class="tw-result" data-out="${out}">—</output>${
  copy ? `<button type="button" class="button small tw-copy" data-copy="${out}">复制</button>` : ''}</dd></div>`;
}

function shellMarkup() {
  const denominators = VALID_DENOMINATORS.map((d) => `<option value="${d}">${d}</option>`).join('');
  const signatures = COMMON_TIME_SIGNATURES.map(({ numerator, denominator }) =>
    `<button type="button" class="button small" data-ts="${numerator}/${denominator}">${numerator}/${denominator}</button>`).join('');
  const tunings = COMMON_A4_TUNINGS.map((hz) =>
    `<button type="button" class="button small" data-a4="${hz}">A4 = ${hz}</button>`).join('');
  const rates = COMMON_SAMPLE_RATES.map((rate) => `<option value="${rate}">${rate} Hz</option>`).join('');
  return `
  <section class="tempo-workbench-panel card">
    <header class="tw-head">
      <div>
        <p class="eyebrow">TEMPO → TIME · 换算器</p>
        <h3>节奏与时长工作台</h3>
      </div>
      <span class="badge tw-source" data-out="source"></span>
    </header>
    <p class="tw-line">BPM 按四分音符计。这里只做换算，不声称任何数值是普适最佳混响、预延迟或压缩设置。</p>
    <div class="tw-sections">
      <section class="tw-section" data-section="tempo">
        <header class="tw-section-head"><h4>速度来源</h4><span class="badge" data-out="hostChip"></span></header>
        <div class="tw-pair">
          <div class="tw-field"><span class="tw-label">宿主 BPM（由 Lead 通过 getHostBpm 传入）</span><output class="tw-result" data-out="hostBpm">—</output></div>
          <label class="tw-field"><span class="tw-label">手动 BPM（随当前工程）</span><input type="number" data-setting="manualBpm" min="${BPM_MIN}" max="${BPM_MAX}" step="1" inputmode="decimal"></label>
        </div>
        <p class="tw-hint" data-out="tempoHint"></p>
      </section>
      <section class="tw-section" data-section="bars">
        <header class="tw-section-head"><h4>小节 / 拍 ↔ 毫秒</h4></header>
        <div class="tw-signature">
          <span class="tw-label">拍号</span>
          <input type="number" data-setting="numerator" min="1" max="32" step="1" inputmode="numeric" aria-label="拍号分子">
          <span aria-hidden="true">/</span>
          <select data-setting="denominator" aria-label="拍号分母">${denominators}</select>
        </div>
        <div class="tw-chips">${signatures}</div>
        <dl class="tw-facts">${resultRow('1 小节', 'bar')}${resultRow('1 拍（拍号分音符）', 'beatUnit')}${
  resultRow('1 个四分音符', 'quarter')}${resultRow('每小节四分音符数', 'quartersPerBar', false)}
        </dl>${converter('小节 → ms', numberInput('bars', 'min="0" step="0.25"'), 'barsMs')}${
  converter('ms → 小节', numberInput('barMs', 'min="0" step="any"'), 'msBars')}${
  converter('拍数（四分音符）→ ms', numberInput('beats', 'min="0" step="any"'), 'beatsMs')}${
  converter('ms → 拍数', numberInput('beatMs', 'min="0" step="any"'), 'msBeats')}
        <p class="tw-error" data-error="bars"></p>
      </section>
      <section class="tw-section" data-section="period">
        <header class="tw-section-head"><h4>波形周期 Hz ↔ ms</h4></header>${
  converter('频率 Hz → 周期 ms', numberInput('hz', 'min="0" step="any"'), 'hzMs')}${
  converter('周期 ms → 频率 Hz', numberInput('period', 'min="0" step="any"'), 'periodHz')}
        <p class="tw-error" data-error="period"></p>
      </section>
      <section class="tw-section" data-section="pitch">
        <header class="tw-section-head"><h4>音名 / MIDI ↔ Hz</h4></header>
        <p class="tw-hint">${PITCH_CONVENTION} 校音标准可以调整，部分要求宽松的乐器会使用 415 / 432 / 442 Hz。</p>
        <label class="tw-field tw-inline"><span class="tw-label">A4 校音 Hz</span><input type="number" data-setting="a4" min="${MIN_A4}" max="${MAX_A4}" step="any" inputmode="decimal"></label>
        <div class="tw-chips">${tunings}</div>${
  converter('MIDI 音高 → Hz / 音名', numberInput('midi', 'min="0" max="127" step="1"'), 'midiHz', '复制 Hz')}${
  converter('音名 → Hz', '<input type="text" data-input="noteName" placeholder="C4 / F#3 / Bb5" autocomplete="off" spellcheck="false">', 'nameHz', '复制 Hz')}${
  converter('频率 Hz → 最近音名', numberInput('pitchHz', 'min="0" step="any"'), 'nearest', '复制音名')}
        <p class="tw-error" data-error="pitch"></p>
      </section>
      <section class="tw-section" data-section="samples">
        <header class="tw-section-head"><h4>采样数 ↔ 毫秒</h4><span class="badge" data-out="rateChip"></span></header>
        <p class="tw-hint">采样率是这里手动选择或输入的固定值。本工具不会读取宿主、导入文件或浏览器 AudioContext 的采样率，也不会在未扩展原生桥接前假装知道宿主采样率。</p>
        <div class="tw-pair">
          <label class="tw-field"><span class="tw-label">手动采样率</span><select data-setting="rate">${rates}<option value="${CUSTOM_RATE}">自定义…</option></select></label>
          <label class="tw-field"><span class="tw-label">自定义 Hz</span><input type="number" data-setting="customRate" min="1000" max="768000" step="1" inputmode="numeric"></label>
        </div>${converter('采样数 → ms', numberInput('samples', 'min="0" step="1"'), 'samplesMs')}${
  converter('ms → 采样数', numberInput('sampleMs', 'min="0" step="any"'), 'msSamples')}
        <p class="tw-error" data-error="samples"></p>
      </section>
    </div>
    <div class="tw-rows">
      <section class="tw-section" data-section="table">
        <header class="tw-section-head"><h4>直拍 / 附点 / 三连音对照</h4></header>
        <p class="tw-hint">同一面板比较常用时值。直拍 ×1，附点 ×1.5，三连音 ×⅔；点击数值复制，点行尾 ☆ 收藏整行。</p>
        <table class="tw-table">
          <thead><tr><th scope="col">时值</th><th scope="col">直拍 / ms</th><th scope="col">附点 / ms</th><th scope="col">三连音 / ms</th><th scope="col"></th></tr></thead>
          <tbody data-out="table"></tbody>
        </table>
        <p class="tw-error" data-error="table"></p>
      </section>
      <section class="tw-section" data-section="pins">
        <header class="tw-section-head"><h4>固定常用值</h4><span class="badge" data-out="pinCount"></span></header>
        <ul class="tw-pins" data-out="pins"></ul>
        <p class="tw-hint" data-out="pinHint">还没有收藏。点结果旁的 ☆ 或时值行尾的 ☆ 固定常用值。</p>
        <p class="tw-hint">收藏值只属于当前工程的工具状态，随工程保存；不会和全局缓存或别的工程混用。</p>
      </section>
    </div>
  </section>`;
}

function formatCents(cents) {
  let rounded = Math.round(cents * 10) / 10;
  if (rounded === 0) rounded = 0;
  return `${rounded >= 0 ? '+' : ''}${rounded.toFixed(1)} cents`;
}

const ms = (value) => `${formatNumber(value)} ms`;

/**
 * Every result: its section (for the error line), how it is computed from the current values,
 * its display text and, when it can be copied, the copied text and its label.
 */
const RESULTS = Object.freeze({
  bar: {
    section: 'bars', compute: (c) => barMs(c.bpm, c.ts), show: ms,
    label: (c) => `${c.ts.numerator}/${c.ts.denominator} 一小节`,
  },
  beatUnit: {
    section: 'bars', compute: (c) => beatUnitMs(c.bpm, c.ts.denominator), show: ms,
    label: (c) => `1/${c.ts.denominator} 拍`,
  },
  quarter: { section: 'bars', compute: (c) => quarterNoteMs(c.bpm), show: ms, label: () => '四分音符' },
  quartersPerBar: { section: 'bars', compute: (c) => quarterBeatsPerBar(c.ts), show: (v) => `${formatNumber(v)} 个四分音符` },
  barsMs: {
    section: 'bars', compute: (c) => barsToMs(c.inputs.bars, c.bpm, c.ts), show: ms,
    label: (c) => `${formatNumber(c.inputs.bars)} 小节`,
  },
  msBars: {
    section: 'bars', compute: (c) => msToBars(c.inputs.barMs, c.bpm, c.ts), show: (v) => `${formatNumber(v)} 小节`,
    label: (c) => `${formatNumber(c.inputs.barMs)} ms 对应小节`,
  },
  beatsMs: {
    section: 'bars', compute: (c) => beatsToMs(c.inputs.beats, c.bpm), show: ms,
    label: (c) => `${formatNumber(c.inputs.beats)} 拍`,
  },
  msBeats: {
    section: 'bars', compute: (c) => msToBeats(c.inputs.beatMs, c.bpm), show: (v) => `${formatNumber(v)} 拍`,
    label: (c) => `${formatNumber(c.inputs.beatMs)} ms 对应拍数`,
  },
  hzMs: {
    section: 'period', compute: (c) => hzToMs(c.inputs.hz), show: ms,
    label: (c) => `${formatNumber(c.inputs.hz)} Hz 周期`,
  },
  periodHz: {
    section: 'period', compute: (c) => msToHz(c.inputs.period), show: (v) => `${formatNumber(v)} Hz`,
    label: (c) => `${formatNumber(c.inputs.period)} ms 频率`,
  },
  midiHz: {
    section: 'pitch',
    compute: (c) => ({ hz: midiToHz(c.inputs.midi, c.a4), name: midiToNoteName(c.inputs.midi) }),
    show: (v) => `${formatNumber(v.hz)} Hz · ${v.name}`,
    text: (v) => formatNumber(v.hz),
    label: (c) => `MIDI ${formatNumber(c.inputs.midi)}`,
  },
  nameHz: {
    section: 'pitch', compute: (c) => noteNameToHz(c.inputs.noteName, c.a4), show: (v) => `${formatNumber(v)} Hz`,
    label: (c) => c.inputs.noteName.trim(),
  },
  nearest: {
    section: 'pitch', compute: (c) => hzToNote(c.inputs.pitchHz, c.a4),
    show: (v) => `${v.name}（${formatCents(v.cents)}）`,
    text: (v) => v.name,
    label: (c) => `${formatNumber(c.inputs.pitchHz)} Hz 音名`,
  },
  samplesMs: {
    section: 'samples', compute: (c) => samplesToMs(c.inputs.samples, c.rate), show: ms,
    label: (c) => `${formatNumber(c.inputs.samples)} 采样`,
  },
  msSamples: {
    section: 'samples', compute: (c) => msToSamples(c.inputs.sampleMs, c.rate), show: (v) => `${formatNumber(v)} samples`,
    label: (c) => `${formatNumber(c.inputs.sampleMs)} ms 采样数`,
  },
});

const ERROR_SECTIONS = Object.freeze(['bars', 'period', 'pitch', 'samples', 'table']);

/** The converters' start values for a state and tempo. */
function startInputs(state, bpm) {
  const guarded = (compute, fallback) => {
    try {
      return compute();
    } catch {
      return fallback;
    }
  };
  const bar = guarded(() => Math.round(barMs(bpm, state.timeSignature)), 2000);
  return {
    bars: 1,
    barMs: bar,
    beats: guarded(() => quarterBeatsPerBar(state.timeSignature), 4),
    beatMs: bar,
    hz: 2,
    period: 500,
    midi: 69,
    noteName: 'A4',
    pitchHz: 440,
    samples: Math.round((10 * state.sampleRate) / 1000),
    sampleMs: 10,
  };
}

/**
 * Mounts the workbench into `container`. Options: saved, getHostBpm(), onSave(state, meta),
 * onCopy(text, label), toast(message). Returns { update(state, { hostBpm }), getState(),
 * syncHost(force), refresh(), destroy() }.
 */
export function mountTempoWorkbench(container, options = {}) {
  if (!container || typeof container.querySelector !== 'function') {
    throw new TypeError('mountTempoWorkbench 需要一个 DOM 容器');
  }
  const existing = mounted.get(container);
  if (existing) {
    existing.update(options.saved);
    return existing;
  }

  let state = normalizeTempoState(options.saved, options.saved && options.saved.manualBpm);
  let hostBpm = readHost();
  const inputs = startInputs(state, effectiveBpm(state.manualBpm, hostBpm));
  // The stored value of each saved setting from before the edit in progress began, so a refused
  // entry puts back that value rather than something half-typed on the way.
  let editStart = {};

  container.innerHTML = shellMarkup();
  const panel = container.firstElementChild;
  const out = (name) => panel.querySelector(`[data-out="${name}"]`);
  const setting = (name) => panel.querySelector(`[data-setting="${name}"]`);

  function toast(message) {
    if (typeof options.toast === 'function') options.toast(message);
  }

  function readHost() {
    if (typeof options.getHostBpm !== 'function') return null;
    try {
      return validBpm(options.getHostBpm());
    } catch {
      return null;
    }
  }

  function save(type) {
    try {
      if (typeof options.onSave === 'function') options.onSave(state, { type });
    } catch {
      toast('速度工具状态保存失败。');
    }
  }

  function context() {
    return { bpm: effectiveBpm(state.manualBpm, hostBpm), ts: state.timeSignature, a4: state.a4, rate: state.sampleRate, inputs };
  }

  // Writing -----------------------------------------------------------------------------------

  function writeText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  /** Puts the saved settings into their inputs; what is typed in a converter is left alone. */
  function writeInputs() {
    setting('manualBpm').value = String(state.manualBpm);
    setting('numerator').value = String(state.timeSignature.numerator);
    setting('denominator').value = String(state.timeSignature.denominator);
    setting('a4').value = String(state.a4);
    setting('rate').value = COMMON_SAMPLE_RATES.includes(state.sampleRate) ? String(state.sampleRate) : CUSTOM_RATE;
    setting('customRate').value = String(state.sampleRate);
  }

  function writeInputValues() {
    for (const [name, value] of Object.entries(inputs)) {
      panel.querySelector(`[data-input="${name}"]`).value = String(value);
    }
  }

  function drawTable(bpm, errors) {
    const body = out('table');
    body.replaceChildren();
    let rows;
    try {
      rows = compareNoteValues(bpm);
    } catch (error) {
      errors.table = error.message;
      return;
    }
    rows.forEach((row, index) => {
      const line = body.insertRow();
      const label = document.createElement('th');
      label.scope = 'row';
      label.textContent = row.label;
      line.append(label);
      for (const [kind] of ROW_KINDS) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'tw-value';
        button.dataset.row = String(index);
        button.dataset.kind = kind;
        button.textContent = formatNumber(row[kind], 2);
        line.insertCell().append(button);
      }
      const pin = document.createElement('button');
      pin.type = 'button';
      pin.className = 'tw-pin-row';
      pin.dataset.pinRow = String(index);
      pin.textContent = '☆';
      pin.setAttribute('aria-label', `收藏 ${row.label} 整行`);
      line.insertCell().append(pin);
    });
  }

  function drawPins() {
    const list = out('pins');
    list.replaceChildren();
    for (const pin of state.pinned) {
      const item = document.createElement('li');
      item.className = 'tw-pin';
      const copy = document.createElement('button');
      copy.type = 'button';
      copy.className = 'tw-pin-copy';
      copy.dataset.pin = pin.id;
      copy.textContent = `${pin.label} = ${pin.text}`;
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'tw-pin-remove';
      remove.dataset.unpin = pin.id;
      remove.textContent = '✕';
      remove.setAttribute('aria-label', `移除收藏 ${pin.label}`);
      item.append(copy, remove);
      list.append(item);
    }
    writeText(out('pinCount'), `${state.pinned.length} / ${TEMPO_PIN_LIMIT}`);
    out('pinHint').hidden = state.pinned.length > 0;
  }

  /** Recomputes every result, each on its own, so one bad input never blanks the others. */
  function refresh() {
    const c = context();
    const hosted = hostBpm !== null;
    writeText(out('source'), hosted ? `跟随宿主 · ${formatNumber(hostBpm)} BPM` : `手动值 · ${formatNumber(state.manualBpm)} BPM`);
    writeText(out('hostChip'), hosted ? '宿主已连接' : '宿主未连接');
    out('hostChip').classList.toggle('on', hosted);
    writeText(out('hostBpm'), hosted ? `${formatNumber(hostBpm)} BPM` : '—');
    writeText(out('tempoHint'), hosted
      ? '宿主提供速度时优先使用宿主值；断开后会自动使用当前工程的手动 BPM。'
      : '当前使用本工程的手动 BPM；宿主连接后会优先使用宿主速度。');
    setting('manualBpm').disabled = hosted;
    writeText(out('rateChip'), `手动 ${state.sampleRate} Hz`);

    const errors = {};
    for (const [name, result] of Object.entries(RESULTS)) {
      let text;
      try {
        text = result.show(result.compute(c));
      } catch (error) {
        text = '—';
        if (!errors[result.section]) errors[result.section] = error.message;
      }
      writeText(out(name), text);
    }
    drawTable(c.bpm, errors);
    for (const section of ERROR_SECTIONS) {
      const line = panel.querySelector(`[data-error="${section}"]`);
      writeText(line, errors[section] || '');
      line.hidden = !errors[section];
    }
  }

  // Copying and pinning -----------------------------------------------------------------------

  async function copy(text, label) {
    if (!text) {
      toast('没有可复制的结果。');
      return;
    }
    if (typeof options.onCopy === 'function') {
      options.onCopy(text, label);
      return;
    }
    const named = label ? ` ${label}` : '';
    try {
      await navigator.clipboard.writeText(text);
      toast(`已复制${named}：${text}`);
    } catch {
      toast(`结果${named}：${text}`);
    }
  }

  function copyResult(name) {
    const result = RESULTS[name];
    const c = context();
    let value;
    try {
      value = result.compute(c);
    } catch (error) {
      toast(`无法换算：${error.message}`);
      return;
    }
    copy(result.text ? result.text(value) : formatNumber(value), result.label(c));
  }

  function tableRow(index) {
    return compareNoteValues(context().bpm)[Number(index)];
  }

  function copyTableValue(index, kind) {
    let row;
    try {
      row = tableRow(index);
    } catch (error) {
      toast(`无法换算：${error.message}`);
      return;
    }
    const [, name] = ROW_KINDS.find(([key]) => key === kind);
    copy(formatNumber(row[kind], 2), `${row.label} ${name}`);
  }

  function pinRow(index) {
    try {
      const row = tableRow(index);
      let next = state;
      let added = 0;
      for (const [kind, name] of ROW_KINDS) {
        const pin = { label: `${row.label} ${name}`, text: formatNumber(row[kind], 2) };
        if (isPinned(next, pin)) continue;
        next = addPinnedValue(next, pin);
        added += 1;
      }
      if (!added) {
        toast('这一行已经在固定常用值里。');
        return;
      }
      state = next;
    } catch (error) {
      toast(`无法收藏：${error.message}`);
      return;
    }
    save('pin');
    drawPins();
    toast('已固定到常用值。');
  }

  // Saved settings ----------------------------------------------------------------------------

  const SETTINGS = Object.freeze({
    manualBpm: {
      type: 'manual-bpm',
      stored: () => state.manualBpm,
      restore: (value) => ({ manualBpm: value }),
      parse: (text) => {
        const bpm = validBpm(text);
        return bpm === null ? { refused: `手动 BPM 范围 ${BPM_MIN}–${BPM_MAX}。` } : { patch: { manualBpm: bpm } };
      },
    },
    numerator: {
      type: 'time-signature',
      stored: () => state.timeSignature,
      restore: (value) => timeSignaturePatch(value),
      parse: (text) => parseTimeSignature(text, setting('denominator').value),
    },
    denominator: {
      type: 'time-signature',
      stored: () => state.timeSignature,
      restore: (value) => timeSignaturePatch(value),
      parse: (text) => parseTimeSignature(setting('numerator').value, text),
    },
    a4: {
      type: 'a4',
      stored: () => state.a4,
      restore: (value) => ({ a4: value }),
      parse: (text) => {
        const a4 = validA4(text);
        return a4 === null ? { refused: `A4 校音范围 ${MIN_A4}–${MAX_A4} Hz。` } : { patch: { a4 } };
      },
    },
    customRate: {
      type: 'sample-rate',
      stored: () => state.sampleRate,
      restore: (value) => ({ sampleRate: value }),
      parse: (text) => {
        const rate = validSampleRate(text);
        return rate === null ? { refused: '自定义采样率需要是 1000–768000 的整数 Hz。' } : { patch: { sampleRate: rate } };
      },
    },
    rate: {
      type: 'sample-rate',
      stored: () => state.sampleRate,
      restore: (value) => ({ sampleRate: value }),
      parse: (text) => (text === CUSTOM_RATE ? { custom: true } : { patch: { sampleRate: validSampleRate(text) ?? state.sampleRate } }),
    },
  });

  function timeSignaturePatch(ts) {
    return { timeSignature: { ...ts }, beatsPerBar: ts.numerator, beatUnit: ts.denominator };
  }

  function parseTimeSignature(numerator, denominator) {
    try {
      return { patch: timeSignaturePatch(normalizeTimeSignature({ numerator, denominator })) };
    } catch (error) {
      return { refused: `拍号无效：${error.message}` };
    }
  }

  /** While typing: a valid value counts at once, unsaved; anything else is passed over quietly. */
  function previewSetting(name, control) {
    const setting = SETTINGS[name];
    if (!(name in editStart)) editStart[name] = setting.stored();
    const parsed = setting.parse(control.value);
    if (!parsed.patch) return;
    state = { ...state, ...parsed.patch };
    refresh();
  }

  /** On commit: a valid value is stored and saved; a refused one puts back the value from before the edit. */
  function commitSetting(name, control) {
    const setting = SETTINGS[name];
    const before = name in editStart ? editStart[name] : setting.stored();
    delete editStart[name];
    const parsed = setting.parse(control.value);
    if (parsed.custom) {
      setting('customRate').focus();
      return;
    }
    if (parsed.refused) {
      toast(parsed.refused);
      state = { ...state, ...setting.restore(before) };
    } else {
      state = { ...state, ...parsed.patch };
      save(setting.type);
    }
    writeInputs();
    refresh();
  }

  function applyChip(patch, type) {
    state = { ...state, ...patch };
    editStart = {};
    save(type);
    writeInputs();
    refresh();
  }

  // Events ------------------------------------------------------------------------------------

  function readConverter(control) {
    const name = control.dataset.input;
    if (name === 'noteName') {
      inputs.noteName = control.value;
    } else {
      // A number box holding something that is not a number reports an empty value; that is not 0.
      if (control.validity && control.validity.badInput) return;
      const value = control.value.trim() === '' ? 0 : Number(control.value);
      if (!Number.isFinite(value)) return;
      inputs[name] = value;
    }
    refresh();
  }

  function onInput(event) {
    const control = event.target;
    if (control.dataset.input) readConverter(control);
    else if (control.dataset.setting && control.tagName !== 'SELECT') previewSetting(control.dataset.setting, control);
  }

  function onChange(event) {
    const control = event.target;
    if (control.dataset.input) readConverter(control);
    else if (control.dataset.setting) commitSetting(control.dataset.setting, control);
  }

  function onFocusOut(event) {
    const name = event.target.dataset && event.target.dataset.setting;
    // An edit that ends without a change event (the box holds what it held before) ends here.
    if (name) delete editStart[name];
  }

  function onClick(event) {
    const target = event.target.closest('button');
    if (!target || !panel.contains(target)) return;
    const data = target.dataset;
    if (data.copy) copyResult(data.copy);
    else if (data.kind) copyTableValue(data.row, data.kind);
    else if (data.pinRow !== undefined) pinRow(data.pinRow);
    else if (data.pin) {
      const pin = state.pinned.find((item) => item.id === data.pin);
      if (pin) copy(pin.text, pin.label);
    } else if (data.unpin) {
      state = removePinnedValue(state, data.unpin);
      save('unpin');
      drawPins();
    } else if (data.ts) {
      const [numerator, denominator] = data.ts.split('/').map(Number);
      applyChip(timeSignaturePatch({ numerator, denominator }), 'time-signature');
    } else if (data.a4) {
      applyChip({ a4: Number(data.a4) }, 'a4');
    }
  }

  function syncHost(force = false) {
    const next = readHost();
    if (!force && next === hostBpm) return;
    hostBpm = next;
    writeInputs();
    refresh();
  }

  panel.addEventListener('input', onInput);
  panel.addEventListener('change', onChange);
  panel.addEventListener('focusout', onFocusOut);
  panel.addEventListener('click', onClick);
  const poll = typeof options.getHostBpm === 'function' ? setInterval(() => syncHost(false), HOST_POLL_MS) : null;

  writeInputs();
  writeInputValues();
  drawPins();
  refresh();

  const controller = {
    update(nextState, { hostBpm: nextHost } = {}) {
      if (nextState !== undefined && nextState !== null) state = normalizeTempoState(nextState, state.manualBpm);
      if (nextHost !== undefined) hostBpm = validBpm(nextHost);
      editStart = {};
      writeInputs();
      drawPins();
      refresh();
    },
    getState: () => state,
    syncHost,
    refresh,
    destroy() {
      panel.removeEventListener('input', onInput);
      panel.removeEventListener('change', onChange);
      panel.removeEventListener('focusout', onFocusOut);
      panel.removeEventListener('click', onClick);
      if (poll !== null) clearInterval(poll);
      container.replaceChildren();
      mounted.delete(container);
    },
  };
  mounted.set(container, controller);
  return controller;
}

// The track colour panel: the page's face for the plug-in's colour effect. The plug-in's own
// parameters are the single source of truth; this panel sends changes as colorParam events and
// mirrors whatever colorState reports back. Only the user's named presets live on the page side.

/** Defaults, equal to the plug-in's. The key order is the order in which a full state is sent. */
const PARAMS = Object.freeze({
  colorEnabled: 0,
  colorDrive: 0,
  colorTone: 0,
  colorCutoff: 20000,
  colorMix: 1,
  colorOutput: 0,
  colorStyle: 0,
  colorQuality: 1,
  colorMatch: 0,
});

const RANGES = Object.freeze({
  colorEnabled: [0, 1],
  colorDrive: [0, 18],
  colorTone: [-6, 6],
  colorCutoff: [1000, 20000],
  colorMix: [0, 1],
  colorOutput: [-18, 6],
  colorStyle: [0, 3],
  colorQuality: [0, 1],
  colorMatch: [0, 1],
});

const INTEGER_KEYS = new Set(['colorStyle', 'colorEnabled', 'colorQuality', 'colorMatch']);

/** The four style presets; the index is the plug-in's colorStyle. */
export const COLOR_PRESETS = Object.freeze([
  Object.freeze({ key: 'warm', label: '暖胶', title: '柔和的双曲线饱和，适合键盘与合成器。',
    drive: 4, tone: -1.5, cutoff: 14000, mix: 0.65, output: -1 }),
  Object.freeze({ key: 'tape', label: '磁带', title: '圆润的反正切压缩曲线，适合鼓组与总线。',
    drive: 7, tone: -1, cutoff: 8000, mix: 0.75, output: -1.5 }),
  Object.freeze({ key: 'air', label: '明亮', title: '在高频声部加入柔和泛音。',
    drive: 2, tone: 3, cutoff: 20000, mix: 0.55, output: -1 }),
  Object.freeze({ key: 'grit', label: '砂砾', title: '更陡峭的削波曲线，适合贝斯与特效。',
    drive: 12, tone: 1, cutoff: 11000, mix: 0.7, output: -2 }),
]);

const SLIDERS = Object.freeze([
  { id: 'colorDrive', label: '染色量', min: 0, max: 18, step: 0.1, unit: 'db' },
  { id: 'colorTone', label: '明暗', min: -6, max: 6, step: 0.1, unit: 'db' },
  { id: 'colorMix', label: '混合', min: 0, max: 1, step: 0.01, unit: 'percent' },
  { id: 'colorOutput', label: '输出', min: -18, max: 6, step: 0.1, unit: 'db' },
  { id: 'colorCutoff', label: '高频柔化', min: 1000, max: 20000, step: 100, unit: 'khz' },
]);

const CHECKBOXES = Object.freeze([
  { id: 'colorMatch', label: ' RMS 等响' },
  { id: 'colorQuality', label: ' 2× 高品质' },
]);

const GESTURE_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End',
  'PageUp', 'PageDown']);

const PRESET_STORAGE_KEY = 'kibbo-color-presets-v1';
const MAX_USER_PRESETS = 24;
// How long a full set may wait for the plug-in to report it back (colorState comes every 200 ms).
const ECHO_WAIT_MS = 1000;
// The plug-in reports float32 values.
const ECHO_TOLERANCE = 1e-4;
const sameValue = (a, b) => Math.abs(a - b) <= ECHO_TOLERANCE * Math.max(1, Math.abs(b));
const MAX_PRESET_NAME = 32;
const MAX_HISTORY = 24;
const METER_FLOOR_DB = -60;

function cleanValue(key, value) {
  const [min, max] = RANGES[key];
  const limited = Math.min(max, Math.max(min, value));
  return INTEGER_KEYS.has(key) ? Math.round(limited) : limited;
}

/**
 * A full, valid parameter set from anything: finite numbers are limited to each parameter's
 * range (switches and the style rounded), everything else falls back to the default, unknown
 * keys are dropped. Never throws, whatever it is handed.
 */
export function cleanColor(raw) {
  const clean = { ...PARAMS };
  if (raw === null || (typeof raw !== 'object' && typeof raw !== 'function')) return clean;
  for (const key of Object.keys(PARAMS)) {
    let value;
    try {
      value = raw[key];
    } catch {
      continue; // A throwing getter or proxy trap is just a missing value.
    }
    if (typeof value === 'number' && Number.isFinite(value)) clean[key] = cleanValue(key, value);
  }
  return clean;
}

function signedDb(value) {
  return `${value > 0 ? '+' : ''}${value.toFixed(1)} dB`;
}

function valueText(slider, value) {
  if (slider.unit === 'percent') return `${Math.round(value * 100)} %`;
  if (slider.unit === 'khz') return `${(value / 1000).toFixed(1)} kHz`;
  return signedDb(value);
}

function levelDb(value) {
  return 20 * Math.log10(Math.max(1e-6, value));
}

function levelText(db) {
  return db <= METER_FLOOR_DB ? '—' : db.toFixed(1);
}

// The plug-in reports its state five times a second, mostly unchanged, and its web view draws
// without a compositor: each rewrite of the same text, value or attribute costs a layout and a
// repaint. These write only what changed.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

function setValue(element, value) {
  if (element.value !== value) element.value = value;
}

function readStorage() {
  try {
    return globalThis.localStorage?.getItem(PRESET_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function writeStorage(text) {
  try {
    globalThis.localStorage?.setItem(PRESET_STORAGE_KEY, text);
  } catch {
    // Full or refused storage only costs the presets of this page life; the panel keeps working.
  }
}

/** The stored user presets, repaired; anything unreadable is an empty list. */
function loadUserPresets() {
  let stored;
  try {
    stored = JSON.parse(readStorage() ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  return stored.slice(0, MAX_USER_PRESETS)
    .filter((entry) => entry !== null && typeof entry === 'object' && typeof entry.name === 'string')
    .map((entry) => ({ name: entry.name.slice(0, MAX_PRESET_NAME), state: cleanColor(entry.state) }));
}

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

function panelMarkup() {
  const presetButtons = COLOR_PRESETS.map((preset, index) => `
        <button type="button" class="button color-preset" data-style="${index}"
          title="${escapeAttribute(preset.title)}" aria-pressed="false">${preset.label}</button>`).join('');
  const sliders = SLIDERS.map((slider) => `
      <label class="color-slider" data-param="${slider.id}">
        <span class="color-slider-head">
          <span class="color-slider-label">${slider.label}</span>
          <output class="color-value" data-value-for="${slider.id}"></output>
        </span>
        <input type="range" data-param="${slider.id}" aria-label="${slider.label}"
          min="${slider.min}" max="${slider.max}" step="${slider.step}" value="${PARAMS[slider.id]}">
      </label>`).join('');
  const checkboxes = CHECKBOXES.map((box) => `
        <label class="color-check"><input type="checkbox" data-param="${box.id}"${
  PARAMS[box.id] > 0.5 ? ' checked' : ''}>${box.label}</label>`).join('');
  return `
  <section class="track-color">
    <header class="color-head">
      <div class="color-title">
        <p class="color-eyebrow">STUDIO COLOR / V1</p>
        <h2>为声音，添一点质感。</h2>
        <p class="color-line">四种染色算法 · 2× 过采样 · 等响比较</p>
      </div>
      <button type="button" id="color-enabled" class="button dark" aria-pressed="false">开启染色</button>
    </header>
    <p class="color-status" role="status"></p>
    <div class="color-presets" role="group" aria-label="染色风格">${presetButtons}
    </div>
    <div class="color-toolbar">
      <div class="color-slots" role="group" aria-label="A/B">
        <button type="button" class="button color-slot" data-action="a" aria-pressed="false">A</button>
        <button type="button" class="button color-slot" data-action="b" aria-pressed="false">B</button>
        <button type="button" class="button" data-action="copy">复制到另一组</button>
        <button type="button" class="button" data-action="undo">撤销</button>
      </div>
      <div class="color-checks">${checkboxes}
      </div>
    </div>
    <div class="color-sliders">${sliders}
    </div>
    <div class="color-meters">
      <div class="color-meter">
        <span class="color-meter-label">输入</span>
        <meter id="color-in" min="-60" max="6" low="-12" high="-3" optimum="-30" value="-60"></meter>
        <span id="color-in-text" class="color-meter-text">—</span>
      </div>
      <div class="color-meter">
        <span class="color-meter-label">输出</span>
        <meter id="color-out" min="-60" max="6" low="-12" high="-3" optimum="-30" value="-60"></meter>
        <span id="color-out-text" class="color-meter-text">—</span>
      </div>
    </div>
    <details class="color-library">
      <summary>我的预设</summary>
      <div class="color-library-row">
        <input type="text" id="color-preset-name" maxlength="${MAX_PRESET_NAME}"
          placeholder="给这个声音起个名字" aria-label="预设名称">
        <button type="button" class="button" data-action="save">保存预设</button>
      </div>
      <div class="color-library-row">
        <select id="color-user-preset" aria-label="选择我的预设">
          <option value="">选择我的预设</option>
        </select>
        <button type="button" class="button" data-action="load">载入</button>
        <button type="button" class="button" data-action="remove">删除</button>
      </div>
    </details>
    <p class="color-footnote">等响为约 0.5 秒 RMS 跟随，补偿上限 ±12 dB；输出旋钮仍可调整。高品质与标准模式保持相同宿主补偿延迟。</p>
  </section>`;
}

/**
 * Builds the colour panel inside `root`.
 * @param {Element} root the empty container
 * @param {{ backend?: unknown, onSend?: (event: string, payload: object) => void }} options
 *   `backend` given means the page is hosted; `onSend` receives every outgoing colorParam.
 * @returns {{ sync: (state: object) => void } | undefined} nothing when there is no root
 */
export function mountTrackColor(root, options = {}) {
  if (!root) return undefined;
  const hosted = Boolean(options.backend);
  const onSend = typeof options.onSend === 'function' ? options.onSend : () => {};

  let values = { ...PARAMS };
  let activeGesture = null;
  const awaitingEcho = new Map();
  let slot = 'a';
  const slots = { a: { ...PARAMS }, b: { ...PARAMS } };
  let history = [];
  let library = [];

  root.innerHTML = panelMarkup();
  const card = root.querySelector('.track-color');
  const statusLine = card.querySelector('.color-status');
  const enableButton = card.querySelector('#color-enabled');
  const presetButtons = [...card.querySelectorAll('[data-style]')];
  const slotButtons = [...card.querySelectorAll('.color-slot')];
  const nameField = card.querySelector('#color-preset-name');
  const presetList = card.querySelector('#color-user-preset');
  const sliderInputs = new Map(SLIDERS.map((slider) => [slider.id,
    card.querySelector(`input[type="range"][data-param="${slider.id}"]`)]));
  const valueOutputs = new Map(SLIDERS.map((slider) => [slider.id,
    card.querySelector(`[data-value-for="${slider.id}"]`)]));
  const checkInputs = new Map(CHECKBOXES.map((box) => [box.id,
    card.querySelector(`input[type="checkbox"][data-param="${box.id}"]`)]));
  const meters = {
    input: { bar: card.querySelector('#color-in'), text: card.querySelector('#color-in-text') },
    output: { bar: card.querySelector('#color-out'), text: card.querySelector('#color-out-text') },
  };

  const setStatus = (text) => { statusLine.textContent = text; };
  setStatus(hosted ? '连接 DAW · 默认关闭 · 效果参与音频导出' : '浏览器仅预览面板；音轨处理请加载 VST3。');

  function send(id, value, gesture = 'set') {
    onSend('colorParam', { id, value, gesture });
    if (gesture === 'set' || gesture === 'end') expectEcho(id, value);
  }

  // A colorState the plug-in sent before it took in what the page just sent still holds the old
  // values; mirrored, it would undo the change on screen, and the next full set, undo entry or
  // A/B slot would carry the old values back. So a key the page has set keeps the page's value
  // until a state reports what was sent (or until the wait runs out, when the host's word holds
  // again). When an earlier value for the key is still unreported, that one must be reported
  // first: otherwise a state from before the earlier change, holding the same value as the new
  // one (a preset and its undo), would pass for the report.
  function expectEcho(key, value) {
    const earlier = awaitingEcho.get(key);
    const after = earlier && !sameValue(earlier.value, value) ? earlier.value : undefined;
    awaitingEcho.set(key, { value, until: Date.now() + ECHO_WAIT_MS, after });
  }

  function withoutStaleEchoes(state) {
    if (state === null || typeof state !== 'object') return state;
    const now = Date.now();
    const fresh = { ...state };
    for (const [key, sent] of awaitingEcho) {
      const reported = cleanValue(key, state[key]);
      if (now > sent.until) {
        awaitingEcho.delete(key);
      } else if (sent.after !== undefined) {
        if (sameValue(reported, sent.after)) sent.after = undefined;
        delete fresh[key];
      } else if (sameValue(reported, sent.value)) {
        awaitingEcho.delete(key);
      } else {
        delete fresh[key];
      }
    }
    return fresh;
  }

  function remember() {
    history = [...history, { ...values }].slice(-MAX_HISTORY);
  }

  // The track's filled part is drawn by the style sheet from --fill.
  function showFill(slider, value) {
    const share = ((value - slider.min) / (slider.max - slider.min)) * 100;
    const input = sliderInputs.get(slider.id);
    if (input.style.getPropertyValue('--fill') !== `${share}%`) input.style.setProperty('--fill', `${share}%`);
  }

  function showSlider(slider) {
    setValue(sliderInputs.get(slider.id), String(values[slider.id]));
    setText(valueOutputs.get(slider.id), valueText(slider, values[slider.id]));
    showFill(slider, values[slider.id]);
  }

  function showMeter(meter, peak, rms) {
    const peakDb = levelDb(peak);
    const rmsDb = levelDb(typeof rms === 'number' && Number.isFinite(rms) ? rms : 0);
    const shown = Math.max(METER_FLOOR_DB, Math.min(6, peakDb));
    if (meter.bar.value !== shown) meter.bar.value = shown;
    setText(meter.text, `${levelText(peakDb)} peak / ${levelText(rmsDb)} RMS dBFS`);
  }

  function sync(state) {
    const source = state !== null && typeof state === 'object' ? state : {};
    for (const key of Object.keys(PARAMS)) {
      const value = source[key];
      if (typeof value !== 'number' || !Number.isFinite(value) || key === activeGesture) continue;
      values[key] = cleanValue(key, value);
      const slider = SLIDERS.find((entry) => entry.id === key);
      if (slider) showSlider(slider);
    }
    for (const [key, box] of checkInputs) if (box.checked !== values[key] > 0.5) box.checked = values[key] > 0.5;
    const on = values.colorEnabled > 0.5;
    setText(enableButton, on ? '染色已开启 · 旁通' : '开启染色');
    setAttribute(enableButton, 'aria-pressed', String(on));
    root.classList.toggle('color-on', on);
    presetButtons.forEach((button, index) => {
      setAttribute(button, 'aria-pressed', String(index === values.colorStyle));
    });
    slotButtons.forEach((button) => {
      setAttribute(button, 'aria-pressed', String(button.dataset.action === slot));
    });
    if (typeof source.inputPeak === 'number' && Number.isFinite(source.inputPeak)) {
      showMeter(meters.input, source.inputPeak, source.inputRms);
    }
    if (typeof source.outputPeak === 'number' && Number.isFinite(source.outputPeak)) {
      showMeter(meters.output, source.outputPeak, source.outputRms);
    }
  }

  function apply(state) {
    const clean = cleanColor(state);
    for (const key of Object.keys(PARAMS)) send(key, clean[key]);
    sync(clean);
  }

  // --- Slider gestures: begin/update/end so the host records one automation gesture per drag.

  function beginGesture(id) {
    if (activeGesture === id) return;
    if (activeGesture !== null) send(activeGesture, values[activeGesture], 'end');
    remember();
    activeGesture = id;
    send(id, values[id], 'begin');
  }

  function endGesture(id) {
    if (activeGesture !== id) return;
    send(id, values[id], 'end');
    activeGesture = null;
  }

  for (const slider of SLIDERS) {
    const input = sliderInputs.get(slider.id);
    input.addEventListener('pointerdown', () => beginGesture(slider.id));
    input.addEventListener('keydown', (event) => {
      if (GESTURE_KEYS.has(event.key)) beginGesture(slider.id);
    });
    input.addEventListener('input', () => {
      const value = Number(input.value);
      if (!Number.isFinite(value)) return;
      values[slider.id] = value;
      valueOutputs.get(slider.id).textContent = valueText(slider, value);
      showFill(slider, value);
      send(slider.id, value, activeGesture === slider.id ? 'update' : 'set');
    });
    for (const type of ['pointerup', 'pointercancel', 'blur', 'change', 'keyup']) {
      input.addEventListener(type, () => endGesture(slider.id));
    }
  }

  // --- Buttons and toggles.

  for (const [key, box] of checkInputs) {
    box.addEventListener('change', () => {
      remember();
      apply({ ...values, [key]: box.checked ? 1 : 0 });
    });
  }

  enableButton.addEventListener('click', () => {
    remember();
    apply({ ...values, colorEnabled: values.colorEnabled > 0.5 ? 0 : 1 });
  });

  presetButtons.forEach((button, index) => {
    button.addEventListener('click', () => {
      const preset = COLOR_PRESETS[index];
      remember();
      apply({ ...values, colorStyle: index, colorDrive: preset.drive, colorTone: preset.tone,
        colorCutoff: preset.cutoff, colorMix: preset.mix, colorOutput: preset.output });
      setStatus(`${hosted ? '已应用：' : '参数预览：'}${preset.title}`);
    });
  });

  function switchSlot(next) {
    if (next === slot) return;
    slots[slot] = { ...values };
    slot = next;
    remember();
    apply(slots[next]);
  }

  function renderLibrary(selected = -1) {
    presetList.replaceChildren(new Option('选择我的预设', ''),
      ...library.map((preset, index) => new Option(preset.name, String(index))));
    presetList.value = selected >= 0 ? String(selected) : '';
  }

  function storeLibrary() {
    writeStorage(JSON.stringify(library));
  }

  function selectedPreset() {
    if (presetList.value === '') return -1;
    const index = Number(presetList.value);
    return Number.isInteger(index) && index >= 0 && index < library.length ? index : -1;
  }

  const actions = {
    a: () => switchSlot('a'),
    b: () => switchSlot('b'),
    copy: () => {
      slots[slot === 'a' ? 'b' : 'a'] = { ...values };
      setStatus('已复制到另一组，可以继续调整并比较。');
    },
    undo: () => {
      if (history.length === 0) return;
      const previous = history[history.length - 1];
      history = history.slice(0, -1);
      apply(previous);
    },
    save: () => {
      const name = nameField.value.trim().slice(0, MAX_PRESET_NAME);
      if (!name) {
        setStatus('先为预设填写名称。');
        return;
      }
      library = [...library.filter((preset) => preset.name !== name),
        { name, state: { ...values } }].slice(-MAX_USER_PRESETS);
      renderLibrary(library.length - 1);
      storeLibrary();
      setStatus(`已保存本机预设：${name}`);
    },
    load: () => {
      const index = selectedPreset();
      if (index < 0) return;
      remember();
      apply(library[index].state);
    },
    remove: () => {
      const index = selectedPreset();
      if (index < 0) return;
      library = library.filter((_, position) => position !== index);
      renderLibrary();
      storeLibrary();
    },
  };

  for (const button of card.querySelectorAll('button[data-action]')) {
    button.addEventListener('click', () => actions[button.dataset.action]());
  }

  library = loadUserPresets();
  renderLibrary();
  storeLibrary();
  sync(values);

  return { sync: (state) => sync(withoutStaleEchoes(state)) };
}

// The sample lab: the processing controls inside the collection editor. It only edits the two
// recipes and shows the last rendered result; the collection renders, saves and plays.
import { SAMPLE_PRESETS, normalizeProcessing, normalizeGranular, nextGrainSeed } from '../sample-processing.js';

const MODES = Object.freeze([
  { mode: 'source', label: '原声', caption: '原声与裁切' },
  { mode: 'process', label: '采样处理', caption: '无损保留原素材' },
  { mode: 'granular', label: '粒子合成', caption: '短颗粒 · 新的声音纹理' },
]);

/** Every slider of the lab: the recipe it edits, its key, label, range, step and unit. */
export const LAB_SLIDERS = Object.freeze([
  { group: 'processing', key: 'gainDb', label: '增益', min: -24, max: 18, step: 0.5, unit: 'dB' },
  { group: 'processing', key: 'pitch', label: '移调 / 变速', min: -24, max: 24, step: 1, unit: '半音' },
  { group: 'processing', key: 'highpass', label: '低切', min: 0, max: 4000, step: 10, unit: 'Hz' },
  { group: 'processing', key: 'lowpass', label: '高切', min: 0, max: 20000, step: 50, unit: 'Hz' },
  { group: 'processing', key: 'drive', label: '饱和', min: 0, max: 1, step: 0.01, unit: '%' },
  { group: 'processing', key: 'width', label: '声场宽度', min: 0, max: 2, step: 0.01, unit: '%' },
  { group: 'granular', key: 'size', label: '颗粒大小', min: 10, max: 500, step: 1, unit: 'ms' },
  { group: 'granular', key: 'density', label: '颗粒密度', min: 2, max: 60, step: 1, unit: '粒/秒' },
  { group: 'granular', key: 'position', label: '取样位置', min: 0, max: 1, step: 0.01, unit: '%' },
  { group: 'granular', key: 'spray', label: '位置散布', min: 0, max: 1, step: 0.01, unit: '%' },
  { group: 'granular', key: 'pitch', label: '颗粒移调', min: -24, max: 24, step: 1, unit: '半音' },
  { group: 'granular', key: 'jitter', label: '音高散布', min: 0, max: 12, step: 0.5, unit: '半音' },
  { group: 'granular', key: 'spread', label: '立体声散布', min: 0, max: 1, step: 0.01, unit: '%' },
]);

const SWITCHES = Object.freeze([
  { group: 'granular', key: 'freeze', label: '冻结位置' },
  { group: 'processing', key: 'reverse', label: '反转' },
  { group: 'processing', key: 'normalize', label: '归一化至 −1 dB' },
]);

const CLIP_WARNING = ' · 触顶，请降低增益或开启归一化';
const MAX_PIXEL_RATIO = 2;
const PEAK_REACH = 0.44;

/** The value shown beside a slider: percentages as whole percent, the rest with their unit. */
export function sliderText(slider, value) {
  return slider.unit === '%' ? `${Math.round(value * 100)} %` : `${value} ${slider.unit}`;
}

/** "1.234 秒 · −3.2 dBFS", with the clipping hint when any sample went over full scale. */
export function resultText(output) {
  const seconds = (output.frames / output.rate).toFixed(3);
  const level = output.peak > 0 ? (20 * Math.log10(Math.min(output.peak, 1))).toFixed(1) : '−∞';
  return `${seconds} 秒 · ${level} dBFS${output.clipped > 0 ? CLIP_WARNING : ''}`;
}

/**
 * Sizes the canvas to its box (device pixel ratio capped at 2) and draws one vertical stroke per
 * [min, max] pair around the centre, reaching 44 % of the height. Returns the drawing context
 * and the canvas size in device pixels, for anything drawn on top.
 */
export function drawPeaks(canvas, peaks, color) {
  const ratio = Math.min(MAX_PIXEL_RATIO, globalThis.devicePixelRatio || 1);
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, width, height);
  const middle = height / 2;
  const reach = height * PEAK_REACH;
  const step = peaks.length ? width / peaks.length : width;
  context.strokeStyle = color;
  context.lineWidth = Math.max(1, step * 0.7);
  context.beginPath();
  peaks.forEach(([min, max], i) => {
    const x = (i + 0.5) * step;
    context.moveTo(x, middle - Math.max(max, 0.004) * reach);
    context.lineTo(x, middle - Math.min(min, -0.004) * reach);
  });
  context.stroke();
  return { context, width, height };
}

function sliderMarkup(slider) {
  return `
      <label class="lab-slider">
        <span class="lab-slider-head"><span>${slider.label}</span><output data-value-for="${slider.group}.${slider.key}"></output></span>
        <input type="range" data-group="${slider.group}" data-key="${slider.key}" aria-label="${slider.label}"
          min="${slider.min}" max="${slider.max}" step="${slider.step}">
      </label>`;
}

function switchMarkup(item) {
  return `
      <label class="lab-switch"><input type="checkbox" data-group="${item.group}" data-key="${item.key}"><span>${item.label}</span></label>`;
}

function labMarkup() {
  const sliders = (group) => LAB_SLIDERS.filter((s) => s.group === group).map(sliderMarkup).join('');
  const switches = (group) => SWITCHES.filter((s) => s.group === group).map(switchMarkup).join('');
  return `
  <div class="sample-lab">
    <div class="lab-modes" role="group" aria-label="声音处理模式">${MODES.map(({ mode, label }) => `
      <button type="button" class="lab-mode" data-mode="${mode}" aria-pressed="false">${label}</button>`).join('')}
    </div>
    <details class="lab-settings">
      <summary><span class="lab-title">调整声音</span><span class="lab-caption"></span></summary>
      <div class="lab-toolbar">
        <select class="lab-preset" aria-label="处理预设">
          <option value="">选择一个起点…</option>${SAMPLE_PRESETS.map((p) => `
          <option value="${p.id}">${p.name}</option>`).join('')}
        </select>
        <button type="button" class="button ghost small lab-reset">重置处理 ↶</button>
      </div>
      <div class="lab-block lab-granular" hidden>
        <p class="lab-help">将选中声音切成短颗粒，再叠成新的纹理。「冻结」停留在取样位置，关闭后扫描整个片段。</p>
        <div class="lab-sliders">${sliders('granular')}
        </div>
        <div class="lab-row">${switches('granular')}
          <button type="button" class="button ghost small lab-seed">换一组颗粒 ↻</button>
        </div>
      </div>
      <div class="lab-block lab-process">
        <div class="lab-sliders">${sliders('processing')}
        </div>
        <div class="lab-row">${switches('processing')}
        </div>
        <p class="lab-help">移调会同时改变速度与时长。低切 / 高切设为 0 时关闭；试听音量独立于处理增益。</p>
      </div>
    </details>
    <div class="lab-result" hidden>
      <span class="lab-result-label">处理后的波形</span>
      <canvas class="lab-result-wave" aria-hidden="true"></canvas>
      <p class="lab-result-text"></p>
    </div>
  </div>`;
}

/**
 * Builds the lab inside `root`. `onChange(processing, granular)` gets copies of both recipes
 * after every change the user makes; `update` loads recipes without calling it.
 */
export function mountSampleLab(root, { onChange = () => {} } = {}) {
  root.innerHTML = labMarkup();
  const panel = root.querySelector('.sample-lab');
  const modeButtons = [...panel.querySelectorAll('.lab-mode')];
  const settings = panel.querySelector('.lab-settings');
  const caption = panel.querySelector('.lab-caption');
  const presetMenu = panel.querySelector('.lab-preset');
  const granularBlock = panel.querySelector('.lab-granular');
  const seedButton = panel.querySelector('.lab-seed');
  const ranges = [...panel.querySelectorAll('input[type="range"]')];
  const checks = [...panel.querySelectorAll('input[type="checkbox"]')];
  const strip = panel.querySelector('.lab-result');
  const stripCanvas = panel.querySelector('.lab-result-wave');
  const stripText = panel.querySelector('.lab-result-text');

  const recipes = { processing: normalizeProcessing(), granular: normalizeGranular() };

  function show() {
    const { mode } = recipes.processing;
    for (const button of modeButtons) button.setAttribute('aria-pressed', String(button.dataset.mode === mode));
    caption.textContent = MODES.find((item) => item.mode === mode).caption;
    granularBlock.hidden = mode !== 'granular';
    panel.dataset.mode = mode;
    const off = mode === 'source';
    for (const input of ranges) {
      const slider = LAB_SLIDERS.find((s) => s.group === input.dataset.group && s.key === input.dataset.key);
      const value = recipes[slider.group][slider.key];
      input.value = String(value);
      input.disabled = off;
      panel.querySelector(`[data-value-for="${slider.group}.${slider.key}"]`).textContent = sliderText(slider, value);
    }
    for (const input of checks) {
      input.checked = recipes[input.dataset.group][input.dataset.key];
      input.disabled = off;
    }
    seedButton.disabled = off;
  }

  function changed() {
    recipes.processing = normalizeProcessing(recipes.processing);
    recipes.granular = normalizeGranular(recipes.granular);
    show();
    onChange({ ...recipes.processing }, { ...recipes.granular });
  }

  for (const button of modeButtons) {
    button.addEventListener('click', () => {
      recipes.processing.mode = button.dataset.mode;
      if (button.dataset.mode !== 'source') settings.open = true;
      changed();
    });
  }
  for (const input of ranges) {
    input.addEventListener('input', () => {
      recipes[input.dataset.group][input.dataset.key] = Number(input.value);
      changed();
    });
  }
  for (const input of checks) {
    input.addEventListener('change', () => {
      recipes[input.dataset.group][input.dataset.key] = input.checked;
      changed();
    });
  }
  seedButton.addEventListener('click', () => {
    recipes.granular.seed = nextGrainSeed(recipes.granular.seed);
    changed();
  });
  panel.querySelector('.lab-reset').addEventListener('click', () => {
    recipes.processing = normalizeProcessing();
    recipes.granular = normalizeGranular();
    presetMenu.value = '';
    changed();
  });
  presetMenu.addEventListener('change', () => {
    const preset = SAMPLE_PRESETS.find((p) => p.id === presetMenu.value);
    if (!preset) return;
    recipes.processing = { ...preset.processing };
    recipes.granular = { ...preset.granular };
    settings.open = true;
    changed();
  });

  show();

  return {
    update(processing, granular) {
      recipes.processing = normalizeProcessing(processing);
      recipes.granular = normalizeGranular(granular);
      presetMenu.value = '';
      show();
    },
    busy() {
      strip.hidden = false;
      stripCanvas.getContext('2d').clearRect(0, 0, stripCanvas.width, stripCanvas.height);
      stripText.textContent = '正在准备声音…';
    },
    clear() {
      strip.hidden = true;
    },
    result(peaks, output) {
      strip.hidden = false;
      drawPeaks(stripCanvas, peaks, '#244c40');
      stripText.textContent = resultText(output);
    },
    destroy() {
      root.replaceChildren();
    },
  };
}

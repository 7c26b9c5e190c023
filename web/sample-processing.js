// Non-destructive sample processing: a collection entry keeps only a recipe, and every audition
// and export renders it afresh from the untouched audio. The kernel is seeded and keeps one
// numeric model (64-bit arithmetic, every buffer store rounded to 32 bits), so what is heard is
// byte for byte what is saved or dragged, whether it ran here, in a worker or under Node.

/**
 * Everything the kernel needs, in one function whose source text also builds the render worker:
 * it may use nothing from outside its own body.
 */
function defineKernel() {
  const INVALID_AUDIO = '音频数据无效。';
  const OVER_BUDGET = '处理后的音频超出内存预算，请缩短片段或减少降调。';
  const MAX_OUTPUT_BYTES = 96 * 1024 * 1024;
  const MODES = ['source', 'process', 'granular'];
  const SEED_MAX = 2147483647;
  const DEFAULT_SEED = 1741;
  const DEFAULT_FADE = 0.003;
  const MINUS_ONE_DB = 0.891250938;
  // [min, max, default] of every numeric recipe key.
  const PROCESSING_NUMBERS = {
    gainDb: [-24, 18, 0],
    pitch: [-24, 24, 0],
    highpass: [0, 4000, 0],
    lowpass: [0, 20000, 0],
    drive: [0, 1, 0],
    width: [0, 2, 1],
  };
  const GRANULAR_NUMBERS = {
    size: [10, 500, 100],
    density: [2, 60, 20],
    position: [0, 1, 0.5],
    spray: [0, 1, 0.2],
    pitch: [-24, 24, 0],
    jitter: [0, 12, 3],
    spread: [0, 1, 0.5],
  };

  const isObject = (value) => value !== null && typeof value === 'object';
  const finiteOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
  const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

  function readNumbers(source, table) {
    const out = {};
    for (const key of Object.keys(table)) {
      const [min, max, fallback] = table[key];
      out[key] = clamp(finiteOr(source[key], fallback), min, max);
    }
    return out;
  }

  function normalizeProcessing(raw = {}) {
    const source = isObject(raw) ? raw : {};
    const numbers = readNumbers(source, PROCESSING_NUMBERS);
    return {
      mode: MODES.includes(source.mode) ? source.mode : 'source',
      gainDb: numbers.gainDb,
      pitch: numbers.pitch,
      reverse: source.reverse === true,
      normalize: source.normalize === true,
      highpass: numbers.highpass,
      lowpass: numbers.lowpass,
      drive: numbers.drive,
      width: numbers.width,
    };
  }

  // The seed is rounded to the nearest integer here, and the kernel takes it from here too, so a
  // stored fraction means the same grains everywhere.
  function normalizeGranular(raw = {}) {
    const source = isObject(raw) ? raw : {};
    const numbers = readNumbers(source, GRANULAR_NUMBERS);
    return {
      ...numbers,
      freeze: source.freeze !== false,
      seed: clamp(Math.round(finiteOr(source.seed, DEFAULT_SEED)), 1, SEED_MAX),
    };
  }

  function checkInput(input) {
    if (!isObject(input) || !Array.isArray(input.channels)) throw new Error(INVALID_AUDIO);
    const { channels, rate } = input;
    if (channels.length < 1 || channels.length > 2) throw new Error(INVALID_AUDIO);
    const frames = channels[0] && channels[0].length;
    if (!Number.isInteger(frames) || frames < 1) throw new Error(INVALID_AUDIO);
    if (channels.some((channel) => !channel || channel.length !== frames)) throw new Error(INVALID_AUDIO);
    if (typeof rate !== 'number' || !Number.isFinite(rate) || rate < 8000 || rate > 192000) throw new Error(INVALID_AUDIO);
    return frames;
  }

  /** The selection of one channel, with every non-finite sample read as 0. */
  function selection(data, start, count) {
    const out = new Float32Array(count);
    for (let i = 0; i < count; i += 1) {
      const value = data[start + i];
      out[i] = Number.isFinite(value) ? value : 0;
    }
    return out;
  }

  /** Linear interpolation at a fractional position, clamped to the ends; the last sample repeats. */
  function interpolate(data, position) {
    const last = data.length - 1;
    let p = position > 0 ? position : 0;
    if (p > last) p = last;
    const i = Math.floor(p);
    const a = data[i];
    return i < last ? a + (data[i + 1] - a) * (p - i) : a;
  }

  /** xorshift32 from a non-zero seed; each draw is the state over 2^32. */
  function makeRandom(seed) {
    let state = seed >>> 0;
    return () => {
      state ^= state << 13;
      state >>>= 0;
      state ^= state >>> 17;
      state ^= state << 5;
      state >>>= 0;
      return state / 4294967296;
    };
  }

  function renderVarispeed(inputs, out, factor, reverse) {
    const count = inputs[0].length;
    for (let c = 0; c < out.length; c += 1) {
      const source = inputs[Math.min(c, inputs.length - 1)];
      const data = out[c];
      if (factor === 1) {
        // Every position is a whole sample: the selection itself, forwards or backwards.
        if (reverse) for (let i = 0; i < data.length; i += 1) data[i] = source[count - 1 - i];
        else data.set(source.subarray(0, data.length));
        continue;
      }
      for (let i = 0; i < data.length; i += 1) {
        data[i] = interpolate(source, reverse ? count - 1 - i * factor : i * factor);
      }
    }
  }

  function renderGranular(inputs, out, factor, reverse, rate, grain) {
    const count = inputs[0].length;
    const frames = out[0].length;
    const stereo = out.length === 2;
    const left = inputs[0];
    const right = inputs[inputs.length - 1];
    const outLeft = out[0];
    const outRight = out[out.length - 1];
    const lastIndex = count - 1;
    const size = Math.max(16, Math.round((grain.size * rate) / 1000));
    const hop = Math.max(1, Math.round(rate / grain.density));
    const window = new Float32Array(size);
    for (let i = 0; i < size; i += 1) {
      const s = Math.sin((Math.PI * i) / (size - 1));
      window[i] = s * s;
    }
    const weight = new Float32Array(frames);
    const draw = makeRandom(grain.seed);
    const half = size / 2;

    for (let at = -size; at < frames; at += hop) {
      const travel = grain.freeze ? grain.position : (grain.position + Math.max(0, at) / Math.max(1, frames)) % 1;
      const centre = clamp(travel + (draw() - 0.5) * grain.spray, 0, 1) * (count - 1);
      const speed = factor * 2 ** ((grain.pitch + (draw() * 2 - 1) * grain.jitter) / 12);
      const pan = (draw() * 2 - 1) * grain.spread;
      const gainLeft = stereo ? Math.sqrt(1 - pan) : 1;
      const gainRight = Math.sqrt(1 + pan);
      const first = Math.max(0, -at);
      const last = Math.min(size, frames - at);
      // The page's hottest loop, run by a fresh worker before the engine has compiled anything:
      // the interpolation is written out (as `interpolate` does it) rather than called.
      for (let n = first; n < last; n += 1) {
        const frame = at + n;
        // Wrapped into 0..count (a position inside needs no remainder: it would be itself).
        let position = centre + (n - half) * speed;
        if (position < 0 || position >= count) {
          position %= count;
          if (position < 0) position += count;
        }
        if (reverse) position = count - 1 - position;
        let p = position > 0 ? position : 0;
        if (p > lastIndex) p = lastIndex;
        const i = Math.floor(p);
        const fraction = p - i;
        const next = i < lastIndex ? i + 1 : i;
        const w = window[n];
        weight[frame] += w;
        const a = left[i];
        const value = a + (left[next] - a) * fraction;
        outLeft[frame] += value * w * gainLeft;
        if (stereo) {
          const b = right[i];
          outRight[frame] += (right === left ? value : b + (right[next] - b) * fraction) * w * gainRight;
        }
      }
    }
    for (let c = 0; c < out.length; c += 1) {
      const data = out[c];
      for (let i = 0; i < frames; i += 1) data[i] /= Math.max(1, weight[i]);
    }
  }

  // Audio-EQ-cookbook second-order section, Q = 1/√2, direct form I from rest. The filter's
  // memory holds what was stored, so the buffer alone determines what comes next.
  function biquad(data, type, cutoff, rate) {
    const omega = (2 * Math.PI * clamp(cutoff, 5, 0.45 * rate)) / rate;
    const cos = Math.cos(omega);
    const alpha = Math.sin(omega) / Math.SQRT2;
    const a0 = 1 + alpha;
    const b0 = (type === 'lowpass' ? (1 - cos) / 2 : (1 + cos) / 2) / a0;
    const b1 = (type === 'lowpass' ? 1 - cos : -(1 + cos)) / a0;
    const b2 = b0;
    const a1 = (-2 * cos) / a0;
    const a2 = (1 - alpha) / a0;
    let x1 = 0;
    let x2 = 0;
    let y1 = 0;
    let y2 = 0;
    for (let i = 0; i < data.length; i += 1) {
      const x = data[i];
      let y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      if (!Number.isFinite(y)) y = 0;
      data[i] = y;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = data[i];
    }
  }

  function applyEffects(out, processing, rate) {
    for (const data of out) {
      if (processing.highpass > 0) biquad(data, 'highpass', processing.highpass, rate);
      if (processing.lowpass > 0) biquad(data, 'lowpass', processing.lowpass, rate);
      if (processing.drive > 0) {
        const amount = 1 + 12 * processing.drive;
        const norm = Math.tanh(amount);
        for (let i = 0; i < data.length; i += 1) data[i] = Math.tanh(data[i] * amount) / norm;
      }
    }
    if (out.length === 2 && processing.width !== 1) {
      const [left, right] = out;
      for (let i = 0; i < left.length; i += 1) {
        const mid = (left[i] + right[i]) / 2;
        const side = ((left[i] - right[i]) / 2) * processing.width;
        left[i] = mid + side;
        right[i] = mid - side;
      }
    }
    const gain = 10 ** (processing.gainDb / 20);
    let peak = 0;
    for (const data of out) {
      for (let i = 0; i < data.length; i += 1) {
        if (gain !== 1) data[i] *= gain;
        const magnitude = Math.abs(data[i]);
        if (magnitude > peak) peak = magnitude;
      }
    }
    if (processing.normalize && peak > 0) {
      const scale = MINUS_ONE_DB / peak;
      for (const data of out) {
        for (let i = 0; i < data.length; i += 1) data[i] *= scale;
      }
    }
  }

  function fadeLength(seconds, rate, frames) {
    return Math.min(Math.round(clamp(finiteOr(seconds, DEFAULT_FADE), 0, 1) * rate), frames / 2);
  }

  /** Fades, then the peak and clip count before the final clamp to −1..1. */
  function finish(out, edit, rate) {
    const frames = out[0].length;
    const fadeIn = fadeLength(edit.fadeIn, rate, frames);
    const fadeOut = fadeLength(edit.fadeOut, rate, frames);
    let peak = 0;
    let clipped = 0;
    for (const data of out) {
      for (let i = 0; i < frames; i += 1) {
        const rise = fadeIn > 0 ? i / fadeIn : 1;
        const fall = fadeOut > 0 ? (frames - 1 - i) / fadeOut : 1;
        const envelope = Math.min(1, rise, fall);
        if (envelope !== 1) data[i] *= envelope;
        const magnitude = Math.abs(data[i]);
        if (magnitude > peak) peak = magnitude;
        if (magnitude > 1) {
          clipped += 1;
          data[i] = data[i] > 0 ? 1 : -1;
        }
      }
    }
    return { peak, clipped };
  }

  /**
   * Renders one recipe. Input: `channels` (one or two sample arrays), `rate`, `edit`
   * (`start`, `end`, `fadeIn`, `fadeOut` in seconds), `processing`, `granular`. Output: the
   * rendered `channels` (Float32Array), `rate`, `frames`, `peak` (before the clamp) and `clipped`.
   * Throws with the message the user sees.
   */
  function sampleKernel(input) {
    const frames = checkInput(input);
    const { channels, rate } = input;
    const processing = normalizeProcessing(input.processing);
    const granular = normalizeGranular(input.granular);
    const edit = isObject(input.edit) ? input.edit : {};

    const seconds = frames / rate;
    const start = clamp(Math.round(clamp(finiteOr(edit.start, 0), 0, seconds) * rate), 0, frames - 1);
    const end = clamp(Math.round(clamp(finiteOr(edit.end, seconds), 0, seconds) * rate), start + 1, frames);
    const count = end - start;

    const mode = processing.mode;
    const factor = mode === 'source' ? 1 : 2 ** (processing.pitch / 12);
    const outFrames = Math.max(1, Math.round(count / factor));
    const outChannels = mode === 'granular' && granular.spread > 0 ? 2 : channels.length;
    if (outFrames * outChannels * 4 > MAX_OUTPUT_BYTES) throw new Error(OVER_BUDGET);

    const inputs = channels.map((data) => selection(data, start, count));
    const out = Array.from({ length: outChannels }, () => new Float32Array(outFrames));
    if (mode === 'granular') {
      renderGranular(inputs, out, factor, processing.reverse, rate, granular);
    } else {
      renderVarispeed(inputs, out, factor, mode === 'process' && processing.reverse);
    }
    if (mode !== 'source') applyEffects(out, processing, rate);
    const { peak, clipped } = finish(out, edit, rate);
    return { channels: out, rate, frames: outFrames, peak, clipped };
  }

  return { sampleKernel, normalizeProcessing, normalizeGranular };
}

const KERNEL = defineKernel();

export const sampleKernel = KERNEL.sampleKernel;
export const normalizeProcessing = KERNEL.normalizeProcessing;
export const normalizeGranular = KERNEL.normalizeGranular;

const RENDER_CANCELLED = 'render-cancelled';
const RENDER_FAILED = '音频处理失败，请重新尝试。';
const NO_WORKERS = '音频处理需要支持 Worker 的 WebView2。';
const SEED_STEP = 7919;
const SEED_MODULUS = 2147483647;

function preset(id, name, processing, granular = {}) {
  return Object.freeze({
    id,
    name,
    processing: Object.freeze(normalizeProcessing(processing)),
    granular: Object.freeze(normalizeGranular(granular)),
  });
}

/** Starting points of the sample lab; keys a preset leaves out take their defaults. */
export const SAMPLE_PRESETS = Object.freeze([
  preset('clean', '柔和清理', { mode: 'process', highpass: 70, lowpass: 15000, normalize: true }),
  preset('tape', '暖色倒放', { mode: 'process', reverse: true, pitch: -5, drive: 0.12, lowpass: 8500, normalize: true }),
  preset('cloud', '雾面颗粒云', { mode: 'granular', lowpass: 11000, normalize: true },
    { size: 240, density: 28, spray: 0.3, jitter: 4, spread: 0.8, freeze: true, pitch: -7 }),
  preset('shards', '碎片节奏', { mode: 'granular', highpass: 100, normalize: true },
    { size: 35, density: 9, spray: 0.65, jitter: 7, spread: 0.6, freeze: false, pitch: 0 }),
  preset('crystal', '冰晶长音', { mode: 'granular', highpass: 300, normalize: true },
    { size: 160, density: 38, spray: 0.12, jitter: 1.5, spread: 0.9, freeze: true, pitch: 12 }),
]);

/** "换一组颗粒": the next seed of the grain generator, never 0. */
export function nextGrainSeed(seed) {
  return (normalizeGranular({ seed }).seed + SEED_STEP) % SEED_MODULUS || 1;
}

// What a render worker runs: the kernel, then one message in, one message out.
function workerMain(scope, kernel) {
  scope.onmessage = (event) => {
    let output;
    try {
      output = kernel(event.data);
    } catch (error) {
      scope.postMessage({ ok: false, message: error && error.message ? String(error.message) : '' });
      return;
    }
    scope.postMessage({ ok: true, output }, output.channels.map((channel) => channel.buffer));
  };
}

/** The render worker's whole script, made from the kernel's own source text. */
export function sampleWorkerSource() {
  return `'use strict';\nconst { sampleKernel } = (${defineKernel})();\n(${workerMain})(self, sampleKernel);\n`;
}

let workerUrl = null;

function browserWorker() {
  if (typeof Worker === 'undefined' || typeof Blob === 'undefined' || typeof URL === 'undefined') {
    throw new Error(NO_WORKERS);
  }
  // One address for the page's life: workers fetch it asynchronously, so it cannot be released
  // as soon as a worker is made, and the text never changes.
  if (!workerUrl) workerUrl = URL.createObjectURL(new Blob([sampleWorkerSource()], { type: 'text/javascript' }));
  return new Worker(workerUrl);
}

/**
 * A renderer that runs the kernel in a fresh worker per render, at most one at a time.
 * `options.createWorker` makes the worker (a Web Worker by default); it must offer
 * `postMessage`, `terminate`, `onmessage` and `onerror` as a Web Worker does.
 */
export function createSampleRenderer(options = {}) {
  const createWorker = typeof options.createWorker === 'function' ? options.createWorker : browserWorker;
  let current = null;

  function cancel() {
    if (!current) return;
    const job = current;
    current = null;
    job.worker.terminate();
    job.reject(new Error(RENDER_CANCELLED));
  }

  function render(input) {
    cancel();
    return new Promise((resolve, reject) => {
      let worker;
      try {
        worker = createWorker();
      } catch (error) {
        reject(new Error(error && error.message === NO_WORKERS ? NO_WORKERS : RENDER_FAILED));
        return;
      }
      const job = { worker, reject };
      current = job;
      const settle = () => {
        worker.terminate();
        const live = current === job;
        if (live) current = null;
        return live;
      };
      worker.onmessage = (event) => {
        if (!settle()) return;
        const data = event.data || {};
        if (data.ok) resolve(data.output);
        else reject(new Error(data.message || RENDER_FAILED));
      };
      worker.onerror = (event) => {
        if (event && typeof event.preventDefault === 'function') event.preventDefault();
        if (settle()) reject(new Error(RENDER_FAILED));
      };
      worker.onmessageerror = worker.onerror;
      // The worker gets copies, so the decoded sound stays whole for the next render.
      let copies;
      try {
        copies = input.channels.map((channel) => new Float32Array(channel));
      } catch {
        settle();
        reject(new Error('音频数据无效。'));
        return;
      }
      worker.postMessage({
        channels: copies,
        rate: input.rate,
        edit: input.edit,
        processing: input.processing,
        granular: input.granular,
      }, copies.map((channel) => channel.buffer));
    });
  }

  return { render, cancel };
}

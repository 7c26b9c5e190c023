// The page side of the A/B compare player. Hosted, the plug-in's compare player owns the loop,
// the short fades and the switch between slots; this module only encodes the two prepared
// segments and sends the transport commands. Standalone, it plays the segments itself with Web
// Audio, with 12 ms fades so starts, switches and stops do not click.
import { base64 } from './library-engine.js';

/** The plug-in's limits for one compareLoad; a payload past them is refused there. */
export const COMPARE_LIMITS = Object.freeze({
  minDuration: 0.25,
  maxDuration: 30,
  minSampleRate: 8000,
  maxSampleRate: 192000,
  maxSlotSeconds: 30.5,
  maxBase64Chars: 41943040,
});

/** What the plug-in says when it refuses a compareLoad. */
export const COMPARE_REFUSAL = '参考片段试听加载失败：请缩短片段或重新选择文件。';

const FADE_SECONDS = 0.012;
const STOP_TAIL_SECONDS = 0.01;
const VOLUME_TIME_CONSTANT = 0.02;
const LIVE_MODES = Object.freeze({ track: 1, reference: 2 });

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function inDurationRange(duration) {
  return typeof duration === 'number' && duration >= COMPARE_LIMITS.minDuration && duration <= COMPARE_LIMITS.maxDuration;
}

/** 0 for A, 1 for B; accepts the slot letters as well as the numbers. */
function slotIndex(slot) {
  return slot === 1 || slot === 'b' || slot === 'B' ? 1 : 0;
}

function clampVolume(value) {
  const number = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  return Math.min(1, Math.max(0, number));
}

/** The channels to send (one or two) and their common frame count, or null. */
function slotLayout(segment) {
  if (!segment || typeof segment !== 'object' || !Array.isArray(segment.channels)) return null;
  const channels = segment.channels.slice(0, 2);
  if (!channels.length || channels.some((data) => !data || typeof data.length !== 'number')) return null;
  const declared = typeof segment.frames === 'number' && Number.isFinite(segment.frames)
    ? Math.floor(segment.frames) : channels[0].length;
  const frames = Math.min(declared, ...channels.map((data) => data.length));
  const rate = segment.sampleRate;
  if (!(frames > 0) || typeof rate !== 'number' || !(rate >= COMPARE_LIMITS.minSampleRate && rate <= COMPARE_LIMITS.maxSampleRate)) {
    return null;
  }
  // The plug-in's own limits, checked here so a refusal cannot leave the previous pair playing
  // under the new names.
  if (frames > rate * COMPARE_LIMITS.maxSlotSeconds) return null;
  if (Math.ceil((frames * channels.length * 2) / 3) * 4 > COMPARE_LIMITS.maxBase64Chars) return null;
  return { channels, frames, rate };
}

/** 16-bit little-endian PCM, interleaved by frame: each value limited to -1..1, × 32767, rounded. */
function encodePcm16({ channels, frames }) {
  const count = channels.length;
  const samples = new Int16Array(frames * count);
  for (let c = 0; c < count; c += 1) {
    const data = channels[c];
    for (let i = 0, at = c; i < frames; i += 1, at += count) {
      const value = data[i];
      const limited = value - value === 0 ? Math.min(1, Math.max(-1, value)) : 0;
      samples[at] = Math.round(limited * 32767);
    }
  }
  const bytes = new Uint8Array(samples.buffer);
  if (!LITTLE_ENDIAN) {
    for (let i = 0; i < bytes.length; i += 2) [bytes[i], bytes[i + 1]] = [bytes[i + 1], bytes[i]];
  }
  return bytes;
}

/**
 * The compareLoad payload for two prepared segments sharing one duration, or null when either
 * cannot be sent (no frames, a rate outside 8000–192000 Hz, or past the plug-in's limits).
 */
export function encodeCompareSegments({ a, b, duration } = {}) {
  if (!inDurationRange(duration)) return null;
  const layouts = [slotLayout(a), slotLayout(b)];
  if (layouts.some((layout) => layout === null)) return null;
  return {
    duration,
    slots: layouts.map((layout) => ({
      data: base64(encodePcm16(layout)),
      frames: layout.frames,
      channels: layout.channels.length,
      sampleRate: layout.rate,
    })),
  };
}

function createNativePlayer(native) {
  let loaded = false;
  let volume = 0.8;
  const refusalHandlers = new Set();

  return {
    loadSegments({ a, b, duration } = {}) {
      const payload = encodeCompareSegments({ a, b, duration });
      if (!payload) return false;
      native('compareLoad', payload);
      loaded = true;
      return true;
    },
    play(slot, position) {
      if (!loaded) return false;
      const at = typeof position === 'number' && Number.isFinite(position) ? Math.max(0, position) : 0;
      native('comparePlay', { slot: slotIndex(slot), position: at, volume });
      return true;
    },
    select(slot) {
      if (!loaded) return false;
      native('compareSelect', { slot: slotIndex(slot) });
      return true;
    },
    stop() {
      native('compareStop', {});
    },
    setVolume(value) {
      volume = clampVolume(value);
      native('compareVolume', { volume });
      return volume;
    },
    getPosition: () => null,
    isNative: () => true,
    setLiveSource(source) {
      native('compareLive', { mode: Object.hasOwn(LIVE_MODES, source) ? LIVE_MODES[source] : 0 });
    },
    /**
     * Takes a native message; the compare refusal means the plug-in kept its previous pair, so
     * that pair is stopped and the page is told its segments were not taken. True when it was one.
     */
    handleNativeMessage(message) {
      if (message !== COMPARE_REFUSAL) return false;
      loaded = false;
      native('compareStop', {});
      for (const handler of [...refusalHandlers]) handler();
      return true;
    },
    /** Calls `handler` whenever the plug-in refuses a load; returns the unsubscribe function. */
    onRefusal(handler) {
      refusalHandlers.add(handler);
      return () => refusalHandlers.delete(handler);
    },
    destroy() {
      native('compareStop', {});
      loaded = false;
      refusalHandlers.clear();
    },
  };
}

function createWebAudioPlayer(getAudio) {
  let segments = null;
  let duration = 0;
  let buffers = [null, null];
  let bufferContext = null;
  let volume = 0.8;
  // The sounding slot: its source, its own gain (for the fades) and where its clock started.
  let voice = null;

  const wrap = (position) => {
    if (!(duration > 0) || !Number.isFinite(position)) return 0;
    const wrapped = position % duration;
    return wrapped < 0 ? wrapped + duration : wrapped;
  };

  function bufferFor(context, index) {
    if (bufferContext !== context) {
      buffers = [null, null];
      bufferContext = context;
    }
    if (!buffers[index]) {
      const segment = segments[index];
      const layout = slotLayout(segment);
      const buffer = context.createBuffer(layout.channels.length, layout.frames, layout.rate);
      layout.channels.forEach((data, c) => {
        const view = data instanceof Float32Array
          ? data.subarray(0, layout.frames) : Float32Array.from(Array.prototype.slice.call(data, 0, layout.frames));
        buffer.copyToChannel(view, c);
      });
      buffers[index] = buffer;
    }
    return buffers[index];
  }

  function fadeOut(target, fade = FADE_SECONDS, at = null) {
    if (!target) return;
    const { context, gain, source } = target;
    const now = at === null ? context.currentTime : at;
    const level = gain.gain.value;
    gain.gain.cancelScheduledValues(now);
    gain.gain.setValueAtTime(level, now);
    gain.gain.linearRampToValueAtTime(0, now + fade);
    try {
      source.stop(now + fade + STOP_TAIL_SECONDS);
    } catch {
      // Already stopped.
    }
    source.addEventListener('ended', () => gain.disconnect());
  }

  function position() {
    if (!voice) return null;
    return wrap(voice.offset + voice.context.currentTime - voice.startedAt);
  }

  function start(index, at) {
    const context = getAudio();
    const buffer = bufferFor(context, index);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    source.loopStart = 0;
    source.loopEnd = Math.min(duration, buffer.duration);
    const gain = context.createGain();
    const now = context.currentTime;
    gain.gain.setValueAtTime(0, now);
    gain.gain.linearRampToValueAtTime(volume, now + FADE_SECONDS);
    source.connect(gain);
    gain.connect(context.destination);
    const offset = wrap(at);
    source.start(now, Math.min(offset, source.loopEnd));
    // The old slot fades out over the same 12 ms the new one fades in.
    fadeOut(voice, FADE_SECONDS, voice && voice.context === context ? now : null);
    voice = { context, source, gain, slot: index, offset, startedAt: now };
  }

  return {
    loadSegments({ a, b, duration: length } = {}) {
      if (!inDurationRange(length) || !slotLayout(a) || !slotLayout(b)) return false;
      fadeOut(voice);
      voice = null;
      segments = [a, b];
      duration = length;
      buffers = [null, null];
      return true;
    },
    play(slot, at) {
      if (!segments) return false;
      start(slotIndex(slot), typeof at === 'number' ? at : 0);
      return true;
    },
    select(slot) {
      if (!segments || !voice) return false;
      const index = slotIndex(slot);
      if (voice.slot !== index) start(index, position());
      return true;
    },
    stop(fade = FADE_SECONDS) {
      fadeOut(voice, typeof fade === 'number' && fade >= 0 ? fade : FADE_SECONDS);
      voice = null;
    },
    setVolume(value) {
      volume = clampVolume(value);
      if (voice) voice.gain.gain.setTargetAtTime(volume, voice.context.currentTime, VOLUME_TIME_CONSTANT);
      return volume;
    },
    getPosition: position,
    isNative: () => false,
    setLiveSource() {},
    handleNativeMessage: () => false,
    onRefusal: () => () => {},
    destroy() {
      fadeOut(voice);
      voice = null;
      segments = null;
      buffers = [null, null];
      bufferContext = null;
    },
  };
}

/**
 * The compare player: `native` (the bridge sender) given means hosted; otherwise `getAudio`
 * supplies the page's audio context, created only when something first plays.
 */
export function createComparePlayer({ native, getAudio } = {}) {
  return typeof native === 'function' ? createNativePlayer(native) : createWebAudioPlayer(getAudio);
}

// The reference comparison's core: checking decoded audio and chosen files, planning and cutting
// the two segments, the approximate loudness match, the playback copies and their waveform, and
// (in its parts) the decisions with their export. Pure: plain values in, new plain values out;
// nothing here touches the document, an audio context, timers or the bridge. Refusals come back
// as results with a stable `code` and a display `message`; only the two record builders throw.
import { readAudioHeader, wavPcmSource } from './reference-engine/audio-header.js';
import {
  LIMITS, MATCH_OPTIONS, read, isArray, isObject, toNumber, round, clampNumber, baseName, fail, prefixed,
  formatSeconds, formatDb, formatBytes,
} from './reference-engine/values.js';
import {
  REFERENCE_VERSION, DECISION_CHOICES, DECISION_CHOICE_LABELS, REASON_TAGS, REFERENCE_BANDS,
  EXPORT_FILE_NAME, EXPORT_MIME, normalizeReferenceSettings, normalizeReferenceState, normalizeDecision,
  validateDecisionInput, createDecision, addDecision, exportDecisions,
} from './reference-engine/records.js';

export {
  LIMITS, MATCH_OPTIONS, REFERENCE_VERSION, DECISION_CHOICES, DECISION_CHOICE_LABELS, REASON_TAGS,
  REFERENCE_BANDS, EXPORT_FILE_NAME, EXPORT_MIME, clampNumber, baseName, formatSeconds, formatDb, formatBytes,
  readAudioHeader, wavPcmSource, normalizeReferenceSettings, normalizeReferenceState, normalizeDecision, validateDecisionInput,
  createDecision, addDecision, exportDecisions,
};

const DEFAULT_LENGTH = 8;
const SOURCE_TOLERANCE = 0.000001;
const PLAN_TOLERANCE = 0.000000001;
const BAND_EDGES = Object.freeze({ low: 300, high: 3000 });

// ---------------------------------------------------------------------------------------------
// Reading sources

/**
 * The shape of anything that may stand for audio, without judging it: a decoded buffer
 * (numberOfChannels, length, sampleRate, getChannelData), a canonical segment (channels,
 * frames, sampleRate), this engine's own description (frames, channelCount, sampleRate) or a
 * bare frames and sampleRate pair. Null for none of these.
 */
function shapeOf(audio) {
  if (!isObject(audio)) return null;
  const channels = read(audio, 'channels');
  if (isArray(channels)) {
    let frames = Infinity;
    const declared = toNumber(read(audio, 'frames'));
    if (declared !== null) frames = Math.max(0, Math.floor(declared));
    const list = [];
    for (let c = 0; c < channels.length; c += 1) {
      const data = channels[c];
      const length = isObject(data) && typeof data.length === 'number' ? data.length : 0;
      frames = Math.min(frames, length);
      list.push(data);
    }
    return {
      kind: 'segment',
      frames: channels.length ? frames : 0,
      channelCount: channels.length,
      sampleRate: toNumber(read(audio, 'sampleRate')),
      channel: (c) => list[c],
      start: toNumber(read(audio, 'start')) ?? 0,
    };
  }
  const count = read(audio, 'numberOfChannels');
  const length = read(audio, 'length');
  if (typeof count === 'number' && typeof length === 'number') {
    const getChannelData = read(audio, 'getChannelData');
    const copyFromChannel = read(audio, 'copyFromChannel');
    return {
      kind: 'buffer',
      frames: Number.isFinite(length) ? Math.max(0, Math.floor(length)) : 0,
      channelCount: Number.isFinite(count) ? Math.floor(count) : 0,
      sampleRate: toNumber(read(audio, 'sampleRate')),
      channel: typeof getChannelData === 'function' ? (c) => getChannelData.call(audio, c) : null,
      // Copies a range straight into a new array, so a cut never needs the whole channel.
      copy: typeof copyFromChannel === 'function' ? (into, c, from) => copyFromChannel.call(audio, into, c, from) : null,
      start: 0,
    };
  }
  const frames = toNumber(read(audio, 'frames'));
  if (frames !== null) {
    const channelCount = toNumber(read(audio, 'channelCount'));
    return {
      kind: 'description',
      frames: Math.max(0, Math.floor(frames)),
      channelCount: channelCount === null ? 1 : Math.floor(channelCount),
      sampleRate: toNumber(read(audio, 'sampleRate')),
      channel: null,
      start: toNumber(read(audio, 'start')) ?? 0,
    };
  }
  return null;
}

function validRate(rate) {
  return rate !== null && rate >= LIMITS.minSampleRate && rate <= LIMITS.maxSampleRate;
}

/** The checks every audio operation starts with, in their order; the shape or a failure. */
function readSource(audio) {
  if (!isObject(audio)) return fail('unsupported-audio', '没有可用的音频数据。');
  const shape = shapeOf(audio);
  if (!shape) return fail('unsupported-audio', '无法识别的音频数据格式。');
  if (shape.kind === 'segment' && shape.channelCount === 0) return fail('empty-audio', '这段音频没有声道数据。');
  if (!(shape.frames > 0)) return fail('empty-audio', '这段音频没有可读取的采样。');
  if (shape.channelCount < 1) return fail('too-many-channels', '声道数量无效。');
  if (shape.channelCount > LIMITS.maxChannels) {
    return fail('too-many-channels', `本版只比较单声道或立体声音频，当前文件有 ${shape.channelCount} 个声道。`);
  }
  if (!validRate(shape.sampleRate)) {
    return fail('invalid-sample-rate', `采样率需在 ${LIMITS.minSampleRate}–${LIMITS.maxSampleRate} Hz 之间。`);
  }
  const seconds = shape.frames / shape.sampleRate;
  if (seconds > LIMITS.maxSourceSeconds + SOURCE_TOLERANCE) {
    return fail('source-too-long',
      `这段音频约 ${Math.round(seconds)} 秒，超过本版 ${LIMITS.maxSourceSeconds} 秒的源音频解码上限，请先裁剪文件。`);
  }
  return { ok: true, shape };
}

/** Frames, rate, channel count, duration and float bytes of decoded audio, or why it is refused. */
export function describeDecodedAudio(audio) {
  const source = readSource(audio);
  if (!source.ok) return source;
  const { frames, sampleRate, channelCount } = source.shape;
  return {
    ok: true,
    frames,
    sampleRate,
    channelCount,
    duration: round(frames / sampleRate, 6),
    estimatedBytes: frames * channelCount * 4,
  };
}

/**
 * Checks an encoded file's bytes before anything decodes them: the length, rate and channels its
 * header declares must pass the same checks as decoded audio, because a compressed file within
 * the byte limit can still decode to far more samples than the page can hold. On success
 * `header` is the container's description, with `sampleRate` the rate to decode at so nothing is
 * resampled, or null for a format it does not know (then only the check after decoding is left).
 */
export function preflightAudioBytes(bytes) {
  const header = readAudioHeader(bytes);
  if (!header) return { ok: true, header: null };
  // Without a declared length, rate and channels are still worth judging before the decode.
  const description = describeDecodedAudio({
    frames: header.frames === null ? 1 : header.frames,
    sampleRate: header.sampleRate,
    channelCount: header.channelCount,
  });
  return description.ok ? { ok: true, header } : { ...description, header };
}

/** A chosen file (or a saved record with `name` and `size`) against the file limits. */
export function checkAudioFile(file) {
  const name = isObject(file) ? read(file, 'name') : undefined;
  if (typeof name !== 'string' || name.trim() === '') return fail('missing-file', '还没有选择这个位置的文件。');
  const size = toNumber(read(file, 'size'));
  if (size === null) return fail('missing-file', '缺少文件大小信息，请重新选择文件。');
  if (size <= 0) return fail('empty-file', '文件是空的，请重新选择。');
  if (size > LIMITS.maxFileBytes) {
    return fail('file-too-large',
      `文件 ${formatBytes(size)}，超过本版 ${formatBytes(LIMITS.maxFileBytes)} 的单文件上限。`);
  }
  return { ok: true, bytes: size };
}

/** 32-bit float bytes of a segment (at most two channels count); 0 for anything unreadable. */
export function estimateSegmentBytes(segment) {
  const shape = shapeOf(segment);
  if (!shape || !(shape.frames > 0) || !(shape.channelCount > 0)) return 0;
  return shape.frames * Math.min(shape.channelCount, LIMITS.maxChannels) * 4;
}

/** The summed float bytes of the segments against the limit (default 64 MiB). */
export function checkCacheBudget(segments, limit = LIMITS.maxCachedBytes) {
  const list = isArray(segments) ? segments : [];
  const bound = toNumber(limit) !== null && toNumber(limit) > 0 ? toNumber(limit) : LIMITS.maxCachedBytes;
  let bytes = 0;
  for (const segment of list) bytes += estimateSegmentBytes(segment);
  if (bytes > bound) {
    return fail('cache-limit',
      `裁剪后的两段音频共 ${formatBytes(bytes)}，超过本版 ${formatBytes(bound)} 的解码缓存上限。请缩短片段或改用低采样率文件。`,
      { bytes, limit: bound });
  }
  return { ok: true, bytes, limit: bound };
}

// ---------------------------------------------------------------------------------------------
// Planning and cutting

function minimumFrames(rate) {
  return Math.max(1, Math.round(LIMITS.minSegmentSeconds * rate));
}

function lengthMessage(prefix) {
  return `${prefix}需在 ${LIMITS.minSegmentSeconds}–${LIMITS.maxSegmentSeconds} 秒之间。`;
}

function inSegmentRange(seconds) {
  return seconds !== null && seconds >= LIMITS.minSegmentSeconds && seconds <= LIMITS.maxSegmentSeconds;
}

/**
 * Where a segment of `duration` seconds from `start` lies in a source (frame counts only; the
 * source may be a bare frames and sampleRate pair).
 */
export function planTrim(source, options = {}) {
  const shape = shapeOf(source);
  if (!shape || !(shape.frames > 0) || !validRate(shape.sampleRate)) {
    return fail('invalid-audio', '音频数据无效，无法裁剪。');
  }
  const { frames, sampleRate } = shape;
  const rawDuration = read(options, 'duration');
  const duration = rawDuration === undefined ? DEFAULT_LENGTH : toNumber(rawDuration);
  if (!inSegmentRange(duration)) return fail('invalid-duration', lengthMessage('试听长度'));
  const rawStart = read(options, 'start');
  let start = rawStart === undefined ? 0 : toNumber(rawStart);
  if (start === null) return fail('invalid-start', '起点必须是数字。');
  const clampedStart = start < 0;
  if (clampedStart) start = 0;

  const startFrame = Math.round(start * sampleRate);
  if (startFrame >= frames) return fail('no-valid-range', '起点已经超过文件末尾，没有可试听的区间。');
  const minimum = minimumFrames(sampleRate);
  const remaining = frames - startFrame;
  if (remaining < minimum) {
    return fail('no-valid-range',
      `从该起点只剩 ${formatSeconds(remaining / sampleRate)}，不足最短 ${LIMITS.minSegmentSeconds} 秒的试听区间。`);
  }
  const wanted = Math.round(duration * sampleRate);
  const take = Math.min(wanted, remaining);
  if (take < minimum) return fail('no-valid-range', '没有达到最短试听长度的区间。');
  return {
    ok: true,
    start: round(startFrame / sampleRate, 6),
    startFrame,
    frames: take,
    sampleRate,
    duration: round(take / sampleRate, 6),
    requestedDuration: duration,
    clampedStart,
    clampedLength: take < wanted,
  };
}

/**
 * A copy of the planned frames as a canonical segment (never sharing memory with the source);
 * non-finite samples become 0 and are counted in `nonFinite`.
 */
export function trimSegment(source, options = {}) {
  const checked = readSource(source);
  if (!checked.ok) return checked;
  const plan = planTrim(source, options);
  if (!plan.ok) return plan;
  const { shape } = checked;
  if (!shape.channel && !shape.copy) return fail('unsupported-audio', '无法识别的音频数据格式。');
  const channels = [];
  let nonFinite = 0;
  for (let c = 0; c < shape.channelCount; c += 1) {
    const copy = new Float32Array(plan.frames);
    if (shape.copy) {
      shape.copy(copy, c, plan.startFrame);
      for (let i = 0; i < plan.frames; i += 1) {
        // value - value is 0 only for finite numbers.
        if (copy[i] - copy[i] !== 0) {
          copy[i] = 0;
          nonFinite += 1;
        }
      }
    } else {
      const data = shape.channel(c);
      for (let i = 0; i < plan.frames; i += 1) {
        const value = data[plan.startFrame + i];
        if (value - value === 0) {
          copy[i] = value;
        } else {
          nonFinite += 1;
        }
      }
    }
    channels.push(copy);
  }
  const segment = {
    channels,
    frames: plan.frames,
    sampleRate: plan.sampleRate,
    duration: plan.duration,
    start: plan.start,
  };
  return { ok: true, segment, plan, bytes: plan.frames * channels.length * 4, nonFinite };
}

/**
 * One listening length for two files, each from its own start. The shorter remainder honestly
 * shortens the common length, and the message says which file did it.
 */
export function resolveComparePlan(a, b, options = {}) {
  const sources = {};
  for (const [slot, audio] of [['a', a], ['b', b]]) {
    const source = readSource(audio);
    if (!source.ok) return prefixed(source, slot);
    sources[slot] = source.shape;
  }
  const rawLength = read(options, 'length');
  const length = rawLength === undefined ? DEFAULT_LENGTH : toNumber(rawLength);
  if (!inSegmentRange(length)) return fail('invalid-length', lengthMessage('共同试听长度'));

  const starts = {};
  const remaining = {};
  for (const slot of ['a', 'b']) {
    const raw = read(options, slot === 'a' ? 'startA' : 'startB');
    const start = raw === undefined ? 0 : toNumber(raw);
    if (start === null) return prefixed(fail('invalid-start', '起点必须是数字。'), slot);
    const { frames, sampleRate } = sources[slot];
    starts[slot] = Math.max(0, start);
    const startFrame = Math.max(0, Math.round(start * sampleRate));
    const left = Math.max(0, frames - startFrame);
    if (left < minimumFrames(sampleRate)) {
      const letter = slot === 'a' ? 'A' : 'B';
      return fail('no-valid-range',
        `${letter} 文件从 ${formatSeconds(starts[slot])} 起只剩 ${formatSeconds(left / sampleRate)}，不足 ${LIMITS.minSegmentSeconds} 秒。`,
        { slot });
    }
    remaining[slot] = { frames: left, seconds: left / sampleRate };
  }

  const common = Math.min(length, remaining.a.seconds, remaining.b.seconds);
  if (common < LIMITS.minSegmentSeconds - PLAN_TOLERANCE) {
    return fail('no-valid-range', '没有同时满足两个文件的最短试听区间。');
  }
  const plans = {};
  for (const slot of ['a', 'b']) {
    const plan = planTrim(sources[slot], { start: starts[slot], duration: common });
    if (!plan.ok) return prefixed(plan, slot);
    plans[slot] = plan;
  }
  const limitedBy = ['a', 'b'].filter((slot) => remaining[slot].seconds < length - PLAN_TOLERANCE
    || Math.round(length * sources[slot].sampleRate) > remaining[slot].frames);
  const clamped = common < length - PLAN_TOLERANCE;
  const finalLength = Math.min(plans.a.duration, plans.b.duration);
  let message = `A / B 各取 ${finalLength.toFixed(2)} 秒，起点独立。`;
  if (clamped) {
    let reason = '';
    if (limitedBy.length === 2) reason = '（两个文件都较短）';
    else if (limitedBy[0] === 'a') reason = '（受 A 文件剩余长度限制）';
    else if (limitedBy[0] === 'b') reason = '（受 B 文件剩余长度限制）';
    message = `共同试听长度已缩短到 ${finalLength.toFixed(2)} 秒${reason}。`;
  }
  return {
    ok: true,
    length: round(finalLength, 6),
    requestedLength: length,
    clamped,
    limitedBy,
    plans,
    message,
  };
}

// ---------------------------------------------------------------------------------------------
// Level

function toDb(value) {
  return value > 0 ? 20 * Math.log10(value) : -Infinity;
}

/** Peak and RMS over every sample of every channel; non-finite samples count as 0. */
export function analyzeSegment(segment) {
  const source = readSource(segment);
  if (!source.ok) return source;
  const { shape } = source;
  if (!shape.channel) return fail('unsupported-audio', '无法识别的音频数据格式。');
  let peak = 0;
  let sumSquares = 0;
  let nonFinite = 0;
  for (let c = 0; c < shape.channelCount; c += 1) {
    const data = shape.channel(c);
    for (let i = 0; i < shape.frames; i += 1) {
      const value = data[i];
      if (value - value !== 0) {
        nonFinite += 1;
        continue;
      }
      const magnitude = Math.abs(value);
      if (magnitude > peak) peak = magnitude;
      sumSquares += value * value;
    }
  }
  const rms = Math.sqrt(sumSquares / (shape.frames * shape.channelCount));
  const silent = peak <= MATCH_OPTIONS.silentPeak;
  return {
    ok: true,
    peak,
    rms,
    peakDb: toDb(peak),
    rmsDb: toDb(rms),
    silent,
    quiet: !silent && rms < MATCH_OPTIONS.quietRms,
    nonFinite,
    overFullScale: peak > 1.0000001,
    duration: round(shape.frames / shape.sampleRate, 6),
    frames: shape.frames,
    sampleRate: shape.sampleRate,
  };
}

/** B's level relative to A's, in dB with two decimals; null when either is digital silence. */
function levelDifference(bRms, aRms) {
  if (!(aRms > 0) || !(bRms > 0)) return null;
  return round(20 * Math.log10(bRms / aRms), 2);
}

/**
 * The gains that bring B's selection to A's RMS (A never changes), limited by a boost limit and
 * a peak ceiling. `residualDb` is always B (after its gain) relative to A, matched or not.
 */
export function computeMatchGains(a, b, options = {}) {
  const analyses = {};
  for (const [slot, segment] of [['a', a], ['b', b]]) {
    const analysis = analyzeSegment(segment);
    if (!analysis.ok) return prefixed(analysis, slot);
    analyses[slot] = analysis;
  }
  const unlimited = { peak: false, boost: false, quiet: false };
  if (read(options, 'match') === false) {
    return {
      ok: true,
      code: 'original',
      matched: false,
      aGain: 1,
      bGain: 1,
      a: analyses.a,
      b: analyses.b,
      limited: unlimited,
      residualDb: levelDifference(analyses.b.rms, analyses.a.rms),
      message: '原始电平：不做响度补偿。',
    };
  }
  const ceiling = clampNumber(read(options, 'peakCeiling'), 0.1, 0.999, MATCH_OPTIONS.peakCeiling);
  const boostDb = clampNumber(read(options, 'maxBoostDb'), 0, 60, MATCH_OPTIONS.maxBoostDb);
  const maxGain = 10 ** (boostDb / 20);

  if (analyses.a.silent || analyses.b.silent) {
    const both = analyses.a.silent && analyses.b.silent;
    const slot = analyses.a.silent ? 'a' : 'b';
    return {
      ok: true,
      code: both ? 'both-silent' : `silent-${slot}`,
      matched: false,
      aGain: 1,
      bGain: 1,
      a: analyses.a,
      b: analyses.b,
      limited: { peak: false, boost: false, quiet: true },
      residualDb: null,
      message: both
        ? '两个选区都几乎无声，无法进行 RMS 匹配，已保留原始电平。'
        : `${slot.toUpperCase()} 选区几乎无声，无法进行 RMS 匹配，已保留原始电平。`,
    };
  }

  const limited = { peak: false, boost: false, quiet: analyses.b.quiet };
  let gain = analyses.a.rms / analyses.b.rms;
  if (gain > maxGain) {
    gain = maxGain;
    limited.boost = true;
  }
  if (analyses.b.peak * gain > ceiling) {
    gain = ceiling / analyses.b.peak;
    limited.peak = true;
  }
  gain = Math.max(gain, 0.000001);
  const residualDb = levelDifference(analyses.b.rms * gain, analyses.a.rms);
  const residual = residualDb !== null && Math.abs(residualDb) >= 0.2 ? `，残余响度差 ${formatDb(residualDb)}` : '';
  let message;
  if (limited.peak) message = `RMS 近似匹配：B 的峰值较高，增益受 -1 dBFS 峰值余量限制${residual}。`;
  else if (limited.boost) message = `RMS 近似匹配：B 选区电平很低，提升限制在 +${boostDb} dB 以内${residual}。`;
  else if (limited.quiet) message = `RMS 近似匹配：B 选区电平很低，已按选区 RMS 匹配${residual}。`;
  else message = `RMS 近似匹配：仅调整 B，B 增益 ${formatDb(20 * Math.log10(gain))}，保留 -1 dBFS 峰值余量。`;
  return {
    ok: true,
    code: limited.peak || limited.boost ? 'matched-limited' : 'matched',
    matched: true,
    aGain: 1,
    bGain: gain,
    a: analyses.a,
    b: analyses.b,
    limited,
    residualDb,
    message,
  };
}

/** A new segment with every sample times `gain`, limited to -1..1 (counted in `clipped`). */
export function applyGain(segment, gain) {
  const factor = toNumber(gain);
  if (factor === null || factor < 0) return fail('invalid-gain', '增益无效。');
  const source = readSource(segment);
  if (!source.ok) return source;
  const { shape } = source;
  if (!shape.channel) return fail('unsupported-audio', '无法识别的音频数据格式。');
  const channels = [];
  let clipped = 0;
  let peak = 0;
  for (let c = 0; c < shape.channelCount; c += 1) {
    const data = shape.channel(c);
    const out = new Float32Array(shape.frames);
    for (let i = 0; i < shape.frames; i += 1) {
      const value = data[i];
      let scaled = value - value === 0 ? value * factor : 0;
      if (scaled > 1) {
        scaled = 1;
        clipped += 1;
      } else if (scaled < -1) {
        scaled = -1;
        clipped += 1;
      }
      out[i] = scaled;
      const magnitude = Math.abs(out[i]);
      if (magnitude > peak) peak = magnitude;
    }
    channels.push(out);
  }
  return {
    ok: true,
    segment: {
      channels,
      frames: shape.frames,
      sampleRate: shape.sampleRate,
      duration: round(shape.frames / shape.sampleRate, 6),
      start: shape.start,
    },
    clipped,
    peak,
  };
}

// ---------------------------------------------------------------------------------------------
// Playback

/** Second-order Butterworth coefficients (audio cookbook), normalised by a0. */
function biquad(type, frequency, rate) {
  const omega = (2 * Math.PI * Math.min(frequency, 0.4 * rate)) / rate;
  const cos = Math.cos(omega);
  const alpha = Math.sin(omega) / Math.SQRT2;
  const a0 = 1 + alpha;
  const b0 = type === 'lowpass' ? (1 - cos) / 2 : (1 + cos) / 2;
  const b1 = type === 'lowpass' ? 1 - cos : -(1 + cos);
  return { b0: b0 / a0, b1: b1 / a0, b2: b0 / a0, a1: (-2 * cos) / a0, a2: (1 - alpha) / a0 };
}

/** Direct form I from zero state over one channel, into a new array. */
function runBiquad(data, frames, k) {
  const out = new Float32Array(frames);
  let x1 = 0;
  let x2 = 0;
  let y1 = 0;
  let y2 = 0;
  for (let i = 0; i < frames; i += 1) {
    const value = data[i];
    const x0 = value - value === 0 ? value : 0;
    const y0 = k.b0 * x0 + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    out[i] = y0;
  }
  return out;
}

const BAND_STAGES = Object.freeze({
  low: [['lowpass', BAND_EDGES.low]],
  high: [['highpass', BAND_EDGES.high]],
  mid: [['highpass', BAND_EDGES.low], ['lowpass', BAND_EDGES.high]],
});

/** A band-filtered copy for "low", "mid" and "high"; any other band returns the segment itself. */
export function filterReferenceBand(segment, band) {
  const stages = Object.hasOwn(BAND_STAGES, band) ? BAND_STAGES[band] : null;
  if (!stages) return segment;
  const source = readSource(segment);
  if (!source.ok || !source.shape.channel) return segment;
  const { shape } = source;
  const channels = [];
  for (let c = 0; c < shape.channelCount; c += 1) {
    let data = shape.channel(c);
    for (const [type, frequency] of stages) data = runBiquad(data, shape.frames, biquad(type, frequency, shape.sampleRate));
    channels.push(data);
  }
  return {
    channels,
    frames: shape.frames,
    sampleRate: shape.sampleRate,
    duration: round(shape.frames / shape.sampleRate, 6),
    start: shape.start,
  };
}

/**
 * The two segments as players hear them: B's match gain baked in (measured on the full band),
 * the memory budget checked, then the band filter.
 */
export function preparePlaybackSegments(a, b, options = {}) {
  if (!isObject(a) || !isObject(b)) return fail('invalid-audio', '两段音频都需要先完成裁剪。');
  const match = computeMatchGains(a, b, { match: read(options, 'match') !== false });
  if (!match.ok) return match;
  const gainedA = applyGain(a, 1);
  if (!gainedA.ok) return prefixed(gainedA, 'a');
  const gainedB = applyGain(b, match.bGain);
  if (!gainedB.ok) return prefixed(gainedB, 'b');
  const duration = Math.min(gainedA.segment.duration, gainedB.segment.duration);
  if (!inSegmentRange(duration)) return fail('invalid-duration', lengthMessage('试听长度'));
  const budget = checkCacheBudget([gainedA.segment, gainedB.segment], read(options, 'maxCachedBytes'));
  if (!budget.ok) return budget;
  const band = read(options, 'band');
  return {
    ok: true,
    a: filterReferenceBand(gainedA.segment, band),
    b: filterReferenceBand(gainedB.segment, band),
    duration: round(duration, 6),
    gains: match,
    match,
    bytes: budget.bytes,
    peaks: { a: gainedA.peak, b: gainedB.peak },
    clipped: { a: gainedA.clipped, b: gainedB.clipped },
  };
}

/** The largest magnitude per bucket over all channels (8–1024 buckets, default 160). */
export function computeWaveform(segment, buckets = 160) {
  const source = readSource(segment);
  if (!source.ok) return source;
  const { shape } = source;
  if (!shape.channel) return fail('unsupported-audio', '无法识别的音频数据格式。');
  const count = Math.round(clampNumber(buckets, 8, 1024, 160));
  const peaks = new Array(count).fill(0);
  const data = [];
  for (let c = 0; c < shape.channelCount; c += 1) data.push(shape.channel(c));
  for (let bucket = 0; bucket < count; bucket += 1) {
    const from = Math.floor((bucket / count) * shape.frames);
    const to = Math.max(from + 1, Math.floor(((bucket + 1) / count) * shape.frames));
    let peak = 0;
    for (const channel of data) {
      for (let i = from; i < to; i += 1) {
        const magnitude = Math.abs(channel[i]);
        // NaN fails the comparison by itself; infinity must be kept out by name.
        if (magnitude > peak && magnitude !== Infinity) peak = magnitude;
      }
    }
    peaks[bucket] = Math.min(1, peak);
  }
  return { ok: true, peaks, buckets: count, frames: shape.frames, sampleRate: shape.sampleRate };
}

/** The position modulo the duration, in 0..duration; 0 for invalid input. */
export function wrapPosition(position, duration) {
  const p = toNumber(position);
  const d = toNumber(duration);
  if (p === null || d === null || d <= 0) return 0;
  let wrapped = p % d;
  if (wrapped < 0) wrapped += d;
  // A tiny negative remainder plus the duration can round up to the duration itself.
  return wrapped >= d ? 0 : wrapped;
}

/** The position limited to 0..duration; 0 for invalid input. */
export function clampPosition(position, duration) {
  const p = toNumber(position);
  const d = toNumber(duration);
  if (p === null || d === null || d <= 0) return 0;
  return Math.min(d, Math.max(0, p));
}

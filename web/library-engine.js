// The sound collection's audio arithmetic: limits, the trim normaliser, audio checks, the decoder
// with its memory preflight, waveform peaks, the WAV encoder and Base64. Everything except the
// decoder is a plain function of its arguments.

/** The largest audio file accepted and the largest decoded size (frames × channels × 4 bytes). */
export const LIBRARY_LIMITS = Object.freeze({
  fileBytes: 52 * 1024 * 1024,
  decodedBytes: 96 * 1024 * 1024,
});

const MIN_RATE = 8000;
const MAX_RATE = 192000;
const FALLBACK_RATE = 48000;
const DEFAULT_FADE = 0.003;
const MP3_SCAN_BYTES = 65536;
const PREFLIGHT_TIMEOUT_MS = 10000;
const BASE64_CHUNK = 16384;

const MESSAGES = Object.freeze({
  channels: '请选择单声道或立体声音频。',
  decodedTooLarge: '素材解码后超出 96 MB 内存预算，请使用较低采样率或较短的素材。',
  format: '这个音频的格式暂不支持。',
  fileTooLarge: '请选择小于 52 MB 的音频。',
  preflightTooLarge: '素材解码后超出内存预算，请使用较低采样率或较短素材。',
  unreadable: '无法读取音频，请使用 WAV 或 MP3。',
  timeout: '音频读取超时，请重新导入。',
  invalid: '音频数据无效。',
});

const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

/** A finite number from a number or numeric text; anything else, or nothing, is the fallback. */
function numberOr(value, fallback) {
  let number = NaN;
  if (typeof value === 'number') number = value;
  else if (typeof value === 'string' && value.trim() !== '') number = Number(value);
  return Number.isFinite(number) ? number : fallback;
}

/**
 * A trim on sample boundaries: at least one sample long, inside the sound, each fade at most 1 s
 * and at most half the selection (0.003 s each when not given).
 */
export function normalizeEdit(edit = {}, duration = 1, rate = 44100) {
  const source = edit !== null && typeof edit === 'object' ? edit : {};
  const seconds = numberOr(duration, 1) > 0 ? numberOr(duration, 1) : 1;
  const sampleRate = numberOr(rate, 44100) > 0 ? numberOr(rate, 44100) : 44100;
  const frames = Math.max(1, Math.round(seconds * sampleRate));
  const startFrame = clamp(Math.round(numberOr(source.start, 0) * sampleRate), 0, frames - 1);
  const endFrame = clamp(Math.round(numberOr(source.end, seconds) * sampleRate), startFrame + 1, frames);
  const longestFade = Math.min(1, (endFrame - startFrame) / sampleRate / 2);
  return {
    start: startFrame / sampleRate,
    end: endFrame / sampleRate,
    fadeIn: clamp(numberOr(source.fadeIn, DEFAULT_FADE), 0, longestFade),
    fadeOut: clamp(numberOr(source.fadeOut, DEFAULT_FADE), 0, longestFade),
  };
}

/** Throws the user's message unless the decoded audio is mono or stereo, within memory and rate. */
export function validateAudio(buffer) {
  const channels = buffer.numberOfChannels;
  const frames = buffer.length;
  if (channels !== 1 && channels !== 2) throw new Error(MESSAGES.channels);
  if (frames * channels * 4 > LIBRARY_LIMITS.decodedBytes) throw new Error(MESSAGES.decodedTooLarge);
  if (!(buffer.sampleRate >= MIN_RATE && buffer.sampleRate <= MAX_RATE) || !(frames >= 1)) throw new Error(MESSAGES.format);
  return buffer;
}

const ascii = (bytes, offset, text) => [...text].every((ch, i) => bytes[offset + i] === ch.charCodeAt(0));
const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

function isRiffWave(bytes) {
  return bytes.length >= 12 && ascii(bytes, 0, 'RIFF') && ascii(bytes, 8, 'WAVE');
}

/** The first "fmt " chunk's channel count and rate, or null when the walk finds none. */
function riffFormat(bytes) {
  let at = 12;
  while (at + 8 <= bytes.length) {
    const size = u32(bytes, at + 4);
    if (ascii(bytes, at, 'fmt ')) {
      if (size < 16 || at + 8 + 16 > bytes.length) return null;
      return { channels: u16(bytes, at + 10), rate: u32(bytes, at + 12) };
    }
    at += 8 + size + (size % 2);
  }
  return null;
}

function mp3Rate(bytes) {
  let offset = 0;
  if (bytes.length >= 10 && ascii(bytes, 0, 'ID3')) {
    offset = 10 + (((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f));
  }
  const stop = Math.min(bytes.length - 2, offset + MP3_SCAN_BYTES);
  for (let i = offset; i < stop; i += 1) {
    if (bytes[i] !== 0xff || (bytes[i + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[i + 1] >> 3) & 3;
    const layer = (bytes[i + 1] >> 1) & 3;
    const bitrate = bytes[i + 2] >> 4;
    const rateIndex = (bytes[i + 2] >> 2) & 3;
    if (version === 1 || layer === 0 || rateIndex === 3 || bitrate < 1 || bitrate > 14) continue;
    const divisor = version === 3 ? 1 : version === 2 ? 2 : 4;
    return [44100, 48000, 32000][rateIndex] / divisor;
  }
  return null;
}

/**
 * The rate to decode at, so that decoding does not resample: a WAV's own rate, an MP3's first
 * frame's rate, else 48000. A RIFF file never goes to the MP3 scan: its PCM bytes could pass for
 * a frame sync.
 */
export function sourceSampleRate(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (isRiffWave(data)) {
    const format = data.length >= 44 ? riffFormat(data) : null;
    return format && format.rate >= MIN_RATE && format.rate <= MAX_RATE ? format.rate : FALLBACK_RATE;
  }
  return mp3Rate(data) ?? FALLBACK_RATE;
}

/** The channel count the preflight assumes: a RIFF file's own, else two. */
function preflightChannels(bytes) {
  if (!ascii(bytes, 0, 'RIFF')) return 2;
  const format = isRiffWave(bytes) ? riffFormat(bytes) : null;
  return format && format.channels > 0 ? format.channels : 2;
}

/** Resolves with the media duration from the metadata alone; no sample is decoded here. */
function readDuration(blob) {
  return new Promise((resolve, reject) => {
    const media = document.createElement('audio');
    const url = URL.createObjectURL(blob);
    let timer = null;
    const finish = (action) => {
      clearTimeout(timer);
      media.onloadedmetadata = null;
      media.onerror = null;
      media.removeAttribute('src');
      media.load();
      URL.revokeObjectURL(url);
      action();
    };
    media.preload = 'metadata';
    media.onloadedmetadata = () => {
      const { duration } = media;
      finish(() => resolve(duration));
    };
    media.onerror = () => finish(() => reject(new Error(MESSAGES.unreadable)));
    timer = setTimeout(() => finish(() => reject(new Error(MESSAGES.timeout))), PREFLIGHT_TIMEOUT_MS);
    media.src = url;
  });
}

/**
 * The collection's decoder: `decode(blob)` resolves with an AudioBuffer at the file's own rate,
 * after a metadata preflight that refuses what would not fit in memory before any sample exists.
 */
export function createLibraryDecoder() {
  return async function decode(blob) {
    if (blob.size > LIBRARY_LIMITS.fileBytes) throw new Error(MESSAGES.fileTooLarge);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const rate = sourceSampleRate(bytes);
    const channels = preflightChannels(bytes);
    const duration = await readDuration(blob);
    if (!Number.isFinite(duration) || duration * rate * channels * 4 > LIBRARY_LIMITS.decodedBytes) {
      throw new Error(MESSAGES.preflightTooLarge);
    }
    const context = new OfflineAudioContext(2, 1, rate);
    let buffer;
    try {
      buffer = await context.decodeAudioData(bytes.buffer);
    } catch {
      throw new Error(MESSAGES.unreadable);
    }
    return validateAudio(buffer);
  };
}

/**
 * Waveform outline: `buckets` (at most one per frame) pairs [min, max] over all channels, both
 * starting at 0, non-finite samples skipped.
 */
export function waveformPeaks(channels, buckets = 700) {
  const frames = channels.length ? channels[0].length : 0;
  if (frames === 0) return [];
  const count = Math.min(Math.max(1, Math.floor(buckets) || 1), frames);
  const peaks = new Array(count);
  for (let b = 0; b < count; b += 1) {
    const from = Math.floor((b * frames) / count);
    const to = Math.floor(((b + 1) * frames) / count);
    let min = 0;
    let max = 0;
    for (const data of channels) {
      for (let i = from; i < to; i += 1) {
        const value = data[i];
        if (value < min) {
          if (value > -Infinity) min = value;
        } else if (value > max && value < Infinity) {
          max = value;
        }
      }
    }
    peaks[b] = [min, max];
  }
  return peaks;
}

/**
 * Writes the 44-byte header of a 16-bit PCM WAV into `bytes`, whose length is the whole file, and
 * returns a little-endian view on it for the samples that follow from byte 44.
 */
export function pcm16WavHeader(bytes, channelCount, rate) {
  const dataBytes = bytes.length - 44;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (offset, value) => {
    for (let i = 0; i < value.length; i += 1) bytes[offset + i] = value.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channelCount, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channelCount * 2, true);
  view.setUint16(32, channelCount * 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  return view;
}

/** A canonical 16-bit PCM WAV of one or two equally long channels. */
export function encodeWav(channels, rate) {
  const count = Array.isArray(channels) ? channels.length : 0;
  const frames = count ? channels[0].length : 0;
  if (count < 1 || count > 2 || !(frames > 0) || channels.some((c) => c.length !== frames)
    || !(rate >= 1 && rate <= 0xffffffff)) {
    throw new Error(MESSAGES.invalid);
  }
  const dataBytes = frames * count * 2;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = pcm16WavHeader(bytes, count, rate);
  let offset = 44;
  for (let i = 0; i < frames; i += 1) {
    for (let c = 0; c < count; c += 1) {
      let value = channels[c][i];
      if (Number.isNaN(value)) value = 0;
      value = clamp(value, -1, 1);
      view.setInt16(offset, Math.floor(value * (value < 0 ? 32768 : 32767) + 0.5), true);
      offset += 2;
    }
  }
  return bytes;
}

/** The channel arrays of an AudioBuffer. */
export function audioChannels(buffer) {
  return Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
}

/** Standard padded Base64 of bytes (an ArrayBuffer or any typed array). */
export function base64(bytes) {
  const view = bytes instanceof Uint8Array
    ? bytes
    : ArrayBuffer.isView(bytes)
      ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
      : new Uint8Array(bytes);
  // The engine's own encoder is an order of magnitude faster on large clips and gives the same
  // text; engines without it take the chunked path.
  if (typeof view.toBase64 === 'function') return view.toBase64();
  const pieces = [];
  // fromCharCode takes its bytes as arguments, so big buffers go through in slices.
  for (let i = 0; i < view.length; i += BASE64_CHUNK) {
    pieces.push(String.fromCharCode.apply(null, view.subarray(i, i + BASE64_CHUNK)));
  }
  return btoa(pieces.join(''));
}

/** The bytes of standard Base64 text; throws on text that is not Base64. */
export function unbase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(String(text));
  const binary = atob(String(text));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

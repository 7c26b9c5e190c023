// Limits, the small readers every part uses (outside values are read without letting a hostile
// getter escape), number and text cleaning, and the display formats.

export const MIB = 1024 * 1024;

export const LIMITS = Object.freeze({
  maxFileBytes: 40 * MIB,
  maxSourceSeconds: 300,
  minSegmentSeconds: 0.25,
  maxSegmentSeconds: 30,
  maxCachedBytes: 64 * MIB,
  minSampleRate: 8000,
  maxSampleRate: 192000,
  maxChannels: 2,
  maxDecisions: 50,
  maxStateCharacters: 48000,
  maxNoteChars: 400,
  maxNameChars: 200,
  maxAssociationChars: 120,
  maxLabelChars: 120,
});

export const MATCH_OPTIONS = Object.freeze({
  peakCeiling: 0.8913,
  maxBoostDb: 24,
  quietRms: 0.001,
  silentPeak: 0.0001,
});

export function read(value, key) {
  try {
    return value[key];
  } catch {
    return undefined;
  }
}

export function isArray(value) {
  try {
    return Array.isArray(value);
  } catch {
    return false;
  }
}

export function isObject(value) {
  return value !== null && typeof value === 'object';
}

export function isPlainObject(value) {
  return isObject(value) && !isArray(value);
}

/** A finite number, or a non-blank text that converts to one; anything else is null. */
export function toNumber(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }
  return null;
}

export function round(value, decimals) {
  const scale = 10 ** decimals;
  return Math.round(value * scale) / scale;
}

/** The value limited to min..max, or `fallback` when it is not a number. */
export function clampNumber(value, min, max, fallback) {
  const number = toNumber(value);
  if (number === null) return fallback;
  return Math.min(max, Math.max(min, number));
}

/** Line breaks as "\n", trimmed unless told otherwise, cut to `max` characters. */
export function cleanText(value, max, trim = true) {
  if (typeof value !== 'string') return '';
  let text = value.replace(/\r\n?/g, '\n');
  if (trim) text = text.trim();
  if (text.length <= max) return text;
  text = text.slice(0, max);
  // Never leave half of a surrogate pair at the cut.
  const last = text.charCodeAt(text.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? text.slice(0, -1) : text;
}

/** The part of a path after its last "/" or "\". */
export function baseName(name) {
  const text = typeof name === 'string' ? name : '';
  return text.slice(Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1);
}

export function fail(code, message, extras) {
  return { ...extras, ok: false, code, message };
}

export function prefixed(result, slot) {
  return fail(result.code, `${slot === 'a' ? 'A' : 'B'} 文件：${result.message}`, { ...result, slot });
}

// ---------------------------------------------------------------------------------------------
// Formats

/** "m:ss.cc"; a missing, negative or non-finite value gives "0:00.00". */
export function formatSeconds(seconds) {
  const value = toNumber(seconds);
  if (value === null || value < 0) return '0:00.00';
  // Rounded to hundredths first, so 59.999 s carries into the minutes instead of reading "0:60.00".
  const hundredths = Math.round(value * 100);
  const minutes = Math.floor(hundredths / 6000);
  const rest = hundredths - minutes * 6000;
  const whole = Math.floor(rest / 100);
  return `${minutes}:${String(whole).padStart(2, '0')}.${String(rest % 100).padStart(2, '0')}`;
}

/** One decimal and " dB", "+" in front above 0.05; a missing value gives "0.0 dB". */
export function formatDb(db) {
  const value = toNumber(db);
  if (value === null) return '0.0 dB';
  const text = value.toFixed(1);
  if (Number(text) === 0) return '0.0 dB';
  return `${value > 0.05 ? '+' : ''}${text} dB`;
}

/** Bytes as MB (MiB): no decimal from 10 MB up, one below; zero or invalid gives "0 MB". */
export function formatBytes(bytes) {
  const value = toNumber(bytes);
  if (value === null || value <= 0) return '0 MB';
  const mib = value / MIB;
  return `${mib >= 10 ? mib.toFixed(0) : mib.toFixed(1)} MB`;
}

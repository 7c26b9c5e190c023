// Tempo, time, pitch and sample conversions. Pure; every refusal is a RangeError whose message is
// shown to the user as it stands. Tempo is always counted in quarter notes.
import { validBpm as engineValidBpm, beatTimes } from '../../engine.js';

export const BPM_MIN = 20;
export const BPM_MAX = 400;
export const MIN_A4 = 380;
export const MAX_A4 = 480;
export const VALID_DENOMINATORS = Object.freeze([2, 4, 8, 16, 32]);
export const COMMON_SAMPLE_RATES = Object.freeze([44100, 48000, 88200, 96000, 176400, 192000]);
export const COMMON_A4_TUNINGS = Object.freeze([415, 432, 440, 442, 444]);
export const COMMON_TIME_SIGNATURES = Object.freeze([[4, 4], [3, 4], [6, 8], [2, 4], [5, 4], [7, 8], [12, 8]]
  .map(([numerator, denominator]) => Object.freeze({ numerator, denominator })));
export const NOTE_NAMES = Object.freeze(['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);
export const PITCH_CONVENTION = '八度编号采用科学音高记法：C4 = MIDI 60，A4 = MIDI 69（A4 可调），MIDI 0 = C-1。';

const MIN_SAMPLE_RATE = 1000;
const MAX_SAMPLE_RATE = 768000;
const MAX_HZ = 1000000;
const MAX_PERIOD_MS = 1000000000;
const LETTER_OFFSETS = Object.freeze({ C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 });
const NOTE_PATTERN = /^([A-Ga-g])([#♯b♭]?)(-?\d+)$/;

const MESSAGES = Object.freeze({
  bpm: `BPM 必须在 ${BPM_MIN}–${BPM_MAX} 之间（按四分音符计）`,
  numerator: '拍号分子必须是 1–32 的整数',
  denominator: '拍号分母必须是 2 / 4 / 8 / 16 / 32',
  bars: '小节数必须是非负数',
  ms: '毫秒数必须是非负数',
  beats: '拍数必须是非负数',
  hz: '频率必须大于 0 且不超过 1,000,000 Hz',
  period: '周期毫秒必须大于 0 且不超过 1,000,000,000 ms',
  midiRange: 'MIDI 音高必须在 0–127 之间',
  a4: `A4 校音必须在 ${MIN_A4}–${MAX_A4} Hz 之间`,
  pitchHz: '频率必须是大于 0 的有限数值',
  midiInteger: 'MIDI 音高必须是 0–127 的整数',
  noteType: '音名必须是字符串，例如 C4 / F#3',
  noteFormat: '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法',
  noteRange: '音名超出 MIDI 0–127 范围',
  nearestRange: '频率超出音名范围：最近的音高必须在 MIDI 0–127（C-1 到 G9）之间',
  samples: '采样数必须是非负数',
  sampleRate: '需要明确的手动采样率（1000–768000 的整数 Hz）',
});

/** A number from a number or a numeric text; NaN for anything else. */
export function toNumber(value) {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

function fail(key) {
  throw new RangeError(MESSAGES[key]);
}

function nonNegative(value, key) {
  const number = toNumber(value);
  if (!Number.isFinite(number) || number < 0) fail(key);
  return number;
}

/** The tempo as a number when it is 20–400 BPM, else null. */
export const validBpm = engineValidBpm;

function tempo(bpm) {
  const value = validBpm(bpm);
  if (value === null) fail('bpm');
  return value;
}

/** Milliseconds of one quarter note. */
export function quarterNoteMs(bpm) {
  return 60000 / tempo(bpm);
}

function validDenominator(value) {
  const number = toNumber(value);
  if (!VALID_DENOMINATORS.includes(number)) fail('denominator');
  return number;
}

/** `{ numerator, denominator }` from either those keys or `beatsPerBar` and `beatUnit`. */
export function normalizeTimeSignature(ts) {
  const source = ts !== null && typeof ts === 'object' ? ts : {};
  const numerator = toNumber(source.numerator !== undefined ? source.numerator : source.beatsPerBar);
  if (!Number.isInteger(numerator) || numerator < 1 || numerator > 32) fail('numerator');
  const denominator = validDenominator(source.denominator !== undefined ? source.denominator : source.beatUnit);
  return { numerator, denominator };
}

/** Quarter notes in one bar: 4/4 → 4, 3/4 → 3, 6/8 → 3. */
export function quarterBeatsPerBar(ts) {
  const { numerator, denominator } = normalizeTimeSignature(ts);
  return (numerator * 4) / denominator;
}

/** Milliseconds of the note value the time signature counts in. */
export function beatUnitMs(bpm, denominator) {
  return (quarterNoteMs(bpm) * 4) / validDenominator(denominator);
}

/** Milliseconds of one bar. */
export function barMs(bpm, ts) {
  return quarterNoteMs(bpm) * quarterBeatsPerBar(ts);
}

export function barsToMs(bars, bpm, ts) {
  return nonNegative(bars, 'bars') * barMs(bpm, ts);
}

export function msToBars(ms, bpm, ts) {
  return nonNegative(ms, 'ms') / barMs(bpm, ts);
}

export function beatsToMs(beats, bpm) {
  return nonNegative(beats, 'beats') * quarterNoteMs(bpm);
}

export function msToBeats(ms, bpm) {
  return nonNegative(ms, 'ms') / quarterNoteMs(bpm);
}

/** The period in ms of a frequency. */
export function hzToMs(hz) {
  const value = toNumber(hz);
  if (!(value > 0 && value <= MAX_HZ)) fail('hz');
  return 1000 / value;
}

/** The frequency of a period in ms. */
export function msToHz(ms) {
  const value = toNumber(ms);
  if (!(value > 0 && value <= MAX_PERIOD_MS)) fail('period');
  return 1000 / value;
}

/** The tuning when it is 380–480 Hz, else null. */
export function validA4(value) {
  const number = toNumber(value);
  return number >= MIN_A4 && number <= MAX_A4 ? number : null;
}

function tuning(a4) {
  const value = validA4(a4);
  if (value === null) fail('a4');
  return value;
}

/** The frequency of a (possibly fractional) MIDI pitch. */
export function midiToHz(midi, a4 = 440) {
  const value = toNumber(midi);
  if (!(value >= 0 && value <= 127)) fail('midiRange');
  return tuning(a4) * 2 ** ((value - 69) / 12);
}

/** The exact (fractional) MIDI pitch of a frequency. */
export function hzToMidi(hz, a4 = 440) {
  const value = toNumber(hz);
  if (!(Number.isFinite(value) && value > 0)) fail('pitchHz');
  return 69 + 12 * Math.log2(value / tuning(a4));
}

/** "C4" for 60, "C-1" for 0. */
export function midiToNoteName(midi) {
  const value = toNumber(midi);
  if (!Number.isInteger(value) || value < 0 || value > 127) fail('midiInteger');
  return `${NOTE_NAMES[value % 12]}${Math.floor(value / 12) - 1}`;
}

/** The MIDI pitch of a note name such as "C4", "F#3", "Bb5" or "c♯-1". */
export function noteNameToMidi(name) {
  if (typeof name !== 'string') fail('noteType');
  const match = NOTE_PATTERN.exec(name.trim());
  if (!match) fail('noteFormat');
  const [, letter, accidental, octave] = match;
  let shift = 0;
  if (accidental === '#' || accidental === '♯') shift = 1;
  else if (accidental === 'b' || accidental === '♭') shift = -1;
  const midi = 12 * (Number(octave) + 1) + LETTER_OFFSETS[letter.toUpperCase()] + shift;
  if (!(midi >= 0 && midi <= 127)) fail('noteRange');
  return midi;
}

export function noteNameToHz(name, a4 = 440) {
  return midiToHz(noteNameToMidi(name), a4);
}

/**
 * The nearest note to a frequency with its deviation in cents. A frequency whose nearest note
 * lies outside MIDI 0–127 is refused: a clamped note would report a deviation of hundreds of cents.
 */
export function hzToNote(hz, a4 = 440) {
  const exactMidi = hzToMidi(hz, a4);
  const midi = Math.round(exactMidi) || 0;
  if (midi < 0 || midi > 127) fail('nearestRange');
  return {
    midi,
    name: midiToNoteName(midi),
    hz: midiToHz(midi, a4),
    cents: (exactMidi - midi) * 100,
    exactMidi,
  };
}

/** The rate when it is an integer 1000–768000 Hz, else null. */
export function validSampleRate(value) {
  const number = toNumber(value);
  return Number.isInteger(number) && number >= MIN_SAMPLE_RATE && number <= MAX_SAMPLE_RATE ? number : null;
}

function sampleRate(rate) {
  const value = validSampleRate(rate);
  if (value === null) fail('sampleRate');
  return value;
}

export function samplesToMs(samples, rate) {
  const count = nonNegative(samples, 'samples');
  return (count * 1000) / sampleRate(rate);
}

/** Whole samples, rounded to the nearest. */
export function msToSamples(ms, rate) {
  const time = nonNegative(ms, 'ms');
  return Math.round((time * sampleRate(rate)) / 1000);
}

/** Straight, dotted and triplet lengths of the 1/4 to 1/32 notes. */
export function compareNoteValues(bpm) {
  return beatTimes(tempo(bpm))
    .filter((row) => Number(row.label.slice(2)) >= 4)
    .map((row) => ({
      label: row.label, denominator: Number(row.label.slice(2)), straight: row.straight, dotted: row.dotted, triplet: row.triplet,
    }));
}

/** The host tempo when it is valid, else the manual tempo when valid, else 120. */
export function effectiveBpm(manual, host) {
  return validBpm(host) ?? validBpm(manual) ?? 120;
}

/**
 * The value rounded to `decimals` (0–9) as the shortest decimal text: trailing zeros dropped,
 * −0 shown as 0, "—" for anything that is not a finite number.
 */
export function formatNumber(value, decimals = 3) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const places = Number.isFinite(decimals) ? Math.min(9, Math.max(0, Math.round(decimals))) : 3;
  let text = value.toFixed(places);
  if (text.includes('.') && !text.includes('e')) text = text.replace(/\.?0+$/, '');
  return text === '-0' ? '0' : text;
}

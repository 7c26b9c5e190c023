// The workbench's saved settings (the profile's tempoTool slice) and its pinned values. Pure.
import { validBpm, validA4, validSampleRate, normalizeTimeSignature } from './convert.js';

export const TEMPO_PIN_LIMIT = 12;
const PIN_LABEL_CHARACTERS = 60;
const PIN_TEXT_CHARACTERS = 40;
const ID_CHARACTERS = 120;

function read(value, key) {
  try {
    return value !== null && typeof value === 'object' ? value[key] : undefined;
  } catch {
    return undefined;
  }
}

let pinCounter = 0;

function newPinId() {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.randomUUID === 'function') return `pin-${crypto.randomUUID()}`;
  pinCounter += 1;
  return `pin-${Date.now().toString(36)}-${pinCounter.toString(36)}`;
}

function pinText(value, limit) {
  return typeof value === 'string' ? value.trim().slice(0, limit) : '';
}

const samePin = (a, b) => a.label === b.label && a.text === b.text;

function timeSignatureOf(raw) {
  const stored = read(raw, 'timeSignature');
  const source = stored !== null && typeof stored === 'object'
    ? stored
    : { numerator: read(raw, 'beatsPerBar'), denominator: read(raw, 'beatUnit') };
  try {
    return normalizeTimeSignature({ numerator: read(source, 'numerator'), denominator: read(source, 'denominator') });
  } catch {
    return { numerator: 4, denominator: 4 };
  }
}

function finiteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function repairPins(value) {
  let list = [];
  try {
    list = Array.isArray(value) ? value : [];
  } catch {
    list = [];
  }
  const pins = [];
  const ids = new Set();
  for (let i = 0; i < list.length && pins.length < TEMPO_PIN_LIMIT; i += 1) {
    const item = read(list, i);
    const label = pinText(read(item, 'label'), PIN_LABEL_CHARACTERS);
    const text = pinText(read(item, 'text'), PIN_TEXT_CHARACTERS);
    if (!label || !text || pins.some((pin) => samePin(pin, { label, text }))) continue;
    const stored = read(item, 'id');
    let id = typeof stored === 'string' ? stored.trim().slice(0, ID_CHARACTERS) : '';
    // Pins are removed by id, so two pins must never share one.
    if (!id || ids.has(id)) id = newPinId();
    ids.add(id);
    pins.push({ id, label, text });
  }
  return pins;
}

/**
 * The saved settings, repaired: version, manualBpm (else the fallback tempo, else 120),
 * timeSignature with its copies beatsPerBar and beatUnit, sampleRate, a4 and up to 12 pins.
 * Never throws.
 */
export function normalizeTempoState(raw, fallbackBpm) {
  const manual = validBpm(finiteNumber(read(raw, 'manualBpm'))) ?? validBpm(finiteNumber(read(raw, 'bpm')));
  const timeSignature = timeSignatureOf(raw);
  const rate = finiteNumber(read(raw, 'sampleRate'));
  const a4 = finiteNumber(read(raw, 'a4'));
  return {
    version: 1,
    manualBpm: manual ?? validBpm(finiteNumber(fallbackBpm)) ?? 120,
    timeSignature,
    beatsPerBar: timeSignature.numerator,
    beatUnit: timeSignature.denominator,
    sampleRate: validSampleRate(rate) ?? 48000,
    a4: validA4(a4) ?? 440,
    pinned: repairPins(read(raw, 'pinned')),
  };
}

/** Whether a pin with this label and text (as they would be stored) exists. */
export function isPinned(state, { label, text } = {}) {
  const pin = { label: pinText(label, PIN_LABEL_CHARACTERS), text: pinText(text, PIN_TEXT_CHARACTERS) };
  return normalizeTempoState(state).pinned.some((item) => samePin(item, pin));
}

/**
 * Pins a value in front, keeping the twelve newest. The same label and text pinned again leave
 * the state as it is. Throws when either is empty.
 */
export function addPinnedValue(state, pin) {
  const current = normalizeTempoState(state);
  const label = pinText(read(pin, 'label'), PIN_LABEL_CHARACTERS);
  const text = pinText(read(pin, 'text'), PIN_TEXT_CHARACTERS);
  if (!label || !text) throw new RangeError('收藏值需要标签和内容');
  if (current.pinned.some((item) => samePin(item, { label, text }))) return current;
  return { ...current, pinned: [{ id: newPinId(), label, text }, ...current.pinned].slice(0, TEMPO_PIN_LIMIT) };
}

export function removePinnedValue(state, id) {
  const current = normalizeTempoState(state);
  return { ...current, pinned: current.pinned.filter((pin) => pin.id !== id) };
}

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  quarterNoteMs, normalizeTimeSignature, quarterBeatsPerBar, beatUnitMs, barMs, barsToMs, msToBars,
  beatsToMs, msToBeats, hzToMs, msToHz, validA4, midiToHz, hzToMidi, midiToNoteName, noteNameToMidi,
  noteNameToHz, hzToNote, validSampleRate, samplesToMs, msToSamples, compareNoteValues, effectiveBpm,
  formatNumber, normalizeTempoState, addPinnedValue, removePinnedValue, validBpm, TEMPO_PIN_LIMIT,
} from './tempo-workbench.js';

const close = (actual, expected, label) => assert.ok(Math.abs(actual - expected) < 1e-9, `${label}: ${actual} ≠ ${expected}`);

test('every converter of the table', () => {
  const sixEight = { numerator: 6, denominator: 8 };
  const cases = [
    ['quarter at 120', quarterNoteMs(120), 500],
    ['quarter at 90', quarterNoteMs(90), 60000 / 90],
    ['4/4 quarters', quarterBeatsPerBar({ numerator: 4, denominator: 4 }), 4],
    ['3/4 quarters', quarterBeatsPerBar({ beatsPerBar: 3, beatUnit: 4 }), 3],
    ['6/8 quarters', quarterBeatsPerBar(sixEight), 3],
    ['6/8 beat unit', beatUnitMs(120, 8), 250],
    ['4/4 bar', barMs(120, { numerator: 4, denominator: 4 }), 2000],
    ['3/4 bar', barMs(120, { numerator: 3, denominator: 4 }), 1500],
    ['6/8 bar', barMs(120, sixEight), 1500],
    ['bars to ms', barsToMs(2.5, 120, sixEight), 3750],
    ['ms to bars', msToBars(3000, 120, sixEight), 2],
    ['beats to ms', beatsToMs('3', 120), 1500],
    ['ms to beats', msToBeats(250, 120), 0.5],
    ['hz to ms', hzToMs(2), 500],
    ['ms to hz', msToHz(0.5), 2000],
    ['midi to hz', midiToHz(69, 432), 432],
    ['fractional midi', midiToHz(69.5), 440 * 2 ** (0.5 / 12)],
    ['hz to midi', hzToMidi(880), 81],
    ['note to hz', noteNameToHz('A3'), 220],
    ['samples to ms', samplesToMs(480, 48000), 10],
    ['ms to samples', msToSamples(1, 44100), 44],
    ['ms to samples rounds to nearest', msToSamples(1.5, 44100), 66],
  ];
  for (const [label, actual, expected] of cases) close(actual, expected, label);
  assert.deepEqual(normalizeTimeSignature({ beatsPerBar: '7', beatUnit: 8 }), { numerator: 7, denominator: 8 });
  assert.equal(midiToNoteName(60), 'C4');
  assert.equal(midiToNoteName(0), 'C-1');
  assert.equal(midiToNoteName(127), 'G9');
  assert.equal(midiToNoteName(70), 'A#4');
  assert.deepEqual([validA4(380), validA4(480.5), validA4('442'), validSampleRate(768000), validSampleRate(44100.5), validSampleRate(999)],
    [380, null, 442, 768000, null, null]);
  assert.deepEqual([effectiveBpm(90, 128), effectiveBpm(90, 401), effectiveBpm(10, null), effectiveBpm(87.5, 0)], [128, 90, 120, 87.5]);
  assert.equal(validBpm('120'), 120);
});

test('each refusal carries its message', () => {
  const refusals = [
    [() => quarterNoteMs(19.9), 'BPM 必须在 20–400 之间（按四分音符计）'],
    [() => barMs(401, { numerator: 4, denominator: 4 }), 'BPM 必须在 20–400 之间（按四分音符计）'],
    [() => compareNoteValues(0), 'BPM 必须在 20–400 之间（按四分音符计）'],
    [() => normalizeTimeSignature({ numerator: 0, denominator: 4 }), '拍号分子必须是 1–32 的整数'],
    [() => normalizeTimeSignature({ numerator: 3.5, denominator: 4 }), '拍号分子必须是 1–32 的整数'],
    [() => normalizeTimeSignature(null), '拍号分子必须是 1–32 的整数'],
    [() => normalizeTimeSignature({ numerator: 4, denominator: 3 }), '拍号分母必须是 2 / 4 / 8 / 16 / 32'],
    [() => beatUnitMs(120, 1), '拍号分母必须是 2 / 4 / 8 / 16 / 32'],
    [() => barsToMs(-1, 120, { numerator: 4, denominator: 4 }), '小节数必须是非负数'],
    [() => msToBars('x', 120, { numerator: 4, denominator: 4 }), '毫秒数必须是非负数'],
    [() => beatsToMs(Number.NaN, 120), '拍数必须是非负数'],
    [() => msToBeats(-0.1, 120), '毫秒数必须是非负数'],
    [() => hzToMs(0), '频率必须大于 0 且不超过 1,000,000 Hz'],
    [() => hzToMs(1000001), '频率必须大于 0 且不超过 1,000,000 Hz'],
    [() => msToHz(1e9 + 1), '周期毫秒必须大于 0 且不超过 1,000,000,000 ms'],
    [() => midiToHz(128), 'MIDI 音高必须在 0–127 之间'],
    [() => midiToHz(60, 379), 'A4 校音必须在 380–480 Hz 之间'],
    [() => hzToMidi(-5), '频率必须是大于 0 的有限数值'],
    [() => hzToMidi(Infinity), '频率必须是大于 0 的有限数值'],
    [() => midiToNoteName(60.5), 'MIDI 音高必须是 0–127 的整数'],
    [() => samplesToMs(-1, 48000), '采样数必须是非负数'],
    [() => samplesToMs(480), '需要明确的手动采样率（1000–768000 的整数 Hz）'],
    [() => msToSamples(10, 999), '需要明确的手动采样率（1000–768000 的整数 Hz）'],
    [() => msToSamples(-1, 48000), '毫秒数必须是非负数'],
  ];
  for (const [call, message] of refusals) assert.throws(call, { name: 'RangeError', message }, message);
});

test('note names: accidentals, either case, octaves, and what is refused', () => {
  const accepted = [['C4', 60], ['c4', 60], ['  A4 ', 69], ['F#3', 54], ['F♯3', 54], ['Bb5', 82], ['B♭5', 82],
    ['bb5', 82], ['Cb4', 59], ['B#3', 60], ['C-1', 0], ['G9', 127]];
  for (const [name, midi] of accepted) assert.equal(noteNameToMidi(name), midi, name);
  const refused = [
    [42, '音名必须是字符串，例如 C4 / F#3'],
    ['H4', '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法'],
    ['C', '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法'],
    ['C#b4', '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法'],
    ['C4.5', '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法'],
    ['C10', '音名超出 MIDI 0–127 范围'],
    ['Cb-1', '音名超出 MIDI 0–127 范围'],
    ['G#9', '音名超出 MIDI 0–127 范围'],
  ];
  for (const [name, message] of refused) assert.throws(() => noteNameToMidi(name), { message }, String(name));
});

test('the nearest note reports cents from that note, and refuses frequencies beyond MIDI 0–127', () => {
  const near = hzToNote(440, 442);
  assert.deepEqual([near.midi, near.name, near.hz], [69, 'A4', 442]);
  assert.equal(near.cents.toFixed(1), '-7.9');
  const low = hzToNote(8.2);
  assert.deepEqual([low.midi, low.name], [0, 'C-1']);
  assert.ok(Math.abs(low.cents) < 50);
  for (const hz of [5, 7.9, 13000, 1e6]) {
    assert.throws(() => hzToNote(hz), { message: '频率超出音名范围：最近的音高必须在 MIDI 0–127（C-1 到 G9）之间' }, String(hz));
  }
});

test('formatNumber: shortest text, −0 as 0, a dash for what is not a number', () => {
  const cases = [
    [666.6666666, undefined, '666.667'], [444.444444, 2, '444.44'], [62.5, 2, '62.5'], [2000, 3, '2000'],
    [-0, 3, '0'], [-0.0001, 3, '0'], [0.1 + 0.2, 3, '0.3'], [1.23456789, 12, '1.23456789'], [1.2345678949, 12, '1.234567895'], [1.5, -2, '2'],
    [1e-7, 9, '0.0000001'], [12.5, Number.NaN, '12.5'], [Number.NaN, 3, '—'], [Infinity, 3, '—'], ['12', 3, '—'],
  ];
  for (const [value, decimals, text] of cases) assert.equal(formatNumber(value, decimals), text, `${value} @ ${decimals}`);
});

test('the comparison rows run from 1/4 to 1/32', () => {
  const rows = compareNoteValues(90);
  assert.deepEqual(rows.map((row) => [row.label, row.denominator]), [['1/4', 4], ['1/8', 8], ['1/16', 16], ['1/32', 32]]);
  assert.equal(formatNumber(rows[0].triplet, 2), '444.44');
  assert.equal(formatNumber(rows[0].dotted, 2), '1000');
});

test('the saved settings repair field by field', () => {
  const defaults = {
    version: 1, manualBpm: 120, timeSignature: { numerator: 4, denominator: 4 }, beatsPerBar: 4, beatUnit: 4,
    sampleRate: 48000, a4: 440, pinned: [],
  };
  const hostile = new Proxy({}, { get() { throw new Error('trap'); } });
  for (const raw of [undefined, null, 'x', [], hostile, { a4: 440, sampleRate: 48000, beatsPerBar: 4, beatUnit: 4 }]) {
    assert.deepEqual(normalizeTempoState(raw), defaults);
  }
  const cases = [
    [{ manualBpm: 87.5 }, { manualBpm: 87.5 }],
    [{ manualBpm: 401, bpm: 96 }, { manualBpm: 96 }],
    [{ manualBpm: '100' }, { manualBpm: 120 }],
    [{ timeSignature: { numerator: 6, denominator: 8 } }, { timeSignature: { numerator: 6, denominator: 8 }, beatsPerBar: 6, beatUnit: 8 }],
    [{ beatsPerBar: 7, beatUnit: 8 }, { timeSignature: { numerator: 7, denominator: 8 }, beatsPerBar: 7, beatUnit: 8 }],
    [{ timeSignature: { numerator: 33, denominator: 8 } }, {}],
    [{ beatsPerBar: 3, beatUnit: 5 }, {}],
    [{ sampleRate: 44100 }, { sampleRate: 44100 }],
    [{ sampleRate: 44100.5 }, {}],
    [{ sampleRate: 999 }, {}],
    [{ a4: 432 }, { a4: 432 }],
    [{ a4: 481 }, {}],
    [{ version: 7 }, {}],
  ];
  for (const [raw, changes] of cases) assert.deepEqual(normalizeTempoState(raw), { ...defaults, ...changes }, JSON.stringify(raw));
  assert.equal(normalizeTempoState({}, 96).manualBpm, 96);
  assert.equal(normalizeTempoState({}, 500).manualBpm, 120);

  const pins = normalizeTempoState({
    pinned: [
      { id: ' a ', label: ' 1/4 直拍 ', text: ' 500 ' },
      { id: 'b', label: '1/4 直拍', text: '500' },
      { id: 'a', label: 'x'.repeat(70), text: 'y'.repeat(50) },
      { label: '', text: '1' },
      'pin',
      ...Array.from({ length: 20 }, (_, i) => ({ id: `p${i}`, label: `l${i}`, text: `${i}` })),
    ],
  }).pinned;
  assert.equal(pins.length, 12);
  assert.deepEqual(pins[0], { id: 'a', label: '1/4 直拍', text: '500' });
  assert.match(pins[1].id, /^pin-/, 'a repeated id gets a new one');
  assert.deepEqual([pins[1].label.length, pins[1].text.length], [60, 40]);
  assert.equal(pins[11].id, 'p9');
});

test('pins: newest first, twelve kept, the same value not twice', () => {
  let state = normalizeTempoState({});
  for (let i = 0; i < 14; i += 1) state = addPinnedValue(state, { label: `v${i}`, text: String(i) });
  assert.equal(state.pinned.length, TEMPO_PIN_LIMIT);
  assert.deepEqual([state.pinned[0].label, state.pinned[11].label], ['v13', 'v2']);
  assert.deepEqual(addPinnedValue(state, { label: ' v13 ', text: '13 ' }), state);
  assert.throws(() => addPinnedValue(state, { label: ' ', text: '1' }), { name: 'RangeError', message: '收藏值需要标签和内容' });
  assert.throws(() => addPinnedValue(state, null), { message: '收藏值需要标签和内容' });
  const removed = removePinnedValue(state, state.pinned[0].id);
  assert.equal(removed.pinned.length, 11);
  assert.equal(removed.pinned[0].label, 'v12');
  assert.equal(state.pinned.length, 12, 'the input state is not changed');
});

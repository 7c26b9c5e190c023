import { test } from 'node:test';
import assert from 'node:assert/strict';
import { COLOR_PRESETS, cleanColor, mountTrackColor } from './track-color.js';

const DEFAULTS = {
  colorEnabled: 0, colorDrive: 0, colorTone: 0, colorCutoff: 20000, colorMix: 1, colorOutput: 0,
  colorStyle: 0, colorQuality: 1, colorMatch: 0,
};

test('cleanColor keeps the defaults for anything that is not a value set', () => {
  const hostile = new Proxy({}, { get() { throw new Error('trap'); } });
  const throwingGetter = Object.defineProperty({}, 'colorDrive', {
    get() { throw new Error('getter'); }, enumerable: true,
  });
  for (const raw of [undefined, null, 0, 7, 'colorDrive', true, [], {}, () => {}, Symbol('x'),
    hostile, throwingGetter, Object.create(null)]) {
    assert.deepEqual(cleanColor(raw), DEFAULTS, String(typeof raw));
  }
});

test('cleanColor limits every key to its range', () => {
  const cases = [
    // key, raw value, clean value
    ['colorEnabled', -1, 0], ['colorEnabled', 5, 1], ['colorEnabled', 1, 1],
    ['colorDrive', -3, 0], ['colorDrive', 99, 18], ['colorDrive', 7.25, 7.25],
    ['colorTone', -7, -6], ['colorTone', 6.5, 6], ['colorTone', -1.5, -1.5],
    ['colorCutoff', 20, 1000], ['colorCutoff', 48000, 20000], ['colorCutoff', 14050, 14050],
    ['colorMix', -0.1, 0], ['colorMix', 1.2, 1], ['colorMix', 0.65, 0.65],
    ['colorOutput', -30, -18], ['colorOutput', 12, 6], ['colorOutput', -1.5, -1.5],
    ['colorStyle', -2, 0], ['colorStyle', 9, 3], ['colorStyle', 2, 2],
    ['colorQuality', -4, 0], ['colorQuality', 3, 1],
    ['colorMatch', 2, 1], ['colorMatch', -0.2, 0],
  ];
  for (const [key, raw, expected] of cases) {
    assert.deepEqual(cleanColor({ [key]: raw }), { ...DEFAULTS, [key]: expected }, `${key} ${raw}`);
  }
});

test('cleanColor rounds the switches and the style but keeps fractions elsewhere', () => {
  const cases = [
    ['colorStyle', 1.4, 1], ['colorStyle', 1.6, 2], ['colorStyle', 2.5, 3], ['colorStyle', 3.4, 3],
    ['colorEnabled', 0.4, 0], ['colorEnabled', 0.6, 1],
    ['colorQuality', 0.49, 0], ['colorQuality', 0.5, 1],
    ['colorMatch', 0.7, 1], ['colorMatch', 0.2, 0],
    ['colorDrive', 3.33, 3.33], ['colorMix', 0.123, 0.123], ['colorCutoff', 1234.5, 1234.5],
  ];
  for (const [key, raw, expected] of cases) {
    assert.equal(cleanColor({ [key]: raw })[key], expected, `${key} ${raw}`);
  }
});

test('cleanColor ignores non-finite and non-number values and drops unknown keys', () => {
  const raw = {
    colorEnabled: '1', colorDrive: NaN, colorTone: Infinity, colorCutoff: -Infinity,
    colorMix: null, colorOutput: [3], colorStyle: { valueOf: () => 2 }, colorQuality: true,
    colorMatch: 1n, inputPeak: 0.5, extra: 'x',
  };
  const clean = cleanColor(raw);
  assert.deepEqual(Object.keys(clean), Object.keys(DEFAULTS));
  assert.deepEqual(clean, DEFAULTS);
});

test('cleanColor returns a new object and leaves its input alone', () => {
  const raw = Object.freeze({ colorDrive: 40, colorStyle: 1.7 });
  const first = cleanColor(raw);
  assert.deepEqual(raw, { colorDrive: 40, colorStyle: 1.7 });
  first.colorDrive = 1;
  assert.equal(cleanColor(raw).colorDrive, 18);
  assert.equal(cleanColor({}).colorCutoff, 20000);
});

test('COLOR_PRESETS lists warm, tape, air and grit with their values', () => {
  const expected = [
    ['warm', '暖胶', '柔和的双曲线饱和，适合键盘与合成器。', 4, -1.5, 14000, 0.65, -1],
    ['tape', '磁带', '圆润的反正切压缩曲线，适合鼓组与总线。', 7, -1, 8000, 0.75, -1.5],
    ['air', '明亮', '在高频声部加入柔和泛音。', 2, 3, 20000, 0.55, -1],
    ['grit', '砂砾', '更陡峭的削波曲线，适合贝斯与特效。', 12, 1, 11000, 0.7, -2],
  ];
  assert.equal(COLOR_PRESETS.length, expected.length);
  expected.forEach(([key, label, title, drive, tone, cutoff, mix, output], index) => {
    assert.deepEqual({ ...COLOR_PRESETS[index] }, { key, label, title, drive, tone, cutoff, mix,
      output });
  });
  // Every preset value is something the plug-in accepts unchanged.
  COLOR_PRESETS.forEach((preset, index) => {
    const clean = cleanColor({ colorStyle: index, colorDrive: preset.drive, colorTone: preset.tone,
      colorCutoff: preset.cutoff, colorMix: preset.mix, colorOutput: preset.output });
    assert.deepEqual([clean.colorStyle, clean.colorDrive, clean.colorTone, clean.colorCutoff,
      clean.colorMix, clean.colorOutput],
    [index, preset.drive, preset.tone, preset.cutoff, preset.mix, preset.output]);
  });
});

test('mountTrackColor without a root builds nothing', () => {
  assert.equal(mountTrackColor(null, {}), undefined);
  assert.equal(mountTrackColor(undefined), undefined);
});

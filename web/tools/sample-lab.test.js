import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LAB_SLIDERS, sliderText, resultText } from './sample-lab.js';

const slider = (group, key) => LAB_SLIDERS.find((s) => s.group === group && s.key === key);

test('slider values: percent units as whole percent, the rest with their unit', () => {
  const cases = [
    [slider('processing', 'drive'), 0.125, '13 %'],
    [slider('processing', 'width'), 1.5, '150 %'],
    [slider('processing', 'gainDb'), -3.5, '-3.5 dB'],
    [slider('processing', 'pitch'), 12, '12 半音'],
    [slider('granular', 'density'), 20, '20 粒/秒'],
    [slider('granular', 'size'), 100, '100 ms'],
  ];
  for (const [s, value, shown] of cases) assert.equal(sliderText(s, value), shown);
  assert.equal(LAB_SLIDERS.length, 13);
});

test('the result line: length, peak in dBFS, and the clipping hint', () => {
  const cases = [
    [{ frames: 48000, rate: 48000, peak: 0.5, clipped: 0 }, '1.000 秒 · -6.0 dBFS'],
    [{ frames: 1, rate: 48000, peak: 0, clipped: 0 }, '0.000 秒 · −∞ dBFS'],
    [{ frames: 22050, rate: 44100, peak: 1.7, clipped: 3 }, '0.500 秒 · 0.0 dBFS · 触顶，请降低增益或开启归一化'],
  ];
  for (const [output, line] of cases) assert.equal(resultText(output), line);
});

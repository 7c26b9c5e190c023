import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  slotTone, shownName, rateText, sourceLine, levelLine, decisionHint, decodeFailure, decisionDetail, extensionOf,
} from './texts.js';

test('slot status colours follow the code', () => {
  const cases = [
    ['decode-failed', 'error'], ['file-too-large', 'error'], ['source-too-long', 'error'], ['invalid-sample-rate', 'error'],
    ['unsupported-audio', 'error'], ['no-valid-range', 'error'], ['cache-limit', 'error'], ['silent-b', 'error'],
    ['decoding', 'warning'], ['needs-file', 'warning'], ['matched-limited', 'warning'],
    ['ready', ''], ['empty', ''], ['too-many-channels', ''], [undefined, ''],
  ];
  for (const [code, tone] of cases) assert.equal(slotTone(code), tone, String(code));
});

test('names, rates and the source line', () => {
  const names = [
    [{ fileName: '', savedName: '' }, '未选择文件'],
    [{ fileName: 'mixes/Final Mix.WAV', hidden: true }, '名称已隐藏 · .wav'],
    [{ fileName: 'noextension', hidden: true }, '名称已隐藏'],
    [{ savedName: 'Saved.wav', hidden: true }, '名称已隐藏'],
    [{ fileName: 'C:\\audio\\ref.mp3' }, 'ref.mp3'],
    [{ savedName: 'dir/' }, '未命名文件'],
  ];
  for (const [input, shown] of names) assert.equal(shownName(input), shown, JSON.stringify(input));
  assert.equal(extensionOf('.hidden'), '');
  assert.deepEqual([44100, 48000, 22050, 8000, 192000].map(rateText), ['44.1 kHz', '48 kHz', '22.1 kHz', '8 kHz', '192 kHz']);
  assert.equal(sourceLine({ duration: 12.34, sampleRate: 44100, channelCount: 2 }, false), '源 0:12.34 · 44.1 kHz · 2 声道');
  assert.equal(sourceLine(null, true), '正在读取…');
  assert.equal(sourceLine(null, false), '源 —');
});

test('level line, decision hint and the decision detail', () => {
  const prepared = (code) => ({ match: { code, message: 'M。' }, bytes: 4358400 });
  assert.deepEqual(levelLine({ prepared: prepared('matched') }), { text: 'M。 两段裁剪后 4.2 MB。', tone: '' });
  assert.deepEqual(levelLine({ prepared: prepared('original') }).tone, '');
  assert.deepEqual(levelLine({ prepared: prepared('matched-limited') }).tone, 'warning');
  assert.deepEqual(levelLine({ prepared: prepared('silent-b') }).tone, 'warning');
  assert.deepEqual(levelLine({ note: { text: 'n', tone: 'error' }, planMessage: { text: 'p', tone: 'good' } }), { text: 'n', tone: 'error' });
  assert.deepEqual(levelLine({ planMessage: { text: 'p', tone: 'good' } }), { text: 'p', tone: 'good' });
  assert.equal(levelLine({}).text, '电平：未载入片段。RMS 近似匹配不是 LUFS 标准化。');

  const hints = [
    [{}, '先选择 A 更好、B 更好、都可以或都不选，再保存。'],
    [{ choice: 'a' }, '工程恢复后缺少音频：请重新选择 A 与 B 两个文件后再保存记录。'],
    [{ choice: 'a', filesReady: true }, '当前没有有效试听区间（检查起点与共同长度），修正后才能记录判断。'],
    [{ choice: 'a', filesReady: true, prepared: {}, hidden: true }, '会记录：判断、原因标签、备注、日期、文件名（名称保持隐藏，但记录里会保存文件名）。'],
    [{ choice: 'a', filesReady: true, prepared: {}, hidden: false }, '会记录：判断、原因标签、备注、日期、文件名。'],
  ];
  for (const [input, hint] of hints) assert.equal(decisionHint(input), hint);

  const labels = { low: '低频', space: '空间 / 混响' };
  assert.equal(decisionDetail({ segment: { length: 8, startA: 1.5, startB: 0, match: true }, reasonTags: ['low', 'space'] }, labels),
    '片段 8.00 秒 · 起点 A 1.50 / B 0.00 · RMS 近似匹配 · 低频 · 空间 / 混响');
  assert.equal(decisionDetail({ segment: null, reasonTags: [] }, labels), '原始电平');
});

test('decode failures name the file and keep useful technical text', () => {
  const cases = [
    [new DOMException('Unable to decode audio data', 'EncodingError'), 'decode-failed',
      '无法解码「a.wav」。文件可能损坏或格式不受支持。（Unable to decode audio data）'],
    [new Error("Failed to execute 'decodeAudioData' on 'BaseAudioContext'"), 'decode-failed', '无法解码「a.wav」。文件可能损坏或格式不受支持。'],
    [Object.assign(new Error('这段音频约 400 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。'), { code: 'source-too-long' }), 'source-too-long',
      '这段音频约 400 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。'],
    [Object.assign(new Error('x'.repeat(200)), { code: 'corrupt' }), 'corrupt', `无法解码「a.wav」。文件可能损坏或格式不受支持。（${'x'.repeat(120)}）`],
    [undefined, 'decode-failed', '无法解码「a.wav」。文件可能损坏或格式不受支持。'],
  ];
  for (const [error, code, message] of cases) assert.deepEqual(decodeFailure(error, 'dir/a.wav'), { code, message });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatClock, bufferToBase64, pad } from './services.js';
import { toneFrequency } from './desk.js';
import { formatMs, tapTempo } from './tempo.js';
import { notesExportText } from './notes.js';

test('clock text with and without hours', () => {
  const cases = [
    [0, false, '00:00'], [59.9, false, '00:59'], [150.4, false, '02:30'], [3600, false, '60:00'], [6000, false, '100:00'],
    [-5, false, '00:00'], [Number.NaN, false, '00:00'],
    [0, true, '00:00:00'], [3661, true, '01:01:01'], [86399, true, '23:59:59'], [360000, true, '100:00:00'],
  ];
  for (const [seconds, withHours, expected] of cases) assert.equal(formatClock(seconds, withHours), expected, `${seconds}`);
  assert.equal(pad(7, 3), '007');
  assert.equal(pad(1234, 3), '1234');
});

test('Base64 of byte buffers, across the chunk size', () => {
  for (const length of [0, 1, 2, 3, 16383, 16384, 16385, 50000]) {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 255);
    const expected = Buffer.from(bytes).toString('base64');
    assert.equal(bufferToBase64(bytes), expected, `${length} bytes`);
    assert.equal(bufferToBase64(bytes.buffer), expected);
  }
  const floats = Float32Array.from([1, -1]);
  assert.equal(bufferToBase64(floats), Buffer.from(floats.buffer).toString('base64'));
});

test('game tone frequencies', () => {
  const cases = [
    ['cast', 280], ['bite', 620], ['hook', 540], ['catch', 780], ['win', 820], ['lose', 160], ['break', 150],
    ['escape', 220], ['upgrade', 710], ['merge', 440], ['move', 330], ['flag', 390], ['reveal', 500], ['hit', 480],
    ['unknown', 430], [undefined, 430], ['toString', 430], ['constructor', 430],
    [440, 440], [20, 80], [5000, 1800], [Number.NaN, 430], [Infinity, 430], ['600', 430],
  ];
  for (const [event, frequency] of cases) assert.equal(toneFrequency(event), frequency, String(event));
});

test('millisecond values keep at most two decimals', () => {
  const cases = [[2000, '2000'], [62.5, '62.5'], [333.3333, '333.33'], [666.6666, '666.67'], [93.75, '93.75'], [41.666, '41.67']];
  for (const [value, text] of cases) assert.equal(formatMs(value), text);
});

test('tap tempo from a series of taps', () => {
  assert.equal(tapTempo([]), null);
  assert.equal(tapTempo([1000]), null);
  assert.equal(tapTempo([0, 500]), 120);
  assert.equal(tapTempo([0, 500, 1000, 1500]), 120);
  assert.equal(tapTempo([0, 600, 1200]), 100);
  assert.equal(tapTempo([0, 400, 1000]), 120);
  assert.equal(tapTempo([0, 10]), 6000);
});

test('notes export text', () => {
  assert.equal(notesExportText([]), '');
  assert.equal(notesExportText([{ text: 'a', done: true }, { text: 'b\nc', done: false }, { text: '', done: false }]), '[x] a\n\n[ ] b\nc\n\n[ ] ');
});

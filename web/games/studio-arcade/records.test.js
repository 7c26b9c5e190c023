import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readBest, readRecords, raiseRecord } from './records.js';

test('stored bests: finite scores of at least zero, else zero', () => {
  for (const [value, best] of [[120, 120], [0, 0], [-1, 0], [NaN, 0], [Infinity, 0], ['300', 0], [null, 0], [undefined, 0]]) {
    assert.equal(readBest(value), best, String(value));
  }
});

test('stored records keep finite scores and the latest forty keys', () => {
  assert.deepEqual(readRecords({ forty: 100, endless: -5, 'daily:2026-01-02': 'x', zen: 7 }), { forty: 100, zen: 7 });
  for (const junk of [null, 3, 'forty', [1, 2]]) assert.deepEqual(readRecords(junk), {});
  const many = Object.fromEntries(Array.from({ length: 45 }, (_, i) => [`daily:${i}`, i]));
  const kept = readRecords(many);
  assert.deepEqual(Object.keys(kept), Array.from({ length: 40 }, (_, i) => `daily:${i + 5}`));
});

test('raising a record keeps the higher score and makes its key the latest', () => {
  const records = { forty: 500, endless: 100 };
  assert.deepEqual(raiseRecord(records, 'forty', 300), { endless: 100, forty: 500 });
  assert.deepEqual(raiseRecord(records, 'endless', 900), { forty: 500, endless: 900 });
  assert.deepEqual(records, { forty: 500, endless: 100 }, 'the input is left alone');
  const full = Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`daily:${i}`, i]));
  const raised = raiseRecord(full, 'forty', 10);
  assert.equal(Object.keys(raised).length, 40);
  assert.deepEqual(Object.keys(raised).slice(0, 1), ['daily:1']);
  assert.equal(raised.forty, 10);
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRandom, mulberry32 } from './prng.js';

test('mulberry32 gives the reference sequence, so committed sounds can be rebuilt', () => {
  const next = mulberry32(1);
  assert.deepEqual([next(), next(), next()], [0.6270739405881613, 0.002735721180215478, 0.5274470399599522]);
  assert.equal(mulberry32(0)(), 0.26642920868471265);
});

test('the same seed repeats, another seed does not, and values stay in range', () => {
  const a = createRandom(42);
  const b = createRandom(42);
  const c = createRandom(43);
  const seqA = Array.from({ length: 1000 }, () => a.next());
  const seqB = Array.from({ length: 1000 }, () => b.next());
  const seqC = Array.from({ length: 1000 }, () => c.next());
  assert.deepEqual(seqA, seqB);
  assert.notDeepEqual(seqA, seqC);
  const r = createRandom(7);
  const seen = new Set();
  for (let i = 0; i < 5000; i += 1) {
    const unit = r.next();
    assert.ok(unit >= 0 && unit < 1);
    const noise = r.bipolar();
    assert.ok(noise >= -1 && noise < 1);
    const ranged = r.range(-3, 5);
    assert.ok(ranged >= -3 && ranged < 5);
    const whole = r.int(2, 4);
    assert.ok(Number.isInteger(whole) && whole >= 2 && whole <= 4);
    seen.add(whole);
    assert.ok(['a', 'b'].includes(r.pick(['a', 'b'])));
  }
  assert.deepEqual([...seen].sort(), [2, 3, 4], 'int reaches both ends');
});

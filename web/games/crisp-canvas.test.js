import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crispScale, syncGameCanvas } from './crisp-canvas.js';

test('scale in quarter steps from displayed width and pixel ratio, limited to 2 … 3', () => {
  const cases = [
    // displayed width, ratio, scale
    [960, 1, 2], [960, 2, 2], [960, 2.5, 2.5], [960, 3, 3], [960, 4, 3],
    [1200, 2, 2.5], [1000, 2, 2.25], [1440, 1.5, 2.25], [1441, 1.5, 2.5], [480, 2, 2],
    [0, 2, 2], [Number.NaN, 3, 3], [undefined, undefined, 2], [960, 0, 2], [1920, Number.NaN, 2],
  ];
  for (const [width, ratio, scale] of cases) assert.equal(crispScale(width, ratio), scale, `${width} × ${ratio}`);
});

test('the backing store is resized only when the scale changes it', () => {
  const original = globalThis.devicePixelRatio;
  let displayed = 1200;
  let writes = 0;
  const store = { width: 960, height: 540 };
  const canvas = {
    getBoundingClientRect: () => ({ width: displayed }),
    get width() { return store.width; },
    set width(value) { writes += 1; store.width = value; },
    get height() { return store.height; },
    set height(value) { writes += 1; store.height = value; },
  };
  try {
    globalThis.devicePixelRatio = 2;
    assert.deepEqual(syncGameCanvas(canvas), { scale: 2.5, changed: true });
    assert.deepEqual(store, { width: 2400, height: 1350 });
    assert.equal(writes, 2);
    displayed = 1190; // the same quarter step: nothing is touched
    assert.deepEqual(syncGameCanvas(canvas), { scale: 2.5, changed: false });
    assert.equal(writes, 2);
    displayed = 1000;
    assert.deepEqual(syncGameCanvas(canvas), { scale: 2.25, changed: true });
    assert.deepEqual(store, { width: 2160, height: 1215 });
    // A canvas out of the layout (a closed dialog) counts as 960 wide at the screen's ratio.
    displayed = 0;
    globalThis.devicePixelRatio = undefined;
    assert.deepEqual(syncGameCanvas(canvas), { scale: 2, changed: true });
    assert.deepEqual(store, { width: 1920, height: 1080 });
  } finally {
    globalThis.devicePixelRatio = original;
  }
});

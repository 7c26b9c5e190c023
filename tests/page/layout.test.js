// Layout: screenshots of the home page as artefacts, the responsive steps and no sideways scroll.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from './support/session.js';
import { resultsDir } from './support/build.js';
import { dispatch } from './support/fake-backend.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

test('home page screenshots at 1280 × 960, standalone and hosted', async () => {
  const dir = resultsDir();
  for (const hosted of [false, true]) {
    const { page, errors } = await session.open({ hosted, viewport: { width: 1280, height: 960 } });
    if (hosted) await dispatch(page, 'hostState', { bpm: 124, playing: true, connected: true });
    // Let the page-in animation finish before the picture is taken.
    await page.waitForTimeout(400);
    const file = path.join(dir, `home-${hosted ? 'hosted' : 'standalone'}.png`);
    await page.screenshot({ path: file });
    assert.ok(fs.statSync(file).size > 20000, `${file} holds a real picture`);
    assert.deepEqual(errors, []);
  }
});

test('the home grid keeps its right column at 280, 260 and 235 px', async () => {
  const steps = [[1600, 280], [1400, 260], [1280, 260], [1100, 235]];
  for (const [width, column] of steps) {
    const { page } = await session.open({ viewport: { width, height: 900 } });
    const measured = await page.$eval('.home-side', (el) => el.getBoundingClientRect().width);
    assert.equal(Math.round(measured), column, `at ${width} px`);
  }
  const { page } = await session.open({ viewport: { width: 2400, height: 1200 } });
  assert.equal(Math.round(await page.$eval('.device', (el) => el.getBoundingClientRect().width)), 1480);
});

test('no page scrolls sideways at any layout step', async () => {
  for (const width of [1500, 1250, 1000, 760, 390, 360]) {
    const { page } = await session.open({ viewport: { width, height: 800 } });
    for (const key of ['home', 'duel', 'reference', 'collection', 'notes', 'color', 'tools']) {
      await page.click(`.nav-button[data-page="${key}"]`);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${key} at ${width} px overflows by ${overflow} px`);
    }
  }
});

test('hosted, the device fills the view', async () => {
  const { page } = await session.open({ hosted: true, viewport: { width: 1100, height: 800 } });
  const box = await page.$eval('.device', (el) => {
    const rect = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return { left: rect.left, top: rect.top, width: rect.width, radius: style.borderTopLeftRadius, shadow: style.boxShadow };
  });
  assert.deepEqual(box, { left: 0, top: 0, width: 1100, radius: '0px', shadow: 'none' });
  assert.equal(await page.$eval('.device-header', (el) => el.getBoundingClientRect().height), 78);
  assert.equal(await page.$eval('.device-foot', (el) => el.getBoundingClientRect().height), 28);
});

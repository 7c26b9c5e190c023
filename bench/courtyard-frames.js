#!/usr/bin/env node
// Zire Viraz frame figures in headless Chromium: the work of each frame (update + draw) of
// chapter VIII while the view and a gallery keep turning, and the longest main-thread tasks while
// random courtyards are generated and audited (the aim: none above 50 ms).
//
//   node bench/courtyard-frames.js [generations]
import { startSession } from '../tests/page/support/session.js';
import { openCourtHarness } from '../tests/page/courtyard-harness.js';

const generations = Math.max(1, Number(process.argv[2]) || 20);
const fmt = (ms) => ms.toFixed(2);

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], count: sorted.length };
}

const session = await startSession();
try {
  const { page } = await session.open();
  await openCourtHarness(page, session.url);
  await page.evaluate(() => window.__launch({ court: { run: { room: 7, version: 3, player: 'a-hub' }, unlocked: 7 } }));
  await page.focus('#stage');
  await page.waitForTimeout(300);

  // Turning: a view turn and a gallery turn after another, for about four seconds.
  await page.evaluate(() => {
    window.__frameWork.length = 0;
  });
  const until = Date.now() + 4000;
  let turn = 0;
  while (Date.now() < until) {
    await page.keyboard.press(turn % 2 ? 'd' : 'e');
    turn += 1;
    await page.waitForFunction(() => !window.__game.getMetrics().animating);
  }
  const { work, paints } = await page.evaluate(() => ({
    work: window.__frameWork.slice(),
    paints: window.__game.getMetrics().paints,
  }));
  const frames = stats(work);
  console.log(`court_frame_turning_ms chapter=VIII median=${fmt(frames.median)} p95=${fmt(frames.p95)} max=${fmt(frames.max)} frames=${frames.count} turns=${turn} paints=${paints}`);

  // Generating: long tasks (over 50 ms) seen by the browser while courtyards are audited.
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    window.__frameWork.length = 0;
  });
  for (let i = 0; i < generations; i += 1) {
    await page.keyboard.press('r');
    await page.waitForFunction(() => !window.__game.getMetrics().generating);
  }
  const long = await page.evaluate(() => window.__longTasks.slice());
  const generating = stats(await page.evaluate(() => window.__frameWork.slice()));
  console.log(`court_generation_frame_ms generations=${generations} median=${fmt(generating.median)} p95=${fmt(generating.p95)} max=${fmt(generating.max)} long_tasks_over_50ms=${long.length}${long.length ? ` longest=${fmt(Math.max(...long))}` : ''}`);
} finally {
  await session.close();
}

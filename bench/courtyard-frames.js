#!/usr/bin/env node
// Zire Viraz frame figures in headless Chromium, through the page's own game room: the time of
// each animation-frame callback (the room's frame: the game's update and draw) of chapter VIII
// while the view and a gallery keep turning, plain and under 4× CPU throttling, and the longest
// main-thread tasks while random courtyards are generated and audited (the aim: none above
// 50 ms).
//
//   node bench/courtyard-frames.js [generations]
import { buildDocument } from '../tests/page/support/build.js';
import { startServer } from '../tests/page/support/server.js';
import { launchBrowser } from '../tests/page/support/browser.js';
import { timeFrames } from './frame-timing.js';

const generations = Math.max(1, Number(process.argv[2]) || 20);
const TURNING_MS = 4000;
const WARM_UP = 30;
const CHAPTER_VIII = { court: { run: { room: 7, version: 3, player: 'a-hub' }, unlocked: 7 } };
const fmt = (ms) => ms.toFixed(2);

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], count: sorted.length };
}

// In the page before its script: the save to open with, and the long tasks the browser sees.
function instrument(save) {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push(entry.duration);
  }).observe({ type: 'longtask' });
  localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games: { expedition: save }, lastGame: 'expedition' }));
}

const press = (page, key) => page.$eval('#game-canvas', (canvas, name) => {
  canvas.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
}, key);
const qa = (page) => page.evaluate(() => window.__kibboQa.get());

async function openChapterVIII(browser, url, throttle) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(timeFrames);
  await page.addInitScript(instrument, CHAPTER_VIII);
  await page.goto(`${url}?qa=1`);
  if (throttle > 1) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  }
  await page.click('[data-launch-game="expedition"]');
  await page.click('#game-start');
  const state = await qa(page);
  if (state.kind !== 'expedition' || state.snapshot.run.room !== 7) throw new Error('the room did not open chapter VIII');
  return { context, page };
}

/** Frame times while a view turn and a gallery turn follow each other for a few seconds. */
async function turning(browser, url, throttle) {
  const { context, page } = await openChapterVIII(browser, url, throttle);
  try {
    await page.waitForFunction((count) => window.__frameTimes.length >= count, WARM_UP);
    await page.evaluate(() => {
      window.__frameTimes.length = 0;
    });
    const until = Date.now() + TURNING_MS;
    let turns = 0;
    while (Date.now() < until) {
      await press(page, turns % 2 ? 'd' : 'e');
      turns += 1;
      await page.waitForFunction(() => !window.__kibboQa.get().animating);
    }
    return { frames: stats(await page.evaluate(() => window.__frameTimes.slice())), turns };
  } finally {
    await context.close();
  }
}

/** Frame times and long tasks while random courtyards are generated and audited one after another. */
async function generating(browser, url) {
  const { context, page } = await openChapterVIII(browser, url, 1);
  try {
    await page.evaluate(() => {
      window.__frameTimes.length = 0;
      window.__longTasks.length = 0;
    });
    let fallbacks = 0;
    for (let i = 0; i < generations; i += 1) {
      await press(page, 'r');
      await page.waitForFunction(() => !window.__kibboQa.get().snapshot.generating);
      const { message } = (await qa(page)).snapshot;
      if (message === '已载入验证过的备用庭院。') fallbacks += 1;
    }
    const { frames, long } = await page.evaluate(() => ({ frames: window.__frameTimes.slice(), long: window.__longTasks.slice() }));
    return { frames: stats(frames), long, fallbacks };
  } finally {
    await context.close();
  }
}

const { html } = buildDocument();
const server = await startServer(html);
const browser = await launchBrowser();
try {
  for (const throttle of [1, 4]) {
    const { frames, turns } = await turning(browser, server.url, throttle);
    console.log(`court_frame_turning_ms chapter=VIII cpu=${throttle}x p50=${fmt(frames.p50)} p95=${fmt(frames.p95)} max=${fmt(frames.max)} frames=${frames.count} turns=${turns}`);
  }
  const { frames, long, fallbacks } = await generating(browser, server.url);
  console.log(`court_generation_frame_ms generations=${generations} fallbacks=${fallbacks} p50=${fmt(frames.p50)} p95=${fmt(frames.p95)} max=${fmt(frames.max)} long_tasks_over_50ms=${long.length}${long.length ? ` longest=${fmt(Math.max(...long))}` : ''}`);
} finally {
  await browser.close();
  await server.close();
}

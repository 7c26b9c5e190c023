#!/usr/bin/env node
// Page start-up figure: time from navigation start to the page's uiReady event in headless
// Chromium (median of several fresh loads), and the size of the built document.
//
//   node bench/page-startup.js [runs]
import zlib from 'node:zlib';
import { buildDocument } from '../tests/page/support/build.js';
import { startServer } from '../tests/page/support/server.js';
import { launchBrowser } from '../tests/page/support/browser.js';

// Runs in the page before its script: a bridge object that notes when uiReady leaves.
function timeUiReady() {
  window.__JUCE__ = {
    backend: {
      emitEvent(name) {
        if (name === 'uiReady' && window.__uiReadyAt === undefined) window.__uiReadyAt = performance.now();
      },
      addEventListener() {},
    },
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const runs = Math.max(1, Number(process.argv[2]) || 9);
const { html } = buildDocument();
const server = await startServer(html);
const browser = await launchBrowser();
const times = [];
try {
  for (let i = 0; i < runs + 1; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
    const page = await context.newPage();
    await page.addInitScript(timeUiReady);
    await page.goto(server.url);
    await page.waitForFunction(() => window.__uiReadyAt !== undefined);
    const at = await page.evaluate(() => window.__uiReadyAt);
    // The first load warms the browser's caches and is not counted.
    if (i > 0) times.push(at);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const bytes = Buffer.byteLength(html, 'utf8');
const gzipped = zlib.gzipSync(html).length;
const fmt = (ms) => ms.toFixed(1);
console.log(`page_startup_to_uiReady_ms median=${fmt(median(times))} min=${fmt(Math.min(...times))} max=${fmt(Math.max(...times))} runs=${times.length}`);
console.log(`page_document_bytes ${bytes} (gzip ${gzipped})`);

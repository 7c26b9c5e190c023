#!/usr/bin/env node
// Page start-up figure: time from navigation start to the page's uiReady event in headless
// Chromium (median of several loads after a warm-up one), and the size of the built document.
// bench/webkit-page.js takes the same figure in WebKitGTK with the same code.
//
//   node bench/page-startup.js [runs]
import zlib from 'node:zlib';
import { buildDocument } from '../tests/page/support/build.js';
import { launchBrowser } from '../tests/page/support/browser.js';
import { inlineCall, startInjectingServer } from '../tests/webkit/support/server.js';
import { chromiumView, timeUiReady, measureStartup, median } from './page-figures.js';

const runs = Math.max(1, Number(process.argv[2]) || 9);
const { html } = buildDocument();
const server = await startInjectingServer(html, () => [inlineCall(timeUiReady)]);
const browser = await launchBrowser();
let times;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  times = await measureStartup(chromiumView(page), server.url, runs);
} finally {
  await browser.close();
  await server.close();
}

const bytes = Buffer.byteLength(html, 'utf8');
const gzipped = zlib.gzipSync(html).length;
const fmt = (ms) => ms.toFixed(1);
console.log(`page_startup_to_uiReady_ms median=${fmt(median(times))} min=${fmt(Math.min(...times))} max=${fmt(Math.max(...times))} runs=${times.length}`);
console.log(`page_document_bytes ${bytes} (gzip ${gzipped})`);

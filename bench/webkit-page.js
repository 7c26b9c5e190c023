// The page's figures in both engines side by side: Chromium (where the page tests run) and
// WebKitGTK (what the plug-in shows: MiniBrowser through WebKitWebDriver on a private Xvfb),
// the same measurement code driving each, through the real native bridge host. Figures, not
// pass/fail.
//   - start-up: navigation to uiReady, every module present (median of 9 loads after a warm-up);
//   - round trip of a small event page → native → page (500 trips), median and p95;
//   - duel audition, press on "试听" to the plug-in playing the clip, 1 s and 30 s stereo 48 kHz,
//     with where the 30 s one spends its time;
//   - reference compare: two 3-minute stereo 48 kHz files to both slots installed.
//
//   node bench/webkit-page.js [audition runs]
import { launchBrowser } from '../tests/page/support/browser.js';
import { buildDocument } from '../tests/page/support/build.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { launchWebKit, webkitAvailable } from '../tests/webkit/support/webkit.js';
import { inlineCall, startInjectingServer } from '../tests/webkit/support/server.js';
import {
  chromiumView, webkitView, timeUiReady, measureStartup, measureRoundTrip, measureAudition, measureCompareLoad,
  median, percentile,
} from './page-figures.js';

const runs = Number(process.argv[2]) || 5;
const COMPARE_RUNS = 2;

async function withHost(work) {
  const host = await startBridgeHost();
  try {
    return await work(host);
  } finally {
    await host.stop();
  }
}

/** Every figure for one engine's view. */
async function measureEngine(view, startupUrl) {
  const log = (text) => console.log(`  ${view.engine}: ${text}`);
  const figures = {};
  const startup = await measureStartup(view, startupUrl);
  figures.startup = median(startup);
  log(`start-up to uiReady median ${figures.startup.toFixed(1)} ms (min ${Math.min(...startup).toFixed(1)}, max ${Math.max(...startup).toFixed(1)})`);

  const trips = await withHost((host) => measureRoundTrip(view, host));
  figures.tripMedian = median(trips);
  figures.tripP95 = percentile(trips, 95);
  log(`round trip median ${figures.tripMedian.toFixed(3)} ms, p95 ${figures.tripP95.toFixed(3)} ms (${trips.length} trips)`);

  for (const seconds of [1, 30]) {
    const { times, steps } = await withHost((host) => measureAudition(view, host, seconds, runs));
    figures[`audition${seconds}`] = median(times);
    log(`audition ${seconds} s: median ${median(times).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}, ${runs} runs)`);
    if (seconds === 30) {
      figures.steps = Object.fromEntries(Object.keys(steps[0]).map((key) => {
        const seen = steps.map((s) => s[key]).filter((v) => v !== null);
        return [key, seen.length ? median(seen) : null];
      }));
    }
  }

  const loads = [];
  for (let i = 0; i < COMPARE_RUNS; i += 1) loads.push(await withHost((host) => measureCompareLoad(view, host)));
  figures.compare = median(loads.map((l) => l.total));
  log(`compare load median ${figures.compare.toFixed(0)} ms; page work to compareLoad sent ${median(loads.map((l) => l.pageWork)).toFixed(0)} ms, `
    + `bridge and plug-in after ${median(loads.map((l) => l.afterSend)).toFixed(0)} ms (${COMPARE_RUNS} runs)`);
  return figures;
}

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  if (!webkitAvailable()) throw new Error('WebKitWebDriver and MiniBrowser are needed (Debian: webkit2gtk-driver)');
  const { html } = buildDocument();
  const server = await startInjectingServer(html, () => [inlineCall(timeUiReady)]);
  const results = {};
  try {
    console.log('Page figures, Chromium and WebKitGTK (same code, real bridge host):');
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
      results.Chromium = await measureEngine(chromiumView(page), server.url);
    } finally {
      await browser.close();
    }
    const webkit = await launchWebKit({ width: 1280, height: 960 });
    try {
      results.WebKitGTK = await measureEngine(webkitView(webkit.driver), server.url);
    } finally {
      await webkit.close();
    }
  } finally {
    await server.close();
  }

  const ms = (value, digits = 0) => (value === null || value === undefined ? '—' : `${value.toFixed(digits)} ms`);
  const rows = [
    ['start-up to uiReady (median)', 'startup', 1, '≤ 300 ms'],
    ['small round trip, median', 'tripMedian', 3, '≤ 2 ms'],
    ['small round trip, p95', 'tripP95', 3, ''],
    ['audition 1 s stereo 48 kHz (median)', 'audition1', 0, '≤ 50 ms'],
    ['audition 30 s stereo 48 kHz (median)', 'audition30', 0, '≤ 1000 ms'],
    ['compare load, 2 × 3 min (median)', 'compare', 0, ''],
  ];
  const table = [['figure', 'Chromium', 'WebKitGTK', 'aim'],
    ...rows.map(([label, key, digits, aim]) => [label, ms(results.Chromium[key], digits), ms(results.WebKitGTK[key], digits), aim])];
  const stepRows = [
    ['prepare (gain, interleave)', 'prepare'], ['Base64 encode', 'base64'], ['JSON.stringify', 'stringify'],
    ['size check (TextEncoder)', 'sizeCheck'], ['WebSocket send() call', 'send'], ['socket drained', 'drain'],
    ['native parse, decode, install', 'native'],
  ];
  table.push(...stepRows.map(([label, key]) => [`  30 s audition: ${label}`, ms(results.Chromium.steps[key], 1), ms(results.WebKitGTK.steps[key], 1), '']));
  const widths = table[0].map((_, c) => Math.max(...table.map((row) => row[c].length)));
  console.log('');
  for (const row of table) console.log(row.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join(' | '));
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

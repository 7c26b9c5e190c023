// Import-to-listed time of the sound collection hosted: a 30 s stereo 48 kHz WAV chosen in the
// page until its row is in the list (stored by the plug-in's collection and listed back), and
// until its clip is rendered and ready. Real Chromium, the real page, the native test host.
// Figures, not pass/fail.
//
//   node bench/collection-import.js [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser } from '../tests/page/support/browser.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { toneWav } from '../tests/page/support/audio-files.js';

const runs = Number(process.argv[2]) || 5;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-import-bench-'));
  const file = path.join(dir, 'long take.wav');
  fs.writeFileSync(file, toneWav({ rate: 48000, seconds: 30, stereo: true, frequency: 110 }).bytes);
  const browser = await launchBrowser();
  const host = await startBridgeHost();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
    await page.goto(`${host.url}#collection`);
    await page.waitForFunction(() => window.__JUCE__);
    const listed = [];
    const ready = [];
    for (let i = 0; i < runs; i += 1) {
      const rows = await page.$$eval('.shelf-row', (els) => els.length);
      const start = Date.now();
      await page.setInputFiles('#shelf-files', file);
      await page.waitForFunction((n) => document.querySelectorAll('.shelf-row').length > n, rows, { timeout: 120000, polling: 10 });
      listed.push(Date.now() - start);
      await page.waitForFunction(() => /声音已就绪/.test(document.querySelector('#shelf-status').textContent), null, { timeout: 120000, polling: 10 });
      ready.push(Date.now() - start);
    }
    console.log(`collection import of a 30 s stereo 48 kHz WAV (11 MB), hosted: listed median ${median(listed)} ms `
      + `(min ${Math.min(...listed)}, max ${Math.max(...listed)}), clip ready median ${median(ready)} ms `
      + `(min ${Math.min(...ready)}, max ${Math.max(...ready)}), ${runs} runs`);
  } finally {
    await host.stop();
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

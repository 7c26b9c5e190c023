// Time from pressing a duel audition button to the plug-in reporting the clip installed and
// playing, for a 1 s and a 30 s stereo 48 kHz sample, through real Chromium, the real page and
// the native test host (figures, not pass/fail).
//
//   node bench/audition-latency.js [runs]
import { launchBrowser } from '../tests/page/support/browser.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { toneWav, upload } from '../tests/page/support/audio-files.js';

const runs = Number(process.argv[2]) || 5;

async function measure(page, host, slot) {
  await page.click('#stop-audition');
  for (;;) {
    const s = await host.status();
    if (!s.preview.running) break;
  }
  const start = Date.now();
  await page.click(`[data-slot="${slot}"]`);
  for (;;) {
    const s = await host.status();
    if (s.preview.installed && s.preview.running && s.preview.position < 48000) return Date.now() - start;
  }
}

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  const browser = await launchBrowser();
  for (const seconds of [1, 30]) {
    const host = await startBridgeHost();
    const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
    try {
      await page.goto(`${host.url}#duel`);
      await page.waitForFunction(() => window.__JUCE__);
      const files = [0, 1].map((i) => upload(`s${i}.wav`, toneWav({ rate: 48000, seconds, stereo: true, frequency: 200 + i * 50 }).bytes));
      await page.setInputFiles('#sample-files', files);
      await page.waitForSelector('#duel-arena:not([hidden])', { timeout: 60000 });
      const times = [];
      for (let i = 0; i < runs; i += 1) times.push(await measure(page, host, i % 2));
      times.sort((a, b) => a - b);
      console.log(`audition ${seconds} s stereo 48 kHz: median ${times[Math.floor(times.length / 2)]} ms `
        + `(min ${times[0]}, max ${times.at(-1)}, ${runs} runs; button press to clip playing in the plug-in)`);
    } finally {
      await page.close();
      await host.stop();
    }
  }
  await browser.close();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

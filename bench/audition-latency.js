// Time from pressing a duel audition button to the plug-in reporting the clip installed and
// playing, for a 1 s and a 30 s stereo 48 kHz sample, through real Chromium, the real page and
// the native test host (figures, not pass/fail). bench/webkit-page.js takes the same figure in
// WebKitGTK with the same code (bench/page-figures.js).
//
//   node bench/audition-latency.js [runs]
import { launchBrowser } from '../tests/page/support/browser.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { chromiumView, measureAudition, median } from './page-figures.js';

const runs = Number(process.argv[2]) || 5;

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  const browser = await launchBrowser();
  for (const seconds of [1, 30]) {
    const host = await startBridgeHost();
    const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
    try {
      const { times } = await measureAudition(chromiumView(page), host, seconds, runs);
      console.log(`audition ${seconds} s stereo 48 kHz: median ${median(times).toFixed(0)} ms `
        + `(min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}, ${runs} runs; button press to clip playing in the plug-in)`);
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

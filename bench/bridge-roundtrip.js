// Bridge figures through real Chromium and the native test host (figures, not pass/fail):
//  - round trip of a small event, page -> native -> page (a refused saveState answered by its
//    nativeMessage), median and 99th percentile over many trips;
//  - time from emitEvent("previewSample", 30 s stereo 48 kHz) until the processor reports the
//    clip installed, and the size of that message.
//
//   node bench/bridge-roundtrip.js
import { launchBrowser } from '../tests/page/support/browser.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { chromiumView, measureRoundTrip, percentile } from './page-figures.js';

const TRIPS = 500;

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  const host = await startBridgeHost();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const trips = await measureRoundTrip(chromiumView(page), host, TRIPS);
    console.log(`bridge round trip (${TRIPS} small events): median ${percentile(trips, 50).toFixed(3)} ms, `
      + `p99 ${percentile(trips, 99).toFixed(3)} ms`);

    // 30 s of stereo 48 kHz float32 audio, as the duel sends an audition.
    const sent = await page.evaluate(() => {
      const frames = 48000 * 30;
      const samples = new Float32Array(frames * 2);
      for (let i = 0; i < samples.length; i += 1) samples[i] = Math.sin(i * 0.01) * 0.3;
      const bytes = new Uint8Array(samples.buffer);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 16384) binary += String.fromCharCode(...bytes.subarray(i, i + 16384));
      const data = btoa(binary);
      window.__kibboBenchStart = performance.now();
      window.__JUCE__.backend.emitEvent('previewSample', { data, frames, channels: 2, sampleRate: 48000, loop: false, bpm: 120 });
      return { chars: data.length, at: Date.now() };
    });
    let installedAt = null;
    for (let i = 0; i < 400 && installedAt === null; i += 1) {
      const status = await host.status();
      if (status.preview && status.preview.installed && status.preview.running) installedAt = Date.now();
      else await new Promise((r) => setTimeout(r, 10));
    }
    if (installedAt === null) console.log('previewSample 30 s stereo 48 kHz: not installed within 4 s');
    else console.log(`previewSample 30 s stereo 48 kHz (${(sent.chars / 1e6).toFixed(1)} M Base64 characters): `
      + `installed ${installedAt - sent.at} ms after emitEvent (status polled every ~10 ms)`);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

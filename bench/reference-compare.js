// Reference workspace through real Chromium, the real page and the native test host (figures,
// not pass/fail):
//   - load: both files handed to the slots → the plug-in reporting both compare slots installed,
//     for two 3-minute stereo 48 kHz WAV files (the page's decode, cut, match and encode, the
//     bridge and the native install);
//   - the load split in three: reading and decoding both files; the page's own work from the
//     last decode to the compareLoad leaving (plan, cut, match and 16-bit Base64 encoding); and
//     the bridge and the plug-in from there to both slots installed;
//   - A/B switch as heard: "试听 B" pressed while A plays → the compare voice on slot 1.
//
//   node bench/reference-compare.js [runs]
import { launchBrowser } from '../tests/page/support/browser.js';
import { startBridgeHost, bridgeHostAvailable, bridgeHostPath } from '../tests/page/support/bridge-host.js';
import { chooseWavFiles, summary, waitForHost } from './page-figures.js';

const runs = Number(process.argv[2]) || 5;


/**
 * Runs in the page before its scripts: when the last file read or decode ends (plain WAV files
 * are only read, never decoded) and when a large message leaves.
 */
function markLoadSteps() {
  window.__steps = { decoded: 0, sent: 0 };
  const settled = (pending) => {
    pending.then(() => { window.__steps.decoded = Math.max(window.__steps.decoded, Date.now()); }, () => {});
    return pending;
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function decodeAudioData(...args) {
    return settled(decode.apply(this, args));
  };
  const read = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    return settled(read.call(this));
  };
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function sendMessage(text) {
    if (typeof text === 'string' && text.length > 1000000 && !window.__steps.sent) window.__steps.sent = Date.now();
    return send.call(this, text);
  };
}

const waitFor = (host, predicate) => waitForHost(host, (status) => predicate(status.compare));

async function main() {
  if (!bridgeHostAvailable()) throw new Error(`build the test host first: ${bridgeHostPath()}`);
  const browser = await launchBrowser();
  const loads = [];
  const steps = { decode: [], page: [], plugin: [] };
  const switches = [];
  for (let run = 0; run < runs; run += 1) {
    const host = await startBridgeHost();
    const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
    await page.addInitScript(markLoadSteps);
    try {
      await page.goto(`${host.url}#reference`);
      await page.waitForFunction(() => window.__JUCE__ && document.querySelector('#reference-workspace [data-ref="status"]'));
      const started = await page.evaluate(chooseWavFiles, {
        selector: ['#reference-workspace [data-ref="file-a"]', '#reference-workspace [data-ref="file-b"]'], seconds: 180, frequencies: [220, 330],
      });
      const installed = await waitFor(host, (c) => c.loaded && c.duration === 8);
      loads.push(installed - started);
      const stamped = await page.evaluate(() => window.__steps);
      const { sent } = stamped;
      // PCM WAV files are read in place, with no decode: the step then takes no time.
      const decoded = stamped.decoded || started;
      steps.decode.push(decoded - started);
      steps.page.push(sent - decoded);
      steps.plugin.push(installed - sent);

      await page.waitForFunction(() => !document.querySelector('#reference-workspace [data-ref-action="play"][data-ref-slot="a"]').disabled);
      for (let i = 0; i < 3; i += 1) {
        await page.click('#reference-workspace [data-ref-action="play"][data-ref-slot="a"]');
        await waitFor(host, (c) => c.playing && c.currentSlot === 0);
        await new Promise((r) => setTimeout(r, 300));
        const pressed = await page.evaluate(() => {
          const at = Date.now();
          document.querySelector('#reference-workspace [data-ref-action="play"][data-ref-slot="b"]').click();
          return at;
        });
        switches.push(await waitFor(host, (c) => c.playing && c.currentSlot === 1) - pressed);
        await page.click('#reference-workspace [data-ref-action="stop"]');
        await waitFor(host, (c) => !c.playing);
      }
    } finally {
      await page.close();
      await host.stop();
    }
  }
  await browser.close();
  console.log(`reference load, two 3 min stereo 48 kHz WAV files to both slots installed: ${summary(loads)}`);
  console.log(`  of which reading (and decoding, for compressed files) ${summary(steps.decode)}; page work to compareLoad sent ${summary(steps.page)}; `
    + `bridge and plug-in to installed ${summary(steps.plugin)}`);
  console.log(`reference A/B switch, "试听 B" pressed to the compare voice on slot 1: ${summary(switches)}`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

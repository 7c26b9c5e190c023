// Granular render of 10 s of stereo 48 kHz audio: through the page's renderer in a Chromium
// worker (copy in, worker start, render, transfer back), and with the kernel called directly
// under Node. Figures, not pass/fail.
//
//   node bench/collection-render.js [runs]
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from '../tests/page/support/browser.js';
import { startServer } from '../tests/page/support/server.js';
import { ROOT } from '../tests/page/support/build.js';
import { fixtureChannels } from '../tests/page/support/sample-fixtures.js';
import { sampleKernel, SAMPLE_PRESETS } from '../web/sample-processing.js';

const runs = Number(process.argv[2]) || 7;
const RATE = 48000;
const cloud = SAMPLE_PRESETS.find((preset) => preset.id === 'cloud');
const RECIPES = [
  ['"雾面颗粒云" preset', cloud.processing, cloud.granular],
  ['granular defaults', { mode: 'granular' }, {}],
  ['500 ms grains, 60/s', { mode: 'granular' }, { size: 500, density: 60 }],
];

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const figure = (times) => `median ${median(times).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}, ${times.length} runs)`;

async function inWorker() {
  const server = await startServer('<!doctype html><meta charset="utf-8"><title>render bench</title>');
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    const source = fs.readFileSync(path.join(ROOT, 'web/sample-processing.js'), 'utf8');
    await page.addScriptTag({ type: 'module', content: `${source}\nwindow.__processing = { createSampleRenderer };` });
    await page.waitForFunction(() => window.__processing);
    for (const [name, processing, granular] of RECIPES) {
      const times = await page.evaluate(async ([count, recipe, rate]) => {
        const frames = rate * 10;
        const channels = [new Float32Array(frames), new Float32Array(frames)];
        for (let i = 0; i < frames; i += 1) {
          channels[0][i] = Math.sin(i / 17) * 0.4 + Math.sin(i / 3.1) * 0.1;
          channels[1][i] = Math.sin(i / 23) * 0.4;
        }
        const renderer = window.__processing.createSampleRenderer();
        const out = [];
        for (let r = 0; r < count + 1; r += 1) {
          const start = performance.now();
          await renderer.render({ channels, rate, edit: {}, ...recipe });
          // The first run pays for compiling the kernel in a fresh engine; every run is a fresh worker.
          if (r > 0) out.push(performance.now() - start);
        }
        return out;
      }, [runs, { processing, granular }, RATE]);
      console.log(`granular 10 s stereo 48 kHz in the page's worker, ${name}: ${figure(times)}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

// Under Node the CPU time is given too: on a busy machine it says more than the wall clock.
function inNode() {
  const channels = fixtureChannels({ seconds: 10 });
  for (const [name, processing, granular] of RECIPES) {
    const times = [];
    const cpu = [];
    for (let r = 0; r < runs + 1; r += 1) {
      const start = performance.now();
      const used = process.cpuUsage();
      sampleKernel({ channels, rate: RATE, edit: {}, processing, granular });
      const spent = process.cpuUsage(used);
      if (r > 0) {
        times.push(performance.now() - start);
        cpu.push((spent.user + spent.system) / 1000);
      }
    }
    console.log(`granular 10 s stereo 48 kHz, kernel under Node, ${name}: ${figure(times)}; CPU median ${median(cpu).toFixed(0)} ms`);
  }
}

inWorker().then(inNode).catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

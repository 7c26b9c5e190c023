#!/usr/bin/env node
// Greenhouse figures: rendering the garden's 12-second soundscape for a full board (PCM, and
// PCM plus WAV as export and collection need it), and the season screen's frame cost in headless
// Chromium (the room's frame loop driving the game, painting after input every frame).
//
//   node bench/greenhouse.js [runs]
import { createGarden, plantGarden, gardenPCM, pcmToWav } from '../web/games/perennial-engine.js';
import { createRun, takeCard, snapshotRun, defaultProfile } from '../web/games/greenhouse-engine.js';
import { buildDocument } from '../tests/page/support/build.js';
import { startServer } from '../tests/page/support/server.js';
import { launchBrowser } from '../tests/page/support/browser.js';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const fmt = (ms) => ms.toFixed(2);
const summary = (times) => `median=${fmt(median(times))} min=${fmt(Math.min(...times))} max=${fmt(Math.max(...times))} runs=${times.length}`;

/** Every cell but the pond planted, all mature, the variants mixed in: the heaviest board. */
function fullBoard() {
  const garden = createGarden(0);
  const kinds = ['tomato', 'bean', 'pumpkin'];
  const variants = { tomato: 'amber', bean: 'jade', pumpkin: 'sun' };
  for (let index = 0; index < 25; index += 1) {
    if (index === 20) continue;
    const kind = kinds[index % 3];
    plantGarden(garden, index, kind);
    garden.board[index].growth = { tomato: 3, bean: 4, pumpkin: 5 }[kind];
    if (index % 2) garden.board[index].variant = variants[kind];
  }
  garden.volumes = [1, 1, 1];
  return garden;
}

/** Wall time and this process's CPU time (immune to other processes on a busy machine), in ms. */
function measure(work) {
  const cpu = process.cpuUsage();
  const start = performance.now();
  const value = work();
  const used = process.cpuUsage(cpu);
  return { value, wall: performance.now() - start, cpu: (used.user + used.system) / 1000 };
}

function soundscape(runs) {
  const garden = fullBoard();
  const cold = measure(() => pcmToWav(gardenPCM(garden)));
  const pcm = { wall: [], cpu: [] };
  const both = { wall: [], cpu: [] };
  for (let i = 0; i < runs; i += 1) {
    const rendered = measure(() => gardenPCM(garden));
    const encoded = measure(() => pcmToWav(rendered.value));
    pcm.wall.push(rendered.wall);
    pcm.cpu.push(rendered.cpu);
    both.wall.push(rendered.wall + encoded.wall);
    both.cpu.push(rendered.cpu + encoded.cpu);
  }
  console.log(`garden_soundscape_full_board_first_render_ms wall=${fmt(cold.wall)} cpu=${fmt(cold.cpu)} (24 plants, 12 s stereo at 22050 Hz, PCM + WAV)`);
  console.log(`garden_soundscape_full_board_pcm_ms wall ${summary(pcm.wall)}; cpu ${summary(pcm.cpu)}`);
  console.log(`garden_soundscape_full_board_pcm_and_wav_ms wall ${summary(both.wall)}; cpu ${summary(both.cpu)}`);
}

/** A season run in its fourth season with a busy board, stored as the shared game progress. */
function busyRecord() {
  const run = createRun({ challenge: 'windward', seed: 4242 });
  for (let action = 0; action < 9; action += 1) {
    const free = run.board.findIndex((tile) => !tile);
    takeCard(run, 0, Math.floor(free / 5), free % 5, 'down');
    if (run.board.every(Boolean)) break;
  }
  return { run: snapshotRun(run), profile: defaultProfile(), gardenMode: 'season' };
}

// Runs in the page before its scripts: times every display-frame callback (the room's frame:
// update, draw, status line) and, when asked, moves the pointer to another board cell before each
// frame so that every frame paints the whole screen.
function timeFrames() {
  const native = window.requestAnimationFrame.bind(window);
  window.__frames = [];
  window.__moving = false;
  let step = 0;
  window.requestAnimationFrame = (callback) => native((now) => {
    const canvas = document.querySelector('#game-canvas');
    if (window.__moving && canvas) {
      const box = canvas.getBoundingClientRect();
      const cell = step++ % 25;
      const x = box.left + ((30 + (cell % 5) * 76 + 35) * box.width) / 960;
      const y = box.top + ((100 + Math.floor(cell / 5) * 76 + 35) * box.height) / 540;
      canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, bubbles: true }));
    }
    const start = performance.now();
    callback(now);
    window.__frames.push(performance.now() - start);
  });
}

async function seasonFrames(frames) {
  const { html } = buildDocument();
  const server = await startServer(html);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 });
    const record = busyRecord();
    await page.addInitScript((stored) => {
      const games = { arcade: {}, fishing: {}, merge: {}, mines: {}, expedition: {}, greenhouse: stored, blocks: {}, sky: {} };
      localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games, lastGame: 'greenhouse' }));
    }, record);
    await page.addInitScript(timeFrames);
    await page.goto(server.url);
    if (!(await page.$('[data-launch-game="greenhouse"]'))) {
      console.log('greenhouse_season_frame_ms skipped: the game room is not on this page');
      return;
    }
    await page.click('[data-launch-game="greenhouse"]');
    await page.click('#game-start');
    const collect = async (moving) => {
      await page.evaluate((flag) => {
        window.__moving = flag;
        window.__frames = [];
      }, moving);
      await page.waitForFunction((n) => window.__frames.length >= n, frames, { timeout: 600000, polling: 500 });
      return page.evaluate(() => window.__frames.slice());
    };
    const painting = await collect(true);
    const idle = await collect(false);
    const p95 = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length * 0.95)];
    console.log(`greenhouse_season_frame_painting_ms ${summary(painting)} p95=${fmt(p95(painting))} (pointer on a new cell every frame, backing store ×2)`);
    console.log(`greenhouse_season_frame_idle_ms ${summary(idle)} p95=${fmt(p95(idle))} (nothing changed: no paint)`);
  } finally {
    await browser.close();
    await server.close();
  }
}

const runs = Math.max(3, Number(process.argv[2]) || 15);
soundscape(runs);
await seasonFrames(Math.max(60, runs * 8));

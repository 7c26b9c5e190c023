// A small stand-in for the game room, for the Zire Viraz's page tests and benchmarks: a canvas
// at 960 × 540, a frame loop, pointer and keys, and callbacks that record what the game reports.
// The game comes straight from the page's module sources, served next to the harness.
import fs from 'node:fs';
import path from 'node:path';
import { ROOT } from './support/build.js';

export const COURT_HARNESS = `<!doctype html>
<meta charset="utf-8">
<body style="margin:0">
<canvas id="stage" width="960" height="540" tabindex="0" style="display:block;width:960px;height:540px"></canvas>
<script type="module">
import { createCourtyard } from '/web/games/courtyard.js';
const canvas = document.getElementById('stage');
const calls = { music: [], sfx: [], saves: [] };
let game = null;
let last = performance.now();
window.__calls = calls;
window.__launch = (saved) => {
  if (game) game.destroy();
  calls.music.length = calls.sfx.length = calls.saves.length = 0;
  game = createCourtyard({
    canvas,
    saved,
    reduceMotion: Boolean(saved.reduceMotion),
    onSave: (patch) => calls.saves.push(patch),
    onMusic: (report) => calls.music.push({ ...report, at: performance.now() }),
    onCourtSfx: (id) => calls.sfx.push({ id, at: performance.now() }),
  });
  game.setActive(true);
  game.draw();
  window.__game = game;
};
window.__frameWork = [];
const loop = (now) => {
  const dt = Math.min(0.04, (now - last) / 1000);
  last = now;
  if (game) {
    const began = performance.now();
    game.update(dt);
    game.draw();
    if (window.__frameWork.length < 100000) window.__frameWork.push(performance.now() - began);
  }
  requestAnimationFrame(loop);
};
requestAnimationFrame(loop);
const logical = (event) => {
  const box = canvas.getBoundingClientRect();
  return [(event.clientX - box.left) * 960 / box.width, (event.clientY - box.top) * 540 / box.height];
};
canvas.addEventListener('pointerdown', (event) => { canvas.setPointerCapture(event.pointerId); game.pointerDown(...logical(event), event); });
canvas.addEventListener('pointermove', (event) => game.pointerMove(...logical(event), event));
canvas.addEventListener('pointerup', (event) => game.pointerUp(...logical(event), event));
canvas.addEventListener('keydown', (event) => {
  event.preventDefault();
  if (!event.repeat) game.keyDown(event.key);
});
window.__ready = true;
</script>`;

/**
 * Points `page` (of the server at `baseUrl`) at the harness; resolves once its modules loaded.
 * window.__launch(saved) then makes a fresh game; window.__game and window.__calls are the game
 * and what it reported (music, sfx, saves); window.__frameWork lists each frame's update + draw ms.
 */
export async function openCourtHarness(page, baseUrl) {
  await page.route('**/harness.html', (route) => route.fulfill({ contentType: 'text/html', body: COURT_HARNESS }));
  await page.route('**/web/**', (route) => {
    const file = path.join(ROOT, new URL(route.request().url()).pathname);
    route.fulfill({ contentType: 'text/javascript', body: fs.readFileSync(file) });
  });
  await page.goto(`${baseUrl}harness.html`);
  await page.waitForFunction(() => window.__ready === true);
}

// The game room in WebKitGTK: every game on the page launches from its card, runs its frame loop,
// takes keys, and Esc steps back to a closed room that draws no more frames.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, until } from './support/session.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.close();
});

/** Counts animation frames the page asks for. */
function countFrames() {
  const request = window.requestAnimationFrame.bind(window);
  window.__frames = 0;
  window.requestAnimationFrame = (callback) => request((time) => {
    window.__frames += 1;
    callback(time);
  });
}

const qa = (page) => page.evaluate(() => window.__kibboQa.get());
const frames = (page) => page.evaluate(() => window.__frames);
const dialogOpen = (page) => page.evaluate(() => document.querySelector('#game-dialog').open);

test('every game launches, runs, pauses and closes with Esc; a closed room draws nothing', async () => {
  const page = await session.open({ query: '?qa=1', before: countFrames });
  const cards = await page.evaluate(() => [...document.querySelectorAll('[data-launch-game], #launch-pong, #launch-pond')]
    .filter((el) => !el.hidden).map((el) => (el.id ? `#${el.id}` : `[data-launch-game="${el.dataset.launchGame}"]`)));
  assert.ok(cards.length >= 1, 'games on the page');
  for (const card of cards) {
    await page.click('.brand');
    await page.click(card);
    await until(() => dialogOpen(page), 5000, `${card} opening`);
    const kind = (await qa(page)).kind;
    assert.ok(kind, `${card} launched a game`);
    await page.click('#game-start');
    await until(async () => (await qa(page)).running, 5000, `${kind} running`);
    // Games that animate ask for frames while they run; the others draw on demand.
    const before = await frames(page);
    await new Promise((r) => setTimeout(r, 400));
    if ((await qa(page)).animating) assert.ok((await frames(page)) > before, `${kind} animating draws frames`);
    // The surface shows something.
    const painted = await page.evaluate(() => {
      const canvas = document.querySelector('#game-canvas');
      const probe = document.createElement('canvas');
      probe.width = 96;
      probe.height = 54;
      const context = probe.getContext('2d');
      context.drawImage(canvas, 0, 0, probe.width, probe.height);
      const pixels = context.getImageData(0, 0, probe.width, probe.height).data;
      const colours = new Set();
      for (let i = 0; i < pixels.length; i += 4 * 7) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
      return colours.size;
    });
    assert.ok(painted > 3, `${kind} drew its surface (${painted} colours)`);

    // Esc walks back: any open panel, then pause, then close.
    let presses = 0;
    while ((await dialogOpen(page)) && presses < 4) {
      await page.press('Escape');
      presses += 1;
      if (await dialogOpen(page)) {
        const state = await qa(page);
        if (state.paused) assert.equal(state.overlayHidden, false, `${kind} paused shows its overlay`);
      }
    }
    assert.equal(await dialogOpen(page), false, `${kind} closed with Esc in ${presses} presses`);
    assert.equal((await qa(page)).kind, null);
    const shared = await page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-shared-v3')));
    assert.ok(shared && shared.games && shared.games[kind], `${kind} recorded its play`);
  }
  const settled = await frames(page);
  await new Promise((r) => setTimeout(r, 500));
  assert.ok((await frames(page)) - settled <= 1, 'no frame loop once the room is closed');
  assert.deepEqual(await page.errors(), []);
});

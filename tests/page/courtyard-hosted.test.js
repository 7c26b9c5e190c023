// The Zire Viraz's sound through the real plug-in session (tools/bridge-host): the game's
// reports reach the soundscape voice as courtAudio about twelve times a second, effect ids reach
// the effect bank, and the silent mode leaves both inactive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './support/observe.js';
import {
  startBridgeHost, waitForStatus, recordBridgeSocket, receivedEvents, emittedEvents,
  freshDataDir, hostedBrowser,
} from './support/bridge-host.js';

const hosted = hostedBrowser();

// In the page before its script: the play time the room's frames hand the game (the room owns
// the only animation-frame loop and gives each frame at most 0.04 s), so the report count can be
// held to the game's clock however few frames a loaded machine runs.
function countPlayTime() {
  const request = window.requestAnimationFrame.bind(window);
  let last = null;
  window.__playSeconds = 0;
  window.requestAnimationFrame = (callback) => request((at) => {
    if (last !== null) window.__playSeconds += Math.min(0.04, Math.max(0, (at - last) / 1000));
    last = at;
    callback(at);
  });
}

/** A host, its page with the room's inspection hook, and the courtyard launched (not begun). */
async function hostedCourt(court) {
  // The shared game progress lives in the host's web storage file, read when the page is served.
  const dataDir = freshDataDir();
  const shared = { games: { expedition: { court } }, lastGame: 'expedition' };
  fs.writeFileSync(path.join(dataDir, 'page-storage.json'), JSON.stringify({ 'kibbo-games-shared-v3': JSON.stringify(shared) }));
  const host = await startBridgeHost({ dataDir });
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  await page.addInitScript(countPlayTime);
  const url = new URL(host.url);
  url.searchParams.set('qa', '1');
  await page.goto(url.href);
  await until(async () => (await receivedEvents(page, 'colorState')).length > 0);
  await page.click('[data-launch-game="expedition"]');
  return {
    host,
    page,
    async close() {
      await context.close();
      await host.stop();
    },
  };
}

const courtAudio = async (page) => (await emittedEvents(page, 'courtAudio')).map((event) => event.payload);

test('mode 2: reports keep the soundscape playing at the page\'s rate; pausing lets it go', async () => {
  const court = await hostedCourt({ audioMode: 2, audioVolume: 0.8, run: { room: 4, version: 3 } });
  const { page, host } = court;
  try {
    assert.equal(await page.inputValue('#court-audio-mode'), '2');
    await page.click('#game-start');
    const playing = await waitForStatus(host, (status) => status.court.active && status.court.soundscapeLevel > 0.2, { timeout: 10000 });
    // The plug-in holds its parameters as 32-bit floats.
    assert.deepEqual([playing.court.mode, playing.court.sfxEnabled], [2, true]);
    assert.ok(Math.abs(playing.court.volume - 0.8) < 1e-6, `volume ${playing.court.volume}`);
    // Long enough in the game's own time, however slowly a loaded machine hands out frames.
    await until(async () => (await page.evaluate(() => window.__playSeconds)) >= 1.5, 30000);
    const seconds = await page.evaluate(() => window.__playSeconds);
    const active = (await courtAudio(page)).filter((payload) => payload.active);
    // One report per 0.08 s of play, plus the ones forced by beginning.
    const expected = seconds / 0.08;
    assert.ok(seconds > 0.5 && Math.abs(active.length - expected) <= 3, `${active.length} reports in ${seconds.toFixed(2)} s of play`);
    assert.deepEqual(Object.keys(active.at(-1)).sort(), ['active', 'bells', 'echo', 'mode', 'motion', 'power', 'root', 'turn', 'view', 'volume']);
    assert.deepEqual({ ...active.at(-1), turn: 0 }, {
      active: true, mode: 2, volume: 0.8, root: 146.8324, turn: 0, view: 1, motion: 0, echo: 0, power: 0, bells: 0,
    });
    const status = await host.status();
    assert.equal(status.court.active, true);

    await page.click('#game-pause');
    assert.equal((await courtAudio(page)).at(-1).active, false);
    await waitForStatus(host, (s) => !s.court.active && !s.court.sfxEnabled && s.court.soundscapeLevel < 0.01, { timeout: 10000 });
  } finally {
    await court.close();
  }
});

test('mode 0 leaves the soundscape and the effects inactive; mode 1 plays effects without the soundscape', async () => {
  const court = await hostedCourt({ run: { room: 1, version: 3, player: 'a-arm-1' } });
  const { page, host } = court;
  try {
    await page.click('#game-start');
    await page.focus('#game-canvas');
    await page.keyboard.press('ArrowRight');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.ok((await courtAudio(page)).every((payload) => payload.active === false));
    assert.deepEqual(await emittedEvents(page, 'courtSfx'), []);
    let status = await host.status();
    assert.deepEqual([status.court.active, status.court.sfxEnabled, status.court.soundscapeLevel], [false, false, 0]);

    await page.selectOption('#court-audio-mode', '1');
    await waitForStatus(host, (s) => s.court.active && s.court.sfxEnabled && s.court.mode === 1);
    await page.focus('#game-canvas');
    await page.keyboard.press('ArrowLeft');
    await until(async () => (await emittedEvents(page, 'courtSfx')).length > 0);
    assert.deepEqual((await emittedEvents(page, 'courtSfx'))[0].payload, { id: 'footstep' });
    // A footstep is over in a seventh of a second; a gallery turn sounds long enough to be seen
    // in the plug-in's voice count.
    const qa = () => page.evaluate(() => window.__kibboQa.get());
    await until(async () => !(await qa()).animating);
    await page.keyboard.press('ArrowLeft');
    await until(async () => {
      const state = await qa();
      return !state.animating && state.snapshot.run.player === 'a-hub';
    });
    await page.keyboard.press('d');
    await until(async () => (await emittedEvents(page, 'courtSfx')).some((event) => event.payload.id === 'turn-red'));
    status = await waitForStatus(host, (s) => s.court.sfxVoices > 0);
    assert.ok(status.court.soundscapeLevel < 0.01, 'mode 1 keeps the soundscape silent');
  } finally {
    await court.close();
  }
});

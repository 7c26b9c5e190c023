// The game room inside the plug-in's session: the test host's KibboProcessor and loopback bridge
// with Chromium. Game tones reach the processor's tone voice, play time and progress reach the
// page state the processor keeps for the project.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './support/observe.js';
import {
  startBridgeHost, waitForStatus, recordBridgeSocket, receivedEvents, emittedEvents, hostedBrowser,
} from './support/bridge-host.js';

const hosted = hostedBrowser();

test('merge in the plug-in: tones sound in the processor, time and board are stored in the project', async () => {
  const host = await startBridgeHost();
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  try {
    await page.goto(host.url);
    await until(async () => (await receivedEvents(page, 'colorState')).length > 0);
    await page.click('#sound-toggle');
    await page.$eval('[data-launch-game="merge"]', (card) => card.click());
    await page.click('#game-start');

    // Each move plays a 70 ms tone; the status is read right after a key until one is caught sounding.
    let heard = false;
    const keys = ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown'];
    for (let i = 0; i < 40 && !heard; i += 1) {
      await page.keyboard.press(keys[i % 4]);
      heard = (await host.status()).toneSounding === true;
    }
    assert.ok(heard, 'the processor played a game tone');
    const tones = await emittedEvents(page, 'gameTone');
    assert.ok(tones.length > 0 && tones.every((e) => e.payload.frequency >= 80 && e.payload.frequency <= 1800));

    // Play on until the room has recorded a second of play (it records every 3 s while playing),
    // then pause: the pause records again and saves at once.
    const shared = () => page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-shared-v3')).games.merge);
    await until(async () => (await shared()).seconds >= 1, 60000);
    await page.keyboard.press('Escape');
    const { board, seconds } = await shared();
    const status = await waitForStatus(host, (s) => {
      const merge = JSON.parse(s.uiJson || '{}').games?.merge;
      return Boolean(merge && merge.seconds === seconds && merge.sessions === 1);
    });
    const stored = JSON.parse(status.uiJson);
    assert.deepEqual(stored.games.merge.board, board);
    assert.equal(stored.lastGame, 'merge');
  } finally {
    await context.close();
    await host.stop();
  }
});

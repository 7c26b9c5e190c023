// The work log and the tempo workbench inside the plug-in's session: the real processor and the
// loopback bridge of the test host (tools/bridge-host) with Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { watchToasts, until } from './support/observe.js';
import {
  startBridgeHost, recordBridgeSocket, receivedEvents, hostedBrowser,
} from './support/bridge-host.js';

const hosted = hostedBrowser();

const out = (page, name) => page.textContent(`#tempo-workbench [data-out="${name}"]`);
const manualBox = '#tempo-workbench [data-setting="manualBpm"]';

test('the host tempo drives the workbench and the desk; a typed 401 is refused and the tempo restored; the log saves into the project', async () => {
  const host = await startBridgeHost();
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  try {
    await page.goto(`${host.url}#tools`);
    await until(async () => (await receivedEvents(page, 'colorState')).length > 0);
    const toasts = await watchToasts(page);

    await host.playhead(128, true);
    await until(async () => (await out(page, 'source')) === '跟随宿主 · 128 BPM');
    assert.equal(await out(page, 'hostBpm'), '128 BPM');
    assert.ok(await page.isDisabled(manualBox));
    assert.ok(await page.isDisabled('#tools-bpm'));
    assert.equal(await out(page, 'quarter'), '468.75 ms');

    await host.playhead(0, false);
    await until(async () => (await out(page, 'source')) === '手动值 · 120 BPM');
    assert.ok(!(await page.isDisabled(manualBox)));

    await page.click('#tools-bpm');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('401');
    await page.keyboard.press('Enter');
    assert.equal((await toasts()).at(-1), '速度范围为 20–400 BPM');
    assert.equal(await page.inputValue('#tools-bpm'), '120');
    assert.equal(await page.inputValue(manualBox), '120');

    await page.click('.nav-button[data-page="notes"]');
    await page.fill('#worklog-panel [data-form="capture"][name="problem"]', '工程里的工作日志');
    await page.click('#worklog-panel .worklog-capture button[type="submit"]');
    await until(async () => (await host.status()).uiJson.includes('工程里的工作日志'));
    const stored = JSON.parse((await host.status()).uiJson);
    assert.equal(stored.bpm, 120, 'the refused 401 left no 40 behind');
    assert.equal(stored.worklog.entries[0].problem, '工程里的工作日志');
  } finally {
    await context.close();
    await host.stop();
  }
});

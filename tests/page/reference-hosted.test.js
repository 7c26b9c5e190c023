// The reference workspace inside the plug-in's session: the real page, the loopback bridge and the
// processor's compare player of the test host (tools/bridge-host), read through its status.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser } from './support/browser.js';
import { watchToasts, until } from './support/observe.js';
import { toneWav } from './support/audio-files.js';
import {
  bridgeHostAvailable, bridgeHostPath, startBridgeHost, waitForStatus, recordBridgeSocket, receivedEvents, emittedEvents,
} from './support/bridge-host.js';

const REFUSAL = '参考片段试听加载失败：请缩短片段或重新选择文件。';
let browser;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-reference-hosted-'));
const files = {
  a: path.join(dir, 'Mix.wav'),
  b: path.join(dir, 'Reference.wav'),
};

before(async () => {
  assert.ok(bridgeHostAvailable(), `build the native test host first: ${bridgeHostPath()}`);
  fs.writeFileSync(files.a, toneWav({ rate: 44100, seconds: 12, stereo: true }).bytes);
  fs.writeFileSync(files.b, toneWav({ rate: 48000, seconds: 10, frequency: 330 }).bytes);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const ref = (name) => `#reference-workspace [data-ref="${name}"]`;
const play = (slot) => `#reference-workspace [data-ref-action="play"][data-ref-slot="${slot}"]`;
const compare = async (host) => (await host.status()).compare;
const LONG = { timeout: 60000 };

async function hostedReference() {
  const host = await startBridgeHost();
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  await page.goto(`${host.url}#reference`);
  await until(async () => (await receivedEvents(page, 'colorState')).length > 0);
  return {
    host,
    page,
    async close() {
      await context.close();
      await host.stop();
    },
  };
}

async function choose(page, slot) {
  await page.setInputFiles(ref(`file-${slot}`), files[slot], LONG);
  await until(async () => (await page.textContent(ref(`status-${slot}`))).startsWith('已解码'), 60000);
}

test('two files install both slots; A to B switches the voice in place; loop off finishes', async () => {
  const { host, page, close } = await hostedReference();
  try {
    assert.equal(await page.textContent(ref('output')), '原生音频输出 · VST3');
    assert.equal((await compare(host)).loaded, false, 'mounting sends nothing');
    await choose(page, 'a');
    await choose(page, 'b');
    await waitForStatus(host, (s) => s.compare.loaded && s.compare.duration === 8, LONG);
    assert.equal((await receivedEvents(page, 'nativeMessage')).length, 0);

    await page.click(play('a'));
    await waitForStatus(host, (s) => s.compare.playing && s.compare.currentSlot === 0);
    await new Promise((r) => setTimeout(r, 600));
    await page.click(play('b'));
    await waitForStatus(host, (s) => s.compare.playing && s.compare.currentSlot === 1);
    // The switch is a select on the running voice (which keeps its position), not a new start.
    const sent = (await emittedEvents(page)).map((e) => e.name).filter((n) => n.startsWith('compare'));
    assert.deepEqual(sent.slice(-2), ['compareLive', 'compareSelect']);
    assert.equal(sent.filter((n) => n === 'comparePlay').length, 1);

    // A short segment with loop off: the page's clock ends it and the voice stops.
    await page.click('#reference-workspace [data-ref-action="stop"]');
    await page.$eval(ref('length'), (input) => {
      input.value = '1.5';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await waitForStatus(host, (s) => s.compare.loaded && s.compare.duration === 1.5 && !s.compare.playing, LONG);
    await page.uncheck(ref('loop'));
    await page.click('#reference-workspace [data-ref-action="rewind"]');
    await page.click(play('a'));
    await waitForStatus(host, (s) => s.compare.playing && s.compare.currentSlot === 0);
    await waitForStatus(host, (s) => !s.compare.playing, { timeout: 10000 });
    assert.equal(await page.textContent(ref('status')), '已到片段末尾（循环关闭）。');
  } finally {
    await close();
  }
});

test('live modes: the track or the reference, and back to plain on stop', async () => {
  const { host, page, close } = await hostedReference();
  try {
    await choose(page, 'a');
    await page.click('#reference-workspace [data-ref-source="track"]');
    await waitForStatus(host, (s) => s.compare.loaded && s.compare.playing && s.compare.liveMode === 1, LONG);
    assert.equal(await page.textContent(ref('status')), '正在听当前轨道；参考位置继续前进。');
    await page.click('#reference-workspace [data-ref-source="reference"]');
    await waitForStatus(host, (s) => s.compare.playing && s.compare.liveMode === 2);
    await page.click('#reference-workspace [data-ref-action="stop"]');
    await waitForStatus(host, (s) => !s.compare.playing && s.compare.liveMode === 0);
  } finally {
    await close();
  }
});

test('playback stops on page change, hiding and leaving; a refused load stops the kept pair', async () => {
  const { host, page, close } = await hostedReference();
  try {
    const toasts = await watchToasts(page);
    await choose(page, 'a');
    await choose(page, 'b');
    await waitForStatus(host, (s) => s.compare.loaded, LONG);
    const playing = async () => {
      await page.click(play('a'));
      await waitForStatus(host, (s) => s.compare.playing);
    };
    await playing();
    await page.click('.nav-button[data-page="tools"]');
    await waitForStatus(host, (s) => !s.compare.playing);
    await page.click('.nav-button[data-page="reference"]');

    await playing();
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitForStatus(host, (s) => !s.compare.playing);

    await playing();
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
    await waitForStatus(host, (s) => !s.compare.playing);

    // A load the plug-in refuses (sent by hand: the page's own checks never send one) leaves the
    // previous pair installed; the page hears the refusal and stops it.
    await playing();
    await page.evaluate(() => window.__JUCE__.backend.emitEvent('compareLoad', { duration: 8, slots: [{}, {}, {}] }));
    await until(async () => (await toasts()).includes(REFUSAL));
    await waitForStatus(host, (s) => s.compare.loaded && !s.compare.playing);
    assert.ok(await page.isDisabled(play('a')));
    assert.equal(await page.textContent(ref('status')), '播放器没有接受这两段音频。请缩短片段、换用 WAV，或检查原生试听是否可用。');
  } finally {
    await close();
  }
});

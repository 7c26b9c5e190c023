// The real native bridge: Chromium talking to KibboProcessor through the loopback server of the
// editor's session (tools/bridge-host), with the real page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import {
  startBridgeHost, freshDataDir, waitForStatus,
  recordBridgeSocket, receivedEvents, emittedEvents, hostedBrowser,
} from './support/bridge-host.js';

const COLOR_IDS = ['colorEnabled', 'colorDrive', 'colorTone', 'colorCutoff', 'colorMix', 'colorOutput',
  'colorStyle', 'colorQuality', 'colorMatch'];

const hosted = hostedBrowser();

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Opens the host's page in a fresh context with the socket recorder installed. */
async function openPage(url) {
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  const response = await page.goto(url);
  return { context, page, response };
}

async function waitForEvent(page, name, predicate = () => true, timeout = 5000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const match = (await receivedEvents(page, name)).find((e) => predicate(e.payload));
    if (match) return match;
    await sleep(40);
  }
  throw new Error(`no ${name} event matched within ${timeout} ms`);
}

const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__JUCE__.backend.emitEvent(n, p), [name, payload]);

/** A plug-in state blob as hosts store it: "VC2!", the XML's byte count, the XML, a zero byte. */
function stateBlob({ ui, params = {} }) {
  const escape = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const children = Object.entries(params).map(([id, value]) => `<PARAM id="${id}" value="${value}"/>`).join('');
  const xml = Buffer.from(`<?xml version="1.0" encoding="UTF-8"?> <COLOR ui="${escape(ui)}">${children}</COLOR>`, 'utf8');
  const head = Buffer.alloc(8);
  head.write('VC2!', 0, 'ascii');
  head.writeUInt32LE(xml.length + 1, 4);
  return Buffer.concat([head, xml, Buffer.from([0])]).toString('base64');
}

test('handshake without a stored profile: colour and host state at once, then five times a second', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    const first = await waitForEvent(page, 'colorState');
    for (const id of COLOR_IDS) assert.equal(typeof first.payload[id], 'number', id);
    for (const key of ['inputPeak', 'outputPeak', 'inputRms', 'outputRms', 'latency']) {
      assert.equal(typeof first.payload[key], 'number', key);
    }
    assert.ok(first.payload.latency > 0);
    const hostState = await waitForEvent(page, 'hostState');
    assert.deepEqual(Object.keys(hostState.payload).sort(), ['bpm', 'connected', 'playing']);

    const sentUiReady = (await emittedEvents(page)).map((e) => e.name);
    assert.equal(sentUiReady.filter((n) => n === 'uiReady').length, 1);

    await sleep(2000);
    const states = await receivedEvents(page, 'colorState');
    const window = states.filter((e) => e.at >= first.at && e.at <= first.at + 2000);
    assert.ok(window.length >= 7 && window.length <= 13, `${window.length} colorState events in 2 s`);
    assert.equal((await receivedEvents(page, 'restoreState')).length, 0, 'nothing was stored');

    // The test host feeds a 0.25 sine through the processor: the meters show it.
    const latest = (await receivedEvents(page, 'colorState')).at(-1).payload;
    assert.ok(latest.inputPeak > 0.2 && latest.inputPeak < 0.3, `input peak ${latest.inputPeak}`);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('handshake with a stored profile sends it first; a host restore while open sends it again', async () => {
  const host = await startBridgeHost();
  const stored = JSON.stringify({ notes: [{ id: 'a', text: '副歌前留半拍', done: false, date: 1 }], bpm: 97 });
  await host.restore(stateBlob({ ui: stored, params: { colorDrive: 4 } }));

  const { context, page } = await openPage(host.url);
  try {
    const restore = await waitForEvent(page, 'restoreState');
    assert.equal(restore.payload.json, stored);
    const names = (await receivedEvents(page)).map((e) => e.name);
    assert.equal(names[0], 'restoreState', 'the stored profile comes before the meters');
    const colour = await waitForEvent(page, 'colorState');
    assert.equal(colour.payload.colorDrive, 4);

    const later = JSON.stringify({ notes: [], bpm: 140 });
    await host.restore(stateBlob({ ui: later }));
    const second = await waitForEvent(page, 'restoreState', (p) => p.json === later);
    assert.equal(second.payload.json, later);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('colorParam moves the processor parameter, seen in the next colorState', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    await waitForEvent(page, 'colorState');
    await emit(page, 'colorParam', { id: 'colorDrive', value: 7.25, gesture: 'set' });
    await emit(page, 'colorParam', { id: 'colorCutoff', value: 50000, gesture: 'update' });
    await emit(page, 'colorParam', { id: 'colorNope', value: 1, gesture: 'set' });
    const state = await waitForEvent(page, 'colorState', (p) => p.colorDrive === 7.25 && p.colorCutoff === 20000 && p.colorMix === 1);
    assert.equal(state.payload.colorDrive, 7.25);
    assert.equal((await host.status()).params.colorDrive, 7.25);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('saveState is stored or refused with the native message', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    await waitForEvent(page, 'colorState');
    const good = JSON.stringify({ notes: [{ id: 'x', text: '留白' }], marker: 'from-test' });
    await emit(page, 'saveState', { json: good });
    await waitForStatus(host, (s) => s.uiJson === good);

    await emit(page, 'saveState', { json: '{"notes":"no list"}' });
    const refusal = await waitForEvent(page, 'nativeMessage');
    assert.equal(refusal.payload.message, '便签未保存：数据格式无效或内容过长。');
    assert.equal((await host.status()).uiJson, good, 'the refused text did not replace the stored one');
  } finally {
    await context.close();
    await host.stop();
  }
});

test('events arrive in the order the page emitted them', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    await waitForEvent(page, 'colorState');
    await page.evaluate(() => {
      const { backend } = window.__JUCE__;
      for (let i = 0; i <= 300; i += 1) {
        backend.emitEvent('colorParam', { id: 'colorTone', value: -6 + (i % 121) * 0.1, gesture: 'update' });
        backend.emitEvent('saveState', { json: JSON.stringify({ notes: [], n: i }) });
      }
      backend.emitEvent('colorParam', { id: 'colorTone', value: 2.5, gesture: 'update' });
    });
    const status = await waitForStatus(host, (s) => s.uiJson.includes('"n":300'));
    assert.equal(JSON.parse(status.uiJson).n, 300);
    assert.equal(status.params.colorTone, 2.5);
  } finally {
    await context.close();
    await host.stop();
  }
});

/** Base64 of interleaved little-endian float32 samples, made in the page as the duel does. */
const FLOAT32_CLIP = ([frames, channels, amplitude]) => {
  const samples = new Float32Array(frames * channels);
  for (let i = 0; i < samples.length; i += 1) samples[i] = Math.sin(i * 0.05) * amplitude;
  const bytes = new Uint8Array(samples.buffer);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 16384) binary += String.fromCharCode(...bytes.subarray(i, i + 16384));
  return btoa(binary);
};

test('previewSample: a real float32 clip is installed, a malformed one refused with its message', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    await waitForEvent(page, 'colorState');
    await page.evaluate((make) => {
      const data = (0, eval)(`(${make})`)([24000, 2, 0.4]);
      window.__JUCE__.backend.emitEvent('previewSample', { data, frames: 24000, channels: 2, sampleRate: 48000, loop: true, bpm: 120 });
    }, FLOAT32_CLIP.toString());
    const playing = await waitForStatus(host, (s) => s.preview.installed && s.preview.active && s.preview.running);
    assert.ok(playing.preview.installed);

    // One byte short of frames × channels × 4: refused, and the playing clip stays.
    await page.evaluate((make) => {
      const full = (0, eval)(`(${make})`)([1000, 1, 0.2]);
      const bytes = atob(full).slice(0, -1);
      window.__JUCE__.backend.emitEvent('previewSample', { data: btoa(bytes), frames: 1000, channels: 1, sampleRate: 44100 });
    }, FLOAT32_CLIP.toString());
    const refusal = await waitForEvent(page, 'nativeMessage');
    assert.equal(refusal.payload.message, '无法试听该采样，请尝试更短的音频文件。');
    assert.ok((await host.status()).preview.running);

    await emit(page, 'stopPreview', {});
    await waitForStatus(host, (s) => !s.preview.running && !s.preview.active);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('compareLive is limited to 0..2 and a 60 MB compareLoad arrives intact', async () => {
  const host = await startBridgeHost();
  const { context, page } = await openPage(host.url);
  try {
    await waitForEvent(page, 'colorState');
    for (const [mode, stored] of [[7, 2], [-3, 0], [1, 1], [undefined, 0]]) {
      await emit(page, 'compareLive', mode === undefined ? {} : { mode });
      await waitForStatus(host, (s) => s.compare.liveMode === stored);
    }

    // Two 30 s stereo 192 kHz slots of 16-bit PCM: 30 M Base64 characters each. The processor
    // accepts them only if every byte arrived (the decoded size must match exactly).
    const chars = await page.evaluate(() => {
      const frames = 192000 * 30;
      const slot = (seed) => {
        const samples = new Int16Array(frames * 2);
        for (let i = 0; i < samples.length; i += 1) samples[i] = ((i * seed) % 65536) - 32768;
        const bytes = new Uint8Array(samples.buffer);
        let binary = '';
        for (let i = 0; i < bytes.length; i += 16384) binary += String.fromCharCode(...bytes.subarray(i, i + 16384));
        return { data: btoa(binary), frames, channels: 2, sampleRate: 192000 };
      };
      const slots = [slot(7), slot(13)];
      window.__JUCE__.backend.emitEvent('compareLoad', { duration: 30, slots });
      return slots[0].data.length + slots[1].data.length;
    });
    assert.ok(chars > 60e6, `${chars} characters`);
    const loaded = await waitForStatus(host, (s) => s.compare.loaded, { timeout: 30000, interval: 200 });
    assert.equal(loaded.compare.duration, 30);
    assert.equal((await receivedEvents(page, 'nativeMessage')).length, 0);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('only the editor page is served: wrong token, wrong Host and foreign origins are refused', async () => {
  const host = await startBridgeHost();
  const wrongToken = await openPage(`http://127.0.0.1:${host.port}/?t=${'0'.repeat(32)}`);
  const wrongHost = await openPage(`http://localhost:${host.port}/?t=${host.token}`);
  const otherPath = await openPage(`http://127.0.0.1:${host.port}/index.js?t=${host.token}`);

  // A page from another origin that knows the token still cannot open the bridge socket.
  const foreign = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  const foreignContext = await hosted.newContext();
  const foreignPage = await foreignContext.newPage();
  try {
    assert.equal(wrongToken.response.status(), 403);
    assert.equal(wrongHost.response.status(), 403);
    assert.equal(otherPath.response.status(), 404);
    for (const { page } of [wrongToken, wrongHost, otherPath]) {
      assert.equal(await page.evaluate(() => typeof window.__JUCE__), 'undefined');
    }

    await foreignPage.goto(`http://127.0.0.1:${foreign.address().port}/`);
    const outcome = await foreignPage.evaluate((url) => new Promise((resolve) => {
      const socket = new WebSocket(url);
      socket.onopen = () => resolve('open');
      socket.onerror = () => resolve('refused');
      setTimeout(() => resolve('timeout'), 4000);
    }), `ws://127.0.0.1:${host.port}/?t=${host.token}`);
    assert.equal(outcome, 'refused');
  } finally {
    for (const { context } of [wrongToken, wrongHost, otherPath]) await context.close();
    await foreignContext.close();
    await new Promise((resolve) => foreign.close(resolve));
    await host.stop();
  }
});

test('hosted storage: one page writes, another reads it with a storage event, and it survives a restart', async () => {
  const dataDir = freshDataDir();
  let host = await startBridgeHost({ dataDir });
  const a = await openPage(host.url);
  const b = await openPage(host.url);
  try {
    await waitForEvent(a.page, 'colorState');
    await waitForEvent(b.page, 'colorState');
    await b.page.evaluate(() => {
      window.__storageEvents = [];
      window.addEventListener('storage', (e) => window.__storageEvents.push({ key: e.key, oldValue: e.oldValue, newValue: e.newValue }));
    });

    await a.page.evaluate(() => localStorage.setItem('bridge-test-key', '跨工程进度'));
    await b.page.waitForFunction(() => window.__storageEvents.some((e) => e.key === 'bridge-test-key'));
    const events = await b.page.evaluate(() => window.__storageEvents.filter((e) => e.key === 'bridge-test-key'));
    assert.deepEqual(events, [{ key: 'bridge-test-key', oldValue: null, newValue: '跨工程进度' }]);
    assert.equal(await b.page.evaluate(() => localStorage.getItem('bridge-test-key')), '跨工程进度');
    assert.equal(await a.page.evaluate(() => window.__storageEvents), undefined, 'the writer hears no event of its own');
  } finally {
    await a.context.close();
    await b.context.close();
    await host.stop();
  }

  host = await startBridgeHost({ dataDir });
  const c = await openPage(host.url);
  try {
    assert.equal(await c.page.evaluate(() => localStorage.getItem('bridge-test-key')), '跨工程进度');
  } finally {
    await c.context.close();
    await host.stop();
  }
});

test('the test host exits cleanly on quit', async () => {
  const host = await startBridgeHost();
  const { code, signal } = await host.stop();
  assert.equal(signal, null);
  assert.equal(code, 0);
});

// The real page inside the plug-in's session: KibboProcessor and the loopback bridge of the test
// host (tools/bridge-host) with Chromium, no stand-in anywhere between page and processor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { watchToasts, until } from './support/observe.js';
import { toneWav } from './support/audio-files.js';
import {
  startBridgeHost, waitForStatus,
  recordBridgeSocket, receivedEvents, emittedEvents, hostedBrowser,
} from './support/bridge-host.js';

const hosted = hostedBrowser();

/** A host and its page, ready (the page has sent uiReady and heard colorState). */
async function hostedPage(options = {}) {
  const host = await startBridgeHost(options);
  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  await page.goto(options.hash ? `${host.url}#${options.hash}` : host.url);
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

const storageOps = (page, key) => page.evaluate((k) => window.__socketLog
  .filter((m) => m.dir === 'out' && m.data && m.data.storage && m.data.storage.key === k)
  .map((m) => m.data.storage), key);

const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__JUCE__.backend.emitEvent(n, p), [name, payload]);

test('start-up: uiReady goes out last, once, and the stored profile is applied', async () => {
  const stored = JSON.stringify({ bpm: 97, notes: [{ id: 'n1', text: '项目里的便签', done: false, date: 1700000000000 }] });
  const host = await startBridgeHost();
  // The host loads a project before the editor opens.
  const xml = Buffer.from(`<?xml version="1.0" encoding="UTF-8"?> <COLOR ui="${stored.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"/>`);
  const head = Buffer.alloc(8);
  head.write('VC2!', 0, 'ascii');
  head.writeUInt32LE(xml.length + 1, 4);
  await host.restore(Buffer.concat([head, xml, Buffer.from([0])]).toString('base64'));

  const context = await hosted.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(recordBridgeSocket);
  try {
    await page.goto(host.url);
    await until(async () => (await page.inputValue('#quick-note')) === '项目里的便签');
    assert.equal(await page.inputValue('#bpm-input'), '97');
    const emitted = (await emittedEvents(page)).map((e) => e.name);
    assert.equal(emitted.filter((n) => n === 'uiReady').length, 1);
    assert.equal(emitted[0], 'uiReady', 'nothing is emitted before the page announces itself');
    assert.equal(await page.textContent('#storage-info'), '便签和偏好随插件状态保存到 DAW 工程。');
    // The restore itself saves nothing back.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await emittedEvents(page, 'saveState')).length, 0);
  } finally {
    await context.close();
    await host.stop();
  }
});

test('ten quick edits make one saveState, which the processor keeps; the shared entry is written only on game changes', async () => {
  const { host, page, close } = await hostedPage();
  try {
    await page.click('#quick-note');
    await page.fill('#quick-note', '');
    await page.keyboard.type('0123456789', { delay: 10 });
    await until(async () => (await host.status()).uiJson.includes('0123456789'));
    await new Promise((r) => setTimeout(r, 400));
    const saves = await emittedEvents(page, 'saveState');
    assert.equal(saves.length, 1, 'the clearing fill and the ten keystrokes fall within one debounce');
    assert.equal(JSON.parse(saves.at(-1).payload.json).notes[0].text, '0123456789');

    // The shared game progress went out once (the first save) and not again for note edits.
    const shared = await storageOps(page, 'kibbo-games-shared-v3');
    assert.equal(shared.length, 1);
    assert.deepEqual(Object.keys(JSON.parse(shared[0].value)).sort(), ['games', 'lastGame']);
  } finally {
    await close();
  }
  // ...and it is kept natively, in the test's web data folder.
  const file = path.join(host.dataDir, 'page-storage.json');
  assert.ok(JSON.parse(fs.readFileSync(file, 'utf8'))['kibbo-games-shared-v3']);
});

test('a connection that drops comes back by itself: queued events first, then the page announces itself again and its storage catches up', async () => {
  const { host, page, close } = await hostedPage();
  const other = await hosted.newContext();
  try {
    // Note when the page says it is cut off, however briefly.
    await page.evaluate(() => {
      window.__downNotices = [];
      new MutationObserver(() => {
        const banner = document.querySelector('[role="alert"].bridge-down');
        if (banner) window.__downNotices.push(banner.textContent);
      }).observe(document.body, { childList: true });
    });
    await page.evaluate(() => {
      window.__sockets.at(-1).close();
      window.__JUCE__.backend.emitEvent('stopPreview', { queued: true });
    });

    // While it is down: an edit and a storage write of this page, and a write of another page.
    await page.fill('#quick-note', '断线时写下的便签');
    await page.evaluate(() => localStorage.setItem('kibbo-own-write', 'mine'));
    const second = await other.newPage();
    await second.goto(host.url);
    await second.evaluate(() => localStorage.setItem('kibbo-written-elsewhere', 'theirs'));

    await until(async () => (await host.status()).uiJson.includes('断线时写下的便签'));
    await until(async () => (await page.evaluate(() => localStorage.getItem('kibbo-written-elsewhere'))) === 'theirs');
    assert.equal(await page.evaluate(() => localStorage.getItem('kibbo-own-write')), 'mine');
    assert.ok((await page.evaluate(() => window.__downNotices)).some((text) => text.includes('与插件的连接已中断')));
    assert.equal(await page.locator('.bridge-down').count(), 0, 'the notice goes once the page is back');

    const emitted = (await emittedEvents(page)).map((e) => e.name);
    assert.equal(emitted.filter((n) => n === 'uiReady').length, 2);
    const queued = (await emittedEvents(page)).findIndex((e) => e.name === 'stopPreview' && e.payload.queued);
    assert.ok(queued >= 0 && queued < emitted.lastIndexOf('uiReady'), 'what waited goes before the new announcement');
    await until(async () => (await receivedEvents(page, 'restoreState')).some((e) => e.payload.json.includes('断线时写下的便签')));
  } finally {
    await other.close();
    await close();
  }
});

test('the host tempo drives HOST SYNC, the badge and the tempo boxes', async () => {
  const { host, page, close } = await hostedPage();
  try {
    assert.equal(await page.textContent('#host-status'), '宿主已连接');
    await host.playhead(128, true);
    await until(async () => (await page.textContent('#bpm-mode')) === 'HOST SYNC');
    assert.equal(await page.textContent('#host-status'), '宿主播放中 · 已连接');
    assert.equal(await page.inputValue('#bpm-input'), '128');
    assert.ok(await page.isDisabled('#bpm-input'));
    assert.ok(await page.isDisabled('#tools-bpm'));

    await host.playhead(401, false);
    await until(async () => (await page.textContent('#bpm-mode')) === 'MANUAL');
    assert.equal(await page.textContent('#host-status'), '宿主已连接');
    assert.ok(!(await page.isDisabled('#bpm-input')));
    assert.equal(await page.inputValue('#bpm-input'), '120', 'the manual tempo was never overwritten');

    await host.playhead('off');
    await until(async () => (await page.textContent('#host-status')) === '独立运行模式');
  } finally {
    await close();
  }
});

test('a native refusal becomes a toast', async () => {
  const { page, close } = await hostedPage();
  try {
    const toasts = await watchToasts(page);
    await emit(page, 'saveState', { json: '{"notes":{}}' });
    await until(async () => (await toasts()).includes('便签未保存：数据格式无效或内容过长。'));
  } finally {
    await close();
  }
});

test('colour panel: a drag moves the parameter with begin/update/end, presets, undo and A/B reach the processor', async () => {
  const { host, page, close } = await hostedPage({ hash: 'color' });
  try {
    const slider = page.locator('#track-color input[type="range"]').first();
    const box = await slider.boundingBox();
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let x = 0.1; x <= 0.5; x += 0.1) await page.mouse.move(box.x + box.width * x, box.y + box.height / 2, { steps: 2 });
    await page.mouse.up();
    const drive = (await emittedEvents(page, 'colorParam')).filter((e) => e.payload.id === 'colorDrive');
    assert.equal(drive[0].payload.gesture, 'begin');
    assert.equal(drive.at(-1).payload.gesture, 'end');
    assert.ok(drive.slice(1, -1).length > 0 && drive.slice(1, -1).every((e) => e.payload.gesture === 'update'));
    const dragged = drive.at(-1).payload.value;
    assert.ok(dragged > 5 && dragged < 13, `drive ${dragged}`);
    await waitForStatus(host, (s) => Math.abs(s.params.colorDrive - dragged) < 0.01);

    // "磁带" sets all nine values at once.
    await page.click('#track-color [data-style="1"]');
    const tape = await waitForStatus(host, (s) => s.params.colorStyle === 1 && s.params.colorDrive === 7);
    const near = (a, b) => Math.abs(a - b) < 1e-6;
    assert.ok(near(tape.params.colorTone, -1) && near(tape.params.colorCutoff, 8000)
      && near(tape.params.colorMix, 0.75) && near(tape.params.colorOutput, -1.5), JSON.stringify(tape.params));

    await page.click('#track-color [data-action="undo"]');
    await waitForStatus(host, (s) => s.params.colorStyle === 0 && Math.abs(s.params.colorDrive - dragged) < 0.01);

    // A keeps the dragged drive; B starts from the defaults; back to A restores it.
    await page.click('#track-color [data-action="b"]');
    await waitForStatus(host, (s) => s.params.colorDrive === 0);
    await page.click('#track-color [data-action="a"]');
    await waitForStatus(host, (s) => Math.abs(s.params.colorDrive - dragged) < 0.01);

    // The test host plays a 0.25 sine through the processor: the input meter shows it.
    await until(async () => /^-12\.\d peak/.test(await page.textContent('#color-in-text')));
  } finally {
    await close();
  }
});

test('colour values set from the page are what the host saves in the project', async () => {
  const { host, page, close } = await hostedPage({ hash: 'color' });
  try {
    await page.click('#track-color #color-enabled');
    await page.click('#track-color [data-style="3"]');
    await waitForStatus(host, (s) => s.params.colorStyle === 3 && s.params.colorEnabled === 1);
    const blob = Buffer.from(await host.state(), 'base64');
    assert.equal(blob.subarray(0, 4).toString('ascii'), 'VC2!');
    const xml = blob.subarray(8, 8 + blob.readUInt32LE(4) - 1).toString('utf8');
    const value = (id) => Number(new RegExp(`<PARAM id="${id}" value="([^"]+)"`).exec(xml)[1]);
    const expected = { colorEnabled: 1, colorStyle: 3, colorDrive: 12, colorTone: 1, colorCutoff: 11000, colorMix: 0.7, colorOutput: -2 };
    for (const [id, v] of Object.entries(expected)) assert.ok(Math.abs(value(id) - v) < 1e-6, `${id} saved as ${value(id)}`);
  } finally {
    await close();
  }
});

test('duel: a demo kick is auditioned by the plug-in and "停止试听 ■" stops it', async () => {
  const { host, page, close } = await hostedPage({ hash: 'duel' });
  try {
    await page.click('#demo-samples');
    await page.waitForSelector('#duel-arena:not([hidden])');
    const started = Date.now();
    await page.click('[data-slot="0"]');
    await waitForStatus(host, (s) => s.preview.installed && s.preview.running && s.preview.active);
    const audition = (await emittedEvents(page, 'previewSample')).at(-1).payload;
    assert.equal(audition.loop, true);
    assert.equal(audition.bpm, 120);
    assert.equal(audition.channels, 1);
    assert.ok(Date.now() - started < 5000);

    await page.click('#stop-audition');
    await waitForStatus(host, (s) => !s.preview.running);
  } finally {
    await close();
  }
});

test('a clip longer than 30 s is refused by the plug-in and the page says so', async () => {
  const { host, page, close } = await hostedPage();
  try {
    const toasts = await watchToasts(page);
    await page.evaluate(() => {
      const frames = 8000 * 31;
      const bytes = new Uint8Array(frames * 4);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 16384) binary += String.fromCharCode(...bytes.subarray(i, i + 16384));
      window.__JUCE__.backend.emitEvent('previewSample', { data: btoa(binary), frames, channels: 1, sampleRate: 8000, loop: false, bpm: 120 });
    });
    await until(async () => (await toasts()).includes('无法试听该采样，请尝试更短的音频文件。'));
    assert.equal((await host.status()).preview.installed, false);
  } finally {
    await close();
  }
});

test('collection: add, list, patch, prepare and preview a clip; a preview stopped at once stays silent', async () => {
  const { host, page, close } = await hostedPage();
  try {
    // Ten seconds: long enough that the stop right behind a preview arrives while it decodes.
    const wav = toneWav({ rate: 44100, seconds: 10, stereo: true }).bytes.toString('base64');
    const results = await page.evaluate(async (data) => {
      const { backend } = window.__JUCE__;
      const pending = new Map();
      backend.addEventListener('libraryResult', (answer) => pending.get(answer.requestId)?.(answer));
      const request = (action, keys) => new Promise((resolve) => {
        const requestId = crypto.randomUUID();
        pending.set(requestId, resolve);
        backend.emitEvent('libraryRequest', { action, requestId, ...keys });
      });
      const id = crypto.randomUUID();
      const added = await request('add', { entry: { id, name: 'tone.wav', source: 'import', type: 'audio/wav', created: 0, foo: 1 }, data });
      const listed = await request('list', {});
      const patched = await request('patch', { id, patch: { favorite: true, note: '亮一点' } });
      const prepared = await request('prepare', { data, name: 'tone' });
      const refused = await request('prepare', { data: 'bm90IGEgd2F2', name: 'x' });
      return { id, added, listed, patched, prepared, refused };
    }, wav);

    assert.equal(results.added.value.id, results.id);
    assert.ok(!('foo' in results.added.value));
    assert.ok(results.added.value.created > 1e12);
    assert.equal(results.listed.value.length, 1);
    assert.equal(results.patched.value.favorite, true);
    assert.equal(results.patched.value.note, '亮一点');
    assert.match(results.prepared.value, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.equal(results.refused.error, 'WAV 片段无效。');
    assert.ok(fs.existsSync(path.join(host.libraryDir, 'exports', results.prepared.value, 'tone.wav')));

    const token = results.prepared.value;
    await page.evaluate((t) => {
      window.__JUCE__.backend.emitEvent('libraryPreview', { token: t, volume: 0.8, loop: false });
      window.__JUCE__.backend.emitEvent('stopPreview', {});
    }, token);
    await new Promise((r) => setTimeout(r, 800));
    // When the stop is handled before the decode ends nothing is installed (the native unit test
    // pins that order down); here the stop may also land just after, and then the clip fades
    // out within 128 samples. Either way nothing is playing.
    const stopped = (await host.status()).preview;
    assert.equal(stopped.running, false);
    assert.equal(stopped.active, false);
    assert.ok(stopped.position < 4410, `played ${stopped.position} frames`);

    await emit(page, 'libraryPreview', { token, volume: 0.8, loop: true });
    await waitForStatus(host, (s) => s.preview.installed && s.preview.running);
    assert.equal((await receivedEvents(page, 'nativeMessage')).length, 0);
  } finally {
    await close();
  }
});

// The sound collection in the page: standalone against IndexedDB (surviving a reload), and through
// a stand-in bridge with an in-page collection store whose answers a test can hold back, so the
// races between selections, renders, prepares and plays run under a controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession } from './support/session.js';
import { sentEvents } from './support/fake-backend.js';
import { watchToasts, until } from './support/observe.js';
import { makeWav, toneWav } from './support/audio-files.js';
import { fixtureChannels, checksum, GOLDEN } from './support/sample-fixtures.js';
import { ROOT } from './support/build.js';

const START = Date.parse('2026-03-02T09:00:00Z');
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

/** Runs in the page before its scripts (one self-contained function, as init scripts must be). */
function pageSpies(seed) {
  /**
   * Runs in the page after the stand-in bridge: answers libraryRequest like the plug-in's store,
   * from memory. Actions named in `__library.hold` wait in `__library.held` until released.
   */
  function installFakeLibrary(records) {
    const backend = window.__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    const lib = { records: records || [], audio: {}, hold: new Set(), held: [], requests: [], prepared: [] };
    window.__library = lib;
    const copy = (value) => JSON.parse(JSON.stringify(value));
    function handle(p) {
      const index = lib.records.findIndex((r) => r.id === p.id);
      switch (p.action) {
        case 'list':
          return { value: copy(lib.records) };
        case 'add': {
          const record = { ...copy(p.entry), created: Date.now(), updated: Date.now() };
          lib.records.push(record);
          lib.audio[record.id] = p.data;
          return { value: copy(record) };
        }
        case 'patch':
          if (index < 0) return { error: '素材记录不存在。' };
          Object.assign(lib.records[index], copy(p.patch), { updated: Date.now() });
          return { value: copy(lib.records[index]) };
        case 'load':
          if (!lib.audio[p.id]) return { error: '音频文件已丢失，请重新定位。' };
          return { value: { data: lib.audio[p.id], type: lib.records[index].type } };
        case 'replace':
          lib.audio[p.id] = p.data;
          return { value: true };
        case 'prepare':
          lib.prepared.push({ name: p.name, bytes: p.data.length });
          return { value: `00000000-0000-0000-0000-${String(lib.prepared.length).padStart(12, '0')}` };
        default:
          return { error: '未知素材操作。' };
      }
    }
    backend.emitEvent = (name, payload) => {
      emit(name, payload);
      if (name !== 'libraryRequest') return;
      lib.requests.push(payload.action);
      const reply = () => window.__fakeBridge.dispatch('libraryResult', { requestId: payload.requestId, ...handle(payload) });
      if (lib.hold.has(payload.action)) lib.held.push({ action: payload.action, reply });
      else Promise.resolve().then(reply);
    };
    lib.release = (action, latest = false) => {
      const matching = lib.held.filter((h) => h.action === action);
      const chosen = latest ? matching.at(-1) : matching[0];
      if (chosen) lib.held.splice(lib.held.indexOf(chosen), 1)[0].reply();
    };
  }

  /** Counts render workers and, while `__workers.hold` is set, keeps their answers back. */
  function spyOnWorkers() {
    const Native = window.Worker;
    const spy = { made: 0, terminated: 0, hold: false, held: [] };
    window.__workers = spy;
    window.Worker = function Worker(url) {
      const worker = new Native(url);
      spy.made += 1;
      const face = {
        dead: false,
        onmessage: null,
        onerror: null,
        postMessage: (message, transfer) => worker.postMessage(message, transfer),
        terminate() {
          spy.terminated += 1;
          face.dead = true;
          worker.terminate();
        },
      };
      worker.onmessage = (event) => {
        const deliver = () => {
          if (!face.dead && face.onmessage) face.onmessage(event);
        };
        if (spy.hold) spy.held.push(deliver);
        else deliver();
      };
      worker.onerror = (event) => face.onerror && face.onerror(event);
      return face;
    };
    spy.release = () => spy.held.splice(0).forEach((deliver) => deliver());
  }

  function spyOnAudio() {
    const decode = BaseAudioContext.prototype.decodeAudioData;
    const start = AudioBufferSourceNode.prototype.start;
    window.__decodes = 0;
    window.__starts = 0;
    BaseAudioContext.prototype.decodeAudioData = function decodeAudioData(...args) {
      window.__decodes += 1;
      return decode.apply(this, args);
    };
    AudioBufferSourceNode.prototype.start = function startSource(...args) {
      window.__starts += 1;
      return start.apply(this, args);
    };
  }

  spyOnAudio();
  spyOnWorkers();
  if (window.__JUCE__) installFakeLibrary(seed);
}

// Only one page at a time: an idle page left open still draws, and slows the next test.
let previous = null;
async function open({ hosted = false, clock, seed, hash = 'collection' } = {}) {
  await previous?.close();
  const opened = await session.open({ hosted, clock, hash, before: pageSpies, beforeArg: seed || null });
  previous = opened.context;
  opened.toasts = await watchToasts(opened.page);
  return opened;
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-collection-'));
function files(list) {
  return list.map(({ name, bytes }) => {
    const target = path.join(tmp, name);
    fs.writeFileSync(target, bytes);
    return target;
  });
}

const tone = (name, options) => ({ name, bytes: toneWav(options).bytes });
const text = (page, selector) => page.textContent(selector);
const statusIs = (page, pattern) => until(async () => pattern.test(await text(page, '#shelf-status')));
const readyText = /声音已就绪/;

/** With a paused clock: waits for a render to be scheduled, lets the debounce pass, waits for it. */
async function renderNow(page) {
  await statusIs(page, /正在处理声音/);
  await page.clock.runFor(400);
  await statusIs(page, readyText);
}

async function importAndWait(page, list, { clock = false } = {}) {
  await page.setInputFiles('#shelf-files', files(list));
  if (clock) await renderNow(page);
  else await statusIs(page, readyText);
}

const lab = (page, mode) => page.click(`.lab-mode[data-mode="${mode}"]`);
const slide = (page, group, key, value) => page.$eval(`input[data-group="${group}"][data-key="${key}"]`, (input, v) => {
  input.value = String(v);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}, value);
const library = (page) => page.evaluate(() => window.__library);
const workers = (page) => page.evaluate(() => ({ made: window.__workers.made, terminated: window.__workers.terminated }));

test('the kernel renders the pinned bytes on the page\'s main thread and in its worker', async () => {
  const { page } = await open({ hash: '' });
  const source = fs.readFileSync(path.join(ROOT, 'web/sample-processing.js'), 'utf8');
  await page.addScriptTag({ type: 'module', content: `${source}\nwindow.__processing = { sampleKernel, createSampleRenderer };` });
  await page.waitForFunction(() => window.__processing);
  const input = fixtureChannels().map((channel) => Array.from(channel));
  const results = await page.evaluate(async ([channels, cases]) => {
    const { sampleKernel, createSampleRenderer } = window.__processing;
    const make = () => channels.map((c) => Float32Array.from(c));
    const renderer = createSampleRenderer();
    const out = [];
    for (const g of cases) {
      const recipe = { rate: 48000, edit: g.edit, processing: g.processing, granular: g.granular };
      const main = sampleKernel({ channels: make(), ...recipe });
      const worker = await renderer.render({ channels: make(), ...recipe });
      out.push([main, worker].map((o) => o.channels.map((c) => Array.from(c))));
    }
    return out;
  }, [input, GOLDEN]);
  results.forEach(([main, worker], i) => {
    const sum = (chs) => checksum(chs.map((c) => Float32Array.from(c)));
    assert.equal(sum(main), GOLDEN[i].checksum, `${GOLDEN[i].name} on the main thread`);
    assert.equal(sum(worker), GOLDEN[i].checksum, `${GOLDEN[i].name} in the worker`);
  });
});

test('standalone: import, edit, star, note and keep-as-new survive a reload in IndexedDB', async () => {
  const { page, toasts, errors } = await open();
  assert.equal(await text(page, '#shelf-empty-title'), '把选中的声音，留在手边。');
  assert.equal(await text(page, '#shelf-drag'), '下载 WAV ↗');
  await importAndWait(page, [tone('kick.final.wav', { seconds: 1.5, stereo: true }), { name: 'notes.txt', bytes: Buffer.from('hi') }]);
  assert.ok((await toasts()).includes('请选择 WAV 或 MP3 文件。'));
  assert.ok((await toasts()).includes('已加入制作候选箱。'));
  assert.equal(await text(page, '#shelf-count'), '1 个本机素材');
  assert.equal(await text(page, '#shelf-format'), '立体声 · 48.0 kHz · 1.50 秒');
  assert.equal(await text(page, '#shelf-origin'), '本机导入');
  assert.equal(await text(page, '.shelf-row-meta'), '本机导入 · 1.50 s');

  // Trim by typing, process, note and star.
  await page.fill('#shelf-start', '0.25');
  await page.fill('#shelf-fadeOut', '40');
  await lab(page, 'process');
  await slide(page, 'processing', 'pitch', 12);
  await statusIs(page, readyText);
  assert.match(await text(page, '.lab-result-text'), /^0\.625 秒 · /);
  assert.equal(await text(page, '#shelf-selected'), '已选 1.250 秒');
  await page.fill('#shelf-note', '副歌前的<b>过渡</b>');
  await page.click('#shelf-star');
  await until(async () => (await text(page, '.shelf-row-meta')).startsWith('★ · '));

  // Keep the processed clip as a new sound: it is selected, named by the mode and remembers why.
  await page.click('#shelf-keep');
  await until(async () => (await text(page, '#shelf-count')) === '2 个本机素材');
  await until(async () => (await text(page, '#shelf-name')) === 'kick.final-处理.wav');
  assert.equal(await text(page, '#shelf-origin'), '处理后的素材');
  assert.equal(await page.inputValue('#shelf-note'), '来自 kick.final.wav · 已渲染裁切、处理与淡变');
  await statusIs(page, readyText);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shelf-drag')]);
  assert.equal(download.suggestedFilename(), 'kick.final-处理-clip.wav');

  await page.reload();
  await until(async () => (await text(page, '#shelf-count')) === '2 个本机素材');
  const rows = await page.$$eval('.shelf-row-name', (els) => els.map((el) => el.textContent));
  assert.deepEqual(rows, ['kick.final-处理.wav', 'kick.final.wav']);
  await page.click('.shelf-row >> nth=1');
  await until(async () => (await text(page, '#shelf-name')) === 'kick.final.wav');
  await statusIs(page, readyText);
  assert.equal(await page.inputValue('#shelf-note'), '副歌前的<b>过渡</b>');
  assert.equal(await page.inputValue('#shelf-start'), '0.250');
  assert.equal(await page.inputValue('#shelf-fadeOut'), '40');
  assert.equal(await page.getAttribute('#shelf-star', 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute('.lab-mode[data-mode="process"]', 'aria-pressed'), 'true');
  assert.deepEqual(errors, []);
});

test('standalone: files over the limits are refused before any sample is decoded', async () => {
  const { page, toasts } = await open();
  // 60 MB: refused on its size.
  const big = Buffer.alloc(60 * 1024 * 1024);
  big.set(toneWav({ seconds: 0.01 }).bytes.subarray(0, 44));
  // 263 s of 48 kHz stereo fits in 52 MB as a file but not in 96 MB decoded.
  const frames = 263 * 48000;
  const long = Buffer.alloc(44 + frames * 4);
  makeWav({ rate: 48000, frames: 1, channels: [() => 0, () => 0] }).bytes.copy(long, 0, 0, 44);
  long.writeUInt32LE(36 + frames * 4, 4);
  long.writeUInt32LE(frames * 4, 40);
  await page.setInputFiles('#shelf-files', files([{ name: 'big.wav', bytes: big }, { name: 'long.wav', bytes: long }]));
  await until(async () => (await toasts()).length >= 2);
  assert.deepEqual(await toasts(), ['请选择小于 52 MB 的音频文件。', '素材解码后超出内存预算，请使用较低采样率或较短素材。']);
  assert.equal(await page.evaluate(() => window.__decodes), 0);
  assert.equal(await text(page, '#shelf-list'), '还没有候选素材。');
  await page.click('#shelf-duel');
  assert.equal(await page.getAttribute('#page-duel', 'class'), 'page active');
});

test('standalone: 30 files add the first 24; the view plays through Web Audio and stops itself', async () => {
  const { page, toasts } = await open({ clock: START });
  const list = Array.from({ length: 30 }, (_, i) => tone(`t${String(i).padStart(2, '0')}.wav`, { seconds: 0.05, frequency: 200 + i }));
  await page.setInputFiles('#shelf-files', files(list));
  await until(async () => (await toasts()).filter((t) => t === '已加入制作候选箱。').length === 24, 60000);
  await renderNow(page);
  assert.equal(await text(page, '#shelf-count'), '24 个本机素材');
  assert.equal(await text(page, '#shelf-name'), 't23.wav', 'the last added sound is selected');

  await page.uncheck('#shelf-loop');
  await page.click('#shelf-play');
  await until(async () => (await page.evaluate(() => window.__starts)) === 1);
  assert.equal(await text(page, '#shelf-play'), '■ 停止');
  await page.clock.runFor(50 + 79);
  assert.equal(await text(page, '#shelf-play'), '■ 停止');
  await page.clock.runFor(2);
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');

  // Keys move the start by 10 ms; the end handle dragged past the start stops one sample after it.
  await page.focus('#shelf-wave');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.inputValue('#shelf-start'), '0.010');
  const handle = await page.locator('.shelf-handle[data-handle="end"]').boundingBox();
  const wave = await page.locator('#shelf-wave').boundingBox();
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(wave.x + 2, handle.y + 5, { steps: 4 });
  await page.mouse.up();
  assert.equal(await text(page, '#shelf-selected'), '已选 0.000 秒');
  assert.equal(await page.inputValue('#shelf-end'), '0.010');
  assert.equal(await page.inputValue('#shelf-fadeIn'), '0');
  await until(async () => (await text(page, '#shelf-saved')) === '已保存到本机候选箱');
});

test('the duel\'s winners join the collection as duel sounds with their story', async () => {
  const { page } = await open();
  await page.click('[data-page="duel"]');
  await page.setInputFiles('#sample-files', files([tone('a.wav', { seconds: 0.1 }), tone('b.wav', { seconds: 0.12, frequency: 330 })]));
  await page.waitForSelector('#duel-arena:not([hidden])');
  await page.click('#keep-both');
  const name = await text(page, '#winner-list .winner-row:nth-child(1) .winner-name');
  await page.click('#winner-list .winner-row:nth-child(1) .winner-keep');
  await until(async () => (await text(page, '#winner-list .winner-row:nth-child(1) .winner-keep')) === '已加入 ✓');
  assert.equal(await page.isDisabled('#winner-list .winner-row:nth-child(1) .winner-keep'), true);
  // Undo and redo keep the mark.
  await page.click('#winner-undo button');
  await page.click('#keep-both');
  assert.equal(await text(page, '#winner-list .winner-row:nth-child(1) .winner-keep'), '已加入 ✓');

  await page.click('[data-page="collection"]');
  await until(async () => (await text(page, '#shelf-name')) === name);
  assert.equal(await text(page, '#shelf-origin'), '采样对决');
  assert.equal(await page.inputValue('#shelf-note'), '采样对决胜出 · 2 个候选 · 1 轮选择');
});

test('hosted: records from elsewhere show their names and notes as text, never as markup', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const seed = [{
    id: '11111111-1111-4111-8111-111111111111', name: hostile, note: '<b>bold</b>', use: '', source: '<i>x</i>',
    projectId: 'other', projectName: '<script>window.__pwned=2</script>', favorite: true, type: 'audio/wav',
    audio: { duration: 1, sampleRate: 48000, channels: 1 }, created: 1, updated: 1, recipe: { beds: ['<b>'], seed: 3 },
  }];
  const { page, toasts } = await open({ hosted: true, seed });
  await until(async () => (await text(page, '#shelf-count')) === '1 个本机素材');
  assert.equal(await text(page, '#shelf-empty-title'), '为这个工程，留下新的声音。');
  assert.equal(await text(page, '#shelf-empty-import'), '导入声音');
  assert.equal(await text(page, '#shelf-list'), '这里还没有素材。试试「全部」，或导入声音。');
  await page.click('.shelf-tab[data-filter="all"]');
  await page.click('.shelf-row');
  await until(async () => (await text(page, '#shelf-name')) === hostile);
  assert.equal(await text(page, '.shelf-row-name'), hostile);
  assert.equal(await page.inputValue('#shelf-note'), '<b>bold</b>');
  assert.equal(await text(page, '#shelf-owner'), '归属：<script>window.__pwned=2</script>');
  assert.equal(await page.$$eval('#sound-library img, #sound-library b, #sound-library script', (els) => els.length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await until(async () => (await text(page, '#shelf-loading')) === '音频文件已丢失，请重新定位。');

  // The garden's recipe goes out as indented JSON.
  await page.click('#shelf-recipe');
  const [recipe] = await sentEvents(page, 'exportText');
  assert.deepEqual(recipe.payload, { name: 'Kibbo-Garden-recipe.json', text: JSON.stringify(seed[0].recipe, null, 2) });

  // Relinking brings the audio back with its new facts.
  assert.equal(await page.isVisible('#shelf-relink'), true);
  await page.setInputFiles('#shelf-relink-file', files([tone('found.wav', { seconds: 0.5, stereo: true })]));
  await until(async () => (await toasts()).includes('已重新连接素材。'));
  await until(async () => (await text(page, '#shelf-format')) === '立体声 · 48.0 kHz · 0.50 秒');
  const relinked = (await library(page)).records[0];
  assert.deepEqual(relinked.audio, { duration: 0.5, sampleRate: 48000, channels: 2 });
  assert.deepEqual([relinked.edit.start, relinked.edit.end], [0, 0.5]);

  // Another project's sound can be taken into this one.
  assert.equal(await page.isVisible('#shelf-adopt'), true);
  await page.click('#shelf-adopt');
  await until(async () => (await library(page)).records[0].projectName === '未命名工程');
  assert.equal(await page.isVisible('#shelf-adopt'), false);
  assert.equal(await text(page, '#shelf-owner'), '归属：未命名工程');
});

test('hosted races: a burst of edits renders once and prepares nothing until the clip is played', async () => {
  const { page } = await open({ hosted: true, clock: START });
  await importAndWait(page, [tone('kick.wav', { seconds: 0.6, stereo: true })], { clock: true });
  const before = await workers(page);

  await lab(page, 'process');
  for (let i = 1; i <= 6; i += 1) {
    await slide(page, 'processing', 'gainDb', -i);
    await page.clock.runFor(100);
  }
  await page.fill('#shelf-note', 'fill');
  await page.clock.runFor(299);
  const patches = () => page.evaluate(() => window.__library.requests.filter((a) => a === 'patch').length);
  assert.equal(await patches(), 0, 'field saves wait 300 ms after the last change');
  await page.clock.runFor(1);
  await until(async () => (await patches()) === 1);
  const stored = (await library(page)).records[0];
  assert.equal(stored.note, 'fill');
  assert.equal(stored.processing.gainDb, -6);
  assert.equal(stored.processing.mode, 'process');
  await page.clock.runFor(100);
  await statusIs(page, readyText);
  const after = await workers(page);
  assert.equal(after.made - before.made, 1, 'one render for the whole burst');
  assert.equal(after.terminated, after.made, 'every worker is ended');
  assert.equal((await library(page)).prepared.length, 0, 'nothing prepared while editing');

  await page.click('#shelf-play');
  await until(async () => (await sentEvents(page, 'libraryPreview')).length === 1);
  const [preview] = await sentEvents(page, 'libraryPreview');
  assert.deepEqual(preview.payload, { token: '00000000-0000-0000-0000-000000000001', volume: 0.75, loop: true });
  assert.deepEqual((await library(page)).prepared.map((p) => p.name), ['kick-处理.wav']);
  // Saving the same clip reuses its token.
  await page.click('#shelf-save');
  await until(async () => (await sentEvents(page, 'librarySave')).length === 1);
  assert.equal((await sentEvents(page, 'librarySave'))[0].payload.token, preview.payload.token);
  assert.equal((await library(page)).prepared.length, 1);
  // Changing the volume while playing stops, and tells the plug-in.
  await page.$eval('#shelf-volume', (input) => { input.value = '40'; input.dispatchEvent(new Event('change')); });
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');
  assert.equal((await sentEvents(page, 'stopPreview')).length >= 1, true);
});

test('hosted races: a newer change cancels the render in flight and its result never shows', async () => {
  const { page } = await open({ hosted: true, clock: START });
  await importAndWait(page, [tone('pad.wav', { seconds: 1.2 })], { clock: true });
  await page.evaluate(() => { window.__workers.hold = true; });
  await lab(page, 'process');
  await slide(page, 'processing', 'pitch', 12);
  await page.clock.runFor(400);
  await until(async () => (await page.evaluate(() => window.__workers.made)) === 2);
  // The half-length render is in flight; a newer change ends it.
  await slide(page, 'processing', 'pitch', -12);
  assert.equal((await workers(page)).terminated, 2);
  await page.evaluate(() => window.__workers.release());
  assert.match(await text(page, '#shelf-status'), /正在处理声音/);
  await page.evaluate(() => { window.__workers.hold = false; });
  await page.clock.runFor(400);
  await statusIs(page, readyText);
  assert.match(await text(page, '.lab-result-text'), /^2\.400 秒/);

  // A preset is a starting point for both recipes; reset returns to the plain source.
  await page.selectOption('.lab-preset', 'shards');
  assert.equal(await page.getAttribute('.lab-mode[data-mode="granular"]', 'aria-pressed'), 'true');
  assert.equal(await text(page, '[data-value-for="granular.size"]'), '35 ms');
  assert.equal(await text(page, '[data-value-for="granular.spray"]'), '65 %');
  assert.equal(await page.isChecked('input[data-key="freeze"]'), false);
  await page.click('.lab-reset');
  assert.equal(await page.inputValue('.lab-preset'), '');
  assert.equal(await page.getAttribute('.lab-mode[data-mode="source"]', 'aria-pressed'), 'true');
  assert.equal(await page.isDisabled('input[data-key="gainDb"]'), true);
});

test('hosted races: a prepare answered after a change plays nothing; the play end resets the button', async () => {
  const { page } = await open({ hosted: true, clock: START });
  await importAndWait(page, [tone('hat.wav', { seconds: 0.5 })], { clock: true });
  await page.evaluate(() => window.__library.hold.add('prepare'));
  await page.uncheck('#shelf-loop');
  await page.click('#shelf-play');
  await until(async () => (await library(page)).held.length === 1);
  await lab(page, 'granular');
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');
  await page.evaluate(() => window.__library.release('prepare'));
  await page.clock.runFor(400);
  await statusIs(page, readyText);
  assert.deepEqual(await sentEvents(page, 'libraryPreview'), [], 'the stale token is not played');

  // Loop off: after the clip's length plus 80 ms the button resets without stopPreview, and the
  // next press plays again.
  await page.evaluate(() => window.__library.hold.clear());
  await page.click('#shelf-play');
  await until(async () => (await sentEvents(page, 'libraryPreview')).length === 1);
  assert.equal((await library(page)).prepared.at(-1).name, 'hat-粒子.wav');
  const stops = (await sentEvents(page, 'stopPreview')).length;
  await page.clock.runFor(579);
  assert.equal(await text(page, '#shelf-play'), '■ 停止');
  await page.clock.runFor(2);
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');
  assert.equal((await sentEvents(page, 'stopPreview')).length, stops);
  await page.click('#shelf-play');
  await until(async () => (await sentEvents(page, 'libraryPreview')).length === 2);

  // A stopped play's end timer does not reset a newer play.
  await page.clock.runFor(300);
  await page.click('#shelf-play');
  await page.click('#shelf-play');
  await until(async () => (await sentEvents(page, 'libraryPreview')).length === 3);
  await page.clock.runFor(300);
  assert.equal(await text(page, '#shelf-play'), '■ 停止', 'the first play\'s timer is stale');
  await page.clock.runFor(300);
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');
});

test('hosted races: a late load of an earlier selection never replaces the current one', async () => {
  const { page } = await open({ hosted: true, clock: START });
  await importAndWait(page, [tone('mono.wav', { seconds: 0.3, rate: 44100 }), tone('wide.wav', { seconds: 0.4, stereo: true })], { clock: true });
  assert.equal(await text(page, '#shelf-name'), 'wide.wav');
  await page.evaluate(() => window.__library.hold.add('load'));
  await page.click('.shelf-row:has-text("mono.wav")');
  await page.fill('#shelf-use', 'intro');
  await page.click('.shelf-row:has-text("wide.wav")');
  // Selecting flushed the waiting field save at once.
  await until(async () => (await library(page)).records.find((r) => r.name === 'mono.wav').use === 'intro');
  await until(async () => (await library(page)).held.length === 2);
  // The current selection's audio arrives first, the earlier one's after it.
  await page.evaluate(() => window.__library.release('load', true));
  await until(async () => (await text(page, '#shelf-format')) !== '');
  await page.evaluate(() => window.__library.release('load'));
  await page.clock.runFor(400);
  await statusIs(page, readyText);
  assert.equal(await text(page, '#shelf-name'), 'wide.wav');
  assert.equal(await text(page, '#shelf-format'), '立体声 · 48.0 kHz · 0.40 秒');
});

test('hosted: project rename, ownership and the stop from the duel', async () => {
  const other = {
    id: '22222222-2222-4222-8222-222222222222', name: 'elsewhere.wav', projectId: 'other', projectName: '旧工程',
    source: 'import', audio: { duration: 1, sampleRate: 48000, channels: 1 }, created: 1, updated: 1,
  };
  const { page } = await open({ hosted: true, seed: [other] });
  await importAndWait(page, [tone('one.wav', { seconds: 0.2 })]);
  await page.fill('#shelf-project', '  新专辑  ');
  await page.press('#shelf-project', 'Enter');
  await until(async () => (await library(page)).records[1].projectName === '新专辑');
  assert.equal((await library(page)).records[0].projectName, '旧工程', 'another project\'s sound keeps its name');
  assert.equal(await page.inputValue('#shelf-project'), '新专辑');
  assert.equal(await text(page, '#shelf-owner'), '归属：新专辑');
  const saved = await sentEvents(page, 'saveState');
  assert.equal(JSON.parse(saved.at(-1).payload.json).libraryProject.name, '新专辑');

  await page.click('#shelf-play');
  await until(async () => (await sentEvents(page, 'libraryPreview')).length === 1);
  const before = (await sentEvents(page)).length;
  await page.click('[data-page="duel"]');
  const names = (await sentEvents(page)).slice(before).map((e) => e.name);
  assert.deepEqual(names, ['stopPreview'], 'one stop for the duel and the collection together');
  await page.click('[data-page="collection"]');
  assert.equal(await text(page, '#shelf-play'), '▶ 试听');
});

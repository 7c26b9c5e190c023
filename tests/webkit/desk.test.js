// The desk in WebKitGTK, the plug-in's engine: start-up with every module, navigation, notes kept
// across a reload, the tempo boxes and the workbench, settings.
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

const activeSections = (page) => page.evaluate(() => [...document.querySelectorAll('section.page.active')].map((el) => el.id));
const activeNav = (page) => page.evaluate(() => [...document.querySelectorAll('.nav-button.active')].map((el) => el.dataset.page));
const storedProfile = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-v1')));
const saved = (page) => until(async () => (await page.text('#note-save-status')) === 'AUTO SAVED', 5000, 'AUTO SAVED');

test('the page starts with every module mounted and no errors', async () => {
  const page = await session.open();
  assert.deepEqual(await activeSections(page), ['page-home']);
  assert.equal(await page.text('#host-status'), '独立预览模式');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('native')), false);
  const mounted = await page.evaluate(() => ({
    color: Boolean(document.querySelector('#track-color .track-color')),
    collection: Boolean(document.querySelector('#sound-library .shelf')),
    worklog: Boolean(document.querySelector('#worklog-panel .worklog')),
    tempo: Boolean(document.querySelector('#tempo-workbench .tempo-workbench-panel')),
    reference: document.querySelector('#reference-workspace').childElementCount > 0,
    games: [...document.querySelectorAll('[data-launch-game], #launch-pong, #launch-pond')].filter((el) => !el.hidden).length,
  }));
  assert.deepEqual(mounted, { color: true, collection: true, worklog: true, tempo: true, reference: true, games: mounted.games });
  assert.ok(mounted.games >= 1, 'the game room shows its cards');
  // Every registry module present in the document ran without throwing.
  const modules = await page.evaluate(() => document.querySelector('script[type="module"]').textContent.match(/__modules\["[^"]+"\] =/g).length);
  assert.ok(modules > 10, `${modules} modules`);
  assert.deepEqual(await page.errors(), []);
});

test('navigation shows exactly one section and keeps the hash', async () => {
  const page = await session.open();
  for (const key of ['collection', 'duel', 'reference', 'notes', 'color', 'tools', 'home']) {
    await page.click(`.nav-button[data-page="${key}"]`);
    assert.deepEqual(await activeSections(page), [`page-${key}`]);
    assert.deepEqual(await activeNav(page), [key]);
    assert.equal(await page.evaluate(() => window.location.hash), `#${key}`);
  }
  for (const [selector, key] of [['#launch-duel', 'duel'], ['.brand', 'home'], ['#open-notes', 'notes'], ['.brand', 'home'], ['#open-tools', 'tools']]) {
    await page.click(selector);
    assert.deepEqual(await activeSections(page), [`page-${key}`], selector);
  }
  // The browser's own back button walks the hashes.
  await page.driver.navigate().back();
  await until(async () => (await activeSections(page))[0] === 'page-home', 5000, 'back to home');
  assert.deepEqual(await page.errors(), []);

  for (const [hash, expected] of [['tools', 'page-tools'], ['notes', 'page-notes'], ['nowhere', 'page-home']]) {
    await session.open({ hash });
    assert.deepEqual(await activeSections(page), [expected], hash);
  }
});

test('notes typed by keyboard are kept across a reload, with the tempo and settings', async () => {
  const page = await session.open();
  await page.fill('#quick-note', 'bounce at -14 LUFS');
  await page.type('#quick-note', '?');
  await page.fill('#bpm-input', '87.5');
  await page.press('Enter');
  assert.equal(await page.text('#quarter-ms'), '686 ms');
  await page.click('#sound-toggle');
  await page.click('#settings-button');
  assert.equal(await page.evaluate(() => document.querySelector('#settings-dialog').open), true);
  await page.click('#setting-motion');
  assert.equal(await page.evaluate(() => document.body.classList.contains('reduce-motion')), true);
  await page.click('#settings-close');
  assert.equal(await page.evaluate(() => document.querySelector('#settings-dialog').open), false);
  await saved(page);
  const stored = await storedProfile(page);
  assert.equal(stored.notes[0].text, 'bounce at -14 LUFS?');
  assert.equal(stored.bpm, 87.5);

  await page.click('.nav-button[data-page="notes"]');
  await page.click('#add-note');
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.note-card .note-text')), true);
  await page.type('.note-card .note-text', 'new first');
  assert.equal(await page.value('#quick-note'), 'new first');
  await page.click('.note-card:nth-child(2) input[type="checkbox"]');
  assert.equal(await page.text('#notes-summary'), '3 张便签 · 1 项已完成');
  await saved(page);

  await page.reload();
  assert.equal(await page.value('#quick-note'), 'new first');
  assert.equal(await page.value('#bpm-input'), '87.5');
  assert.equal(await page.evaluate(() => document.querySelector('#sound-toggle').getAttribute('aria-checked')), 'true');
  assert.equal(await page.evaluate(() => document.body.classList.contains('reduce-motion')), true);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.note-card .note-text')].map((el) => el.value)),
    ['new first', 'bounce at -14 LUFS?', '（示例）下次开工：\n听一遍整体，再决定要改什么。']);
  assert.equal(await page.evaluate(() => document.querySelector('.note-card:nth-child(2)').classList.contains('done')), true);
  assert.deepEqual(await page.errors(), []);
});

test('tempo: taps set the tempo, refusals put back the last one, the workbench follows', async () => {
  const page = await session.open();
  const toasts = await page.watchToasts();
  // Taps 500 ms apart in the page's own time give 120 BPM; the slack of a loaded machine is
  // kept out by firing them from the page.
  await page.fill('#bpm-input', '90');
  await page.press('Enter');
  await page.evaluate(async () => {
    const tap = document.querySelector('#tap-tempo');
    for (let i = 0; i < 4; i += 1) {
      tap.click();
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  });
  const tapped = Number(await page.value('#bpm-input'));
  assert.ok(tapped >= 115 && tapped <= 121, `tapped ${tapped}`);

  await page.fill('#bpm-input', '401');
  await page.press('Enter');
  assert.equal((await toasts()).at(-1), '速度范围为 20–400 BPM');
  assert.equal(await page.value('#bpm-input'), String(tapped));

  await page.click('.nav-button[data-page="tools"]');
  await page.fill('#tools-bpm', '96');
  await page.press('Enter');
  assert.equal(await page.value('#bpm-input'), '96');
  assert.equal(await page.value('#tempo-workbench [data-setting="manualBpm"]'), '96');
  assert.equal(await page.text('#timing-table tbody tr:nth-child(3) td:nth-child(2) button'), '625');
  const out = (name) => page.text(`#tempo-workbench [data-out="${name}"]`);
  await page.click('#tempo-workbench [data-ts="6/8"]');
  assert.equal(await out('bar'), '1875 ms');
  await page.fill('#tempo-workbench [data-input="samples"]', '480');
  assert.equal(await out('samplesMs'), '10 ms');
  await page.fill('#tempo-workbench [data-input="noteName"]', 'H4');
  assert.equal(await page.text('#tempo-workbench [data-error="pitch"]'), '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法');
  await page.click('#tempo-workbench [data-a4="432"]');
  assert.equal(await out('midiHz'), '432 Hz · A4');
  await saved(page);
  await page.reload();
  assert.equal(await page.value('#tempo-workbench [data-setting="numerator"]'), '6');
  assert.equal(await page.value('#tempo-workbench [data-setting="a4"]'), '432');
  assert.deepEqual(await page.errors(), []);
});

test('the work log keeps an entry across a reload', async () => {
  const page = await session.open({ hash: 'notes' });
  const panel = '#worklog-panel';
  await page.fill(`${panel} [data-form="capture"][name="problem"]`, '副歌军鼓太靠前');
  await page.click(`${panel} .worklog-capture button[type="submit"]`);
  assert.equal(await page.text(`${panel} .worklog-count`), '1 条记录 · 0 条决策');
  await saved(page);
  await page.reload();
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#worklog-panel .worklog-entry [data-field="problem"]')].map((el) => el.value)),
    ['副歌军鼓太靠前']);
  assert.deepEqual(await page.errors(), []);
});

test('no page scrolls sideways in a narrow window', async () => {
  const page = await session.open();
  await page.resize(760, 800);
  try {
    for (const key of ['home', 'duel', 'reference', 'collection', 'notes', 'color', 'tools']) {
      await page.click(`.nav-button[data-page="${key}"]`);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${key} overflows by ${overflow} px`);
    }
  } finally {
    await page.resize(1280, 960);
  }
});

// The tempo workbench on the tools page, standalone and with the fake bridge: one tempo with the
// desk, typed refusals that put back the tempo from before the edit, converters that fail on
// their own, pins, and the host tempo.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';
import { openPerTest } from './support/per-test.js';
import { watchToasts } from './support/observe.js';
import { dispatch, sentEvents } from './support/fake-backend.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

const open = openPerTest(() => session);

const text = (page, selector) => page.textContent(selector);
const out = (page, name) => text(page, `#tempo-workbench [data-out="${name}"]`);
const setting = (name) => `#tempo-workbench [data-setting="${name}"]`;
const converter = (name) => `#tempo-workbench [data-input="${name}"]`;
const errorLine = (page, section) => page.$eval(`#tempo-workbench [data-error="${section}"]`, (el) => (el.hidden ? '' : el.textContent));
const storedProfile = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('kibbo-games-v1')));
const saved = (page) => page.waitForFunction(() => document.querySelector('#note-save-status').textContent === 'AUTO SAVED');

/** Selects what the box holds and types over it, key by key, as a user does. */
async function typeOver(page, selector, typed) {
  await page.click(selector);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(typed);
}

test('the desk and the workbench keep one tempo, each way', async () => {
  const { page, errors } = await open({ hash: 'tools' });
  assert.equal(await out(page, 'source'), '手动值 · 120 BPM');
  assert.equal(await page.inputValue(setting('manualBpm')), '120');

  await typeOver(page, '#tools-bpm', '90');
  assert.equal(await page.inputValue(setting('manualBpm')), '90', 'a desk tempo reaches the workbench while typing');
  assert.equal(await out(page, 'quarter'), '666.667 ms');
  assert.equal(await page.textContent('#tempo-workbench tbody tr:first-child td:nth-child(4)'), '444.44');
  await page.keyboard.press('Enter');

  await typeOver(page, setting('manualBpm'), '100');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#tools-bpm'), '100', 'a workbench tempo reaches the desk on commit');
  assert.equal(await page.inputValue('#bpm-input'), '100');
  await saved(page);
  const stored = await storedProfile(page);
  assert.equal(stored.bpm, 100);
  assert.equal(stored.tempoTool.manualBpm, 100);

  await page.click('#tempo-workbench [data-ts="6/8"]');
  await page.click('#tempo-workbench [data-a4="432"]');
  await page.selectOption(setting('rate'), '44100');
  await saved(page);
  await page.reload();
  assert.equal(await page.inputValue(setting('manualBpm')), '100');
  assert.equal(await page.inputValue(setting('numerator')), '6');
  assert.equal(await page.inputValue(setting('denominator')), '8');
  assert.equal(await page.inputValue(setting('a4')), '432');
  assert.equal(await page.inputValue(setting('customRate')), '44100');
  assert.equal(await out(page, 'rateChip'), '手动 44100 Hz');
  assert.deepEqual(errors, []);
});

test('a refused tempo, typed, puts back the tempo from before the edit and keeps the focus', async () => {
  const { page } = await open({ hash: 'tools' });
  const toasts = await watchToasts(page);

  // On the desk: "40" is a valid tempo on the way to "401"; the refusal must not leave it.
  await page.click('.brand');
  await typeOver(page, '#bpm-input', '401');
  await page.keyboard.press('Enter');
  assert.equal((await toasts()).at(-1), '速度范围为 20–400 BPM');
  assert.equal(await page.inputValue('#bpm-input'), '120');
  assert.equal(await page.textContent('#quarter-ms'), '500 ms');
  await saved(page);
  assert.equal((await storedProfile(page)).bpm, 120);

  await page.click('.nav-button[data-page="tools"]');
  assert.equal(await page.inputValue(setting('manualBpm')), '120');
  assert.equal(await page.inputValue('#tools-bpm'), '120');

  // The same rule in the workbench's own boxes.
  await typeOver(page, setting('manualBpm'), '401');
  await page.keyboard.press('Enter');
  assert.equal((await toasts()).at(-1), '手动 BPM 范围 20–400。');
  assert.equal(await page.inputValue(setting('manualBpm')), '120');
  assert.equal(await page.evaluate((selector) => document.activeElement === document.querySelector(selector), setting('manualBpm')), true);
  assert.equal(await out(page, 'source'), '手动值 · 120 BPM');
  assert.equal(await page.inputValue('#bpm-input'), '120');

  await typeOver(page, setting('a4'), '4325');
  await page.keyboard.press('Enter');
  assert.equal((await toasts()).at(-1), 'A4 校音范围 380–480 Hz。');
  assert.equal(await page.inputValue(setting('a4')), '440', 'not the 432 typed on the way, the stored one');
  assert.equal(await out(page, 'midiHz'), '440 Hz · A4');

  await typeOver(page, setting('customRate'), '48000.5');
  await page.keyboard.press('Tab');
  assert.equal((await toasts()).at(-1), '自定义采样率需要是 1000–768000 的整数 Hz。');
  assert.equal(await page.inputValue(setting('customRate')), '48000');

  await typeOver(page, setting('numerator'), '33');
  await page.keyboard.press('Enter');
  assert.equal((await toasts()).at(-1), '拍号无效：拍号分子必须是 1–32 的整数');
  assert.equal(await page.inputValue(setting('numerator')), '4');
  assert.equal(await out(page, 'bar'), '2000 ms');
});

test('the converters compute, and one bad input never blanks another section', async () => {
  const { page } = await open({ hash: 'tools' });
  await page.click('#tempo-workbench [data-ts="6/8"]');
  assert.deepEqual([await out(page, 'bar'), await out(page, 'beatUnit'), await out(page, 'quartersPerBar')],
    ['1500 ms', '250 ms', '3 个四分音符']);
  await page.fill(converter('bars'), '2.5');
  assert.equal(await out(page, 'barsMs'), '3750 ms');
  await page.fill(converter('barMs'), '');
  assert.equal(await out(page, 'msBars'), '0 小节', 'an empty box counts as 0');

  await page.click('#tempo-workbench [data-a4="432"]');
  assert.equal(await out(page, 'midiHz'), '432 Hz · A4');
  await page.click('#tempo-workbench [data-a4="442"]');
  assert.equal(await out(page, 'nearest'), 'A4（-7.9 cents）');
  await page.fill(converter('samples'), '480');
  assert.equal(await out(page, 'samplesMs'), '10 ms');
  await page.fill(converter('sampleMs'), '1');
  await page.selectOption(setting('rate'), '44100');
  assert.equal(await out(page, 'msSamples'), '44 samples');

  await page.fill(converter('noteName'), 'H4');
  assert.equal(await out(page, 'nameHz'), '—');
  assert.equal(await errorLine(page, 'pitch'), '无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法');
  assert.equal(await out(page, 'nearest'), 'A4（-7.9 cents）', 'the rest of the section still computes');
  await page.fill(converter('noteName'), 'C10');
  assert.equal(await errorLine(page, 'pitch'), '音名超出 MIDI 0–127 范围');
  await page.fill(converter('noteName'), 'c4');
  assert.equal(await errorLine(page, 'pitch'), '');
  await page.fill(converter('pitchHz'), '5');
  assert.equal(await out(page, 'nearest'), '—');
  assert.equal(await errorLine(page, 'pitch'), '频率超出音名范围：最近的音高必须在 MIDI 0–127（C-1 到 G9）之间');

  await page.fill(converter('hz'), '0');
  assert.equal(await errorLine(page, 'period'), '频率必须大于 0 且不超过 1,000,000 Hz');
  assert.equal(await out(page, 'periodHz'), '2 Hz');
  assert.equal(await out(page, 'bar'), '1500 ms');
  assert.equal(await errorLine(page, 'bars'), '');

  // Something that is not a number leaves the last number in use.
  await page.fill(converter('period'), '250');
  await page.focus(converter('period'));
  await page.keyboard.press('End');
  await page.keyboard.type('e');
  assert.equal(await out(page, 'periodHz'), '4 Hz');
});

test('copying results and pinning rows', async () => {
  const { page, context } = await open({ hash: 'tools' });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const toasts = await watchToasts(page);
  await page.click('#tempo-workbench [data-copy="beatUnit"]');
  await page.waitForFunction(() => window.__toasts.length > 0);
  assert.equal((await toasts()).at(-1), '已复制 1/4 拍。');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '500');
  await page.fill(converter('noteName'), 'H4');
  await page.click('#tempo-workbench [data-copy="nameHz"]');
  assert.equal((await toasts()).at(-1), '无法换算：无法识别的音名，请使用 C4 / F#3 / Bb5 这样的写法');

  assert.equal(await out(page, 'pinCount'), '0 / 12');
  await page.click('#tempo-workbench [aria-label="收藏 1/4 整行"]');
  assert.equal((await toasts()).at(-1), '已固定到常用值。');
  const pins = () => page.$$eval('#tempo-workbench .tw-pin-copy', (els) => els.map((el) => el.textContent));
  assert.deepEqual(await pins(), ['1/4 三连音 = 333.33', '1/4 附点 = 750', '1/4 直拍 = 500']);
  await page.click('#tempo-workbench [aria-label="收藏 1/4 整行"]');
  assert.equal((await toasts()).at(-1), '这一行已经在固定常用值里。');
  for (const label of ['1/8', '1/16', '1/32']) await page.click(`#tempo-workbench [aria-label="收藏 ${label} 整行"]`);
  await typeOver(page, '#tools-bpm', '90');
  await page.keyboard.press('Enter');
  await page.click('#tempo-workbench [aria-label="收藏 1/4 整行"]');
  assert.equal(await out(page, 'pinCount'), '12 / 12');
  assert.equal((await pins())[0], '1/4 三连音 = 444.44');
  assert.equal((await pins()).includes('1/4 直拍 = 500'), false, 'the oldest pins went');

  await page.click('#tempo-workbench .tw-pin-copy >> nth=0');
  await page.waitForFunction(() => window.__toasts.at(-1) === '已复制 1/4 三连音。');
  await page.click('#tempo-workbench [aria-label="移除收藏 1/4 三连音"]');
  assert.equal(await out(page, 'pinCount'), '11 / 12');
  await saved(page);
  assert.equal((await storedProfile(page)).tempoTool.pinned.length, 11);
});

test('hosted: the host tempo leads, disables both tempo boxes and gives way again', async () => {
  const { page } = await open({ hosted: true, hash: 'tools' });
  await dispatch(page, 'hostState', { bpm: 128, playing: true, connected: true });
  assert.equal(await out(page, 'source'), '跟随宿主 · 128 BPM');
  assert.equal(await out(page, 'hostBpm'), '128 BPM');
  assert.equal(await out(page, 'hostChip'), '宿主已连接');
  assert.equal(await page.isDisabled(setting('manualBpm')), true);
  assert.equal(await page.isDisabled('#tools-bpm'), true);
  assert.equal(await page.isDisabled('#bpm-input'), true);
  assert.equal(await out(page, 'quarter'), '468.75 ms');
  assert.equal(await page.inputValue(setting('manualBpm')), '120', 'the manual tempo stays as it was');

  await page.click('#tempo-workbench [data-ts="3/4"]');
  await page.waitForTimeout(250);
  const saves = await sentEvents(page, 'saveState');
  assert.equal(JSON.parse(saves.at(-1).payload.json).bpm, 120, 'a host tempo never becomes the manual one');

  await dispatch(page, 'hostState', { bpm: 0, connected: true });
  assert.equal(await out(page, 'source'), '手动值 · 120 BPM');
  assert.equal(await page.isDisabled(setting('manualBpm')), false);
  assert.equal(await out(page, 'hostChip'), '宿主未连接');

  await dispatch(page, 'restoreState', { json: JSON.stringify({ bpm: 96, notes: [], tempoTool: { a4: 442, timeSignature: { numerator: 7, denominator: 8 } } }) });
  assert.equal(await page.inputValue(setting('manualBpm')), '96');
  assert.equal(await page.inputValue(setting('a4')), '442');
  assert.equal(await out(page, 'bar'), '2187.5 ms');
});

// The example shelf on the collection page: cards, filters, stars kept in the shared progress,
// auditions, WAV and manifest exports, standalone and through the fake bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startSession } from './support/session.js';
import { sentEvents } from './support/fake-backend.js';
import { watchToasts } from './support/observe.js';
import { EXPEDITION_SOUNDS, expeditionWav } from '../../web/expedition-sounds.js';

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

const names = (page) => page.$$eval('#collection-grid .sound-card .sound-name', (nodes) => nodes.map((node) => node.textContent));
const card = (page, name) => page.locator('#collection-grid .sound-card', { hasText: name });

async function openShelf(options = {}) {
  const opened = await session.open({ hash: 'collection', ...options });
  await opened.page.click('.example-shelf > summary');
  return opened;
}

test('the shelf lists the twelve sounds, filters them by type and by star, and keeps stars in the shared progress', async () => {
  const { page, errors } = await openShelf({ storage: 'spy' });
  assert.equal(await page.isVisible('#collection-grid'), true);
  assert.equal(await page.textContent('#collection-summary'), '示例可试听、标星或加入候选箱');
  assert.deepEqual(await names(page), EXPEDITION_SOUNDS.map((sound) => sound.name));
  const felt = card(page, 'Felt Kick');
  assert.deepEqual(await felt.locator('.sound-actions > *').allTextContents(), ['▶ 试听', 'WAV ↗', '＋ 候选箱', '☆']);
  assert.equal(await felt.locator('.sound-label').textContent(), '毡面底鼓');
  assert.equal(await felt.locator('.sound-tags').textContent(), '鼓组 · 柔和 · 短促');
  assert.ok(await felt.evaluate((node) => node.classList.contains('impact')));

  for (const [filter, type] of [['impact', 'impact'], ['sustain', 'sustain'], ['noise', 'noise']]) {
    await page.selectOption('#collection-filter', filter);
    assert.deepEqual(await names(page), EXPEDITION_SOUNDS.filter((sound) => sound.type === type).map((sound) => sound.name));
  }
  await page.selectOption('#collection-filter', 'favorite');
  assert.deepEqual(await names(page), []);
  assert.deepEqual(await page.$$eval('#collection-grid .shelf-empty > *', (nodes) => nodes.map((node) => node.textContent)),
    ['☆', '留下喜欢的声音。', '在全部声音中点击星标，即可收藏到这里。']);

  await page.selectOption('#collection-filter', 'all');
  const star = page.getByRole('button', { name: '标星 空气长音' });
  assert.equal(await star.getAttribute('aria-pressed'), 'false');
  await star.click();
  assert.equal(await page.getByRole('button', { name: '标星 空气长音' }).getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByRole('button', { name: '标星 空气长音' }).textContent(), '★');
  const shared = JSON.parse(await page.evaluate(() => localStorage.getItem('kibbo-games-shared-v3')));
  assert.deepEqual(shared.games.expedition.collection, { 'air-drone': { favorite: true } });
  await page.selectOption('#collection-filter', 'favorite');
  assert.deepEqual(await names(page), ['Air Drone']);
  await page.getByRole('button', { name: '标星 空气长音' }).click();
  assert.deepEqual(await names(page), []);

  // Stars from another window reach a shelf that is showing.
  await page.selectOption('#collection-filter', 'favorite');
  await page.evaluate(() => {
    const shared = JSON.parse(localStorage.getItem('kibbo-games-shared-v3'));
    shared.games.expedition.collection = { 'dust-pulse': { favorite: true } };
    const value = JSON.stringify(shared);
    localStorage.setItem('kibbo-games-shared-v3', value);
    window.dispatchEvent(new StorageEvent('storage', { key: 'kibbo-games-shared-v3', newValue: value }));
  });
  await page.waitForFunction(() => document.querySelectorAll('#collection-grid .sound-card').length === 1);
  assert.deepEqual(await names(page), ['Dust Pulse']);
  assert.deepEqual(errors, []);
});

test('standalone: the exported WAV is the same bytes the sound renders to anywhere; the manifest lists every sound', async () => {
  const { page } = await openShelf();
  await page.getByRole('button', { name: '标星 尘埃脉冲' }).click();
  for (const sound of [EXPEDITION_SOUNDS[0], EXPEDITION_SOUNDS[9]]) {
    const [download] = await Promise.all([page.waitForEvent('download'), card(page, sound.name).getByText('WAV ↗').click()]);
    assert.equal(download.suggestedFilename(), `${sound.name}.wav`);
    assert.ok(fs.readFileSync(await download.path()).equals(Buffer.from(expeditionWav(sound.id))), sound.id);
  }
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#collection-manifest')]);
  assert.equal(download.suggestedFilename(), 'Kibbo-Sound-Collection.json');
  const text = fs.readFileSync(await download.path(), 'utf8');
  const manifest = JSON.parse(text);
  assert.equal(text, JSON.stringify(manifest, null, 2));
  assert.deepEqual(Object.keys(manifest), ['product', 'format', 'sounds']);
  assert.deepEqual([manifest.product, manifest.format], ['Kibbo Games', 'mono PCM WAV / 44100 Hz / 16-bit']);
  assert.deepEqual(manifest.sounds, EXPEDITION_SOUNDS.map((sound) => ({
    ...JSON.parse(JSON.stringify(sound)), file: `${sound.name}.wav`, favorite: sound.id === 'dust-pulse',
  })));
});

test('hosted: auditions go out as one mono preview, exports as exportSample with Base64', async () => {
  const { page } = await openShelf({ hosted: true });
  const toasts = await watchToasts(page);
  await card(page, 'Metal Pluck').getByText('▶ 试听').click();
  const [preview] = await sentEvents(page, 'previewSample');
  assert.deepEqual(
    { frames: preview.payload.frames, channels: preview.payload.channels, sampleRate: preview.payload.sampleRate, loop: preview.payload.loop },
    { frames: Math.ceil(0.8 * 44100), channels: 1, sampleRate: 44100, loop: false },
  );
  assert.equal(Buffer.from(preview.payload.data, 'base64').length, preview.payload.frames * 4);

  await card(page, 'Sea Static').getByText('WAV ↗').click();
  const [wav] = await sentEvents(page, 'exportSample');
  assert.equal(wav.payload.name, 'Sea Static.wav');
  assert.ok(Buffer.from(wav.payload.data, 'base64').equals(Buffer.from(expeditionWav('sea-static'))));

  await page.click('#collection-manifest');
  const manifest = (await sentEvents(page, 'exportSample')).at(-1);
  assert.equal(manifest.payload.name, 'Kibbo-Sound-Collection.json');
  assert.equal(JSON.parse(Buffer.from(manifest.payload.data, 'base64').toString('utf8')).sounds.length, 12);
  assert.deepEqual(await toasts(), []);
});

test('an audition that cannot start says so', async () => {
  const { page } = await openShelf({
    before: () => {
      window.AudioContext = undefined;
      window.webkitAudioContext = undefined;
    },
  });
  const toasts = await watchToasts(page);
  await card(page, 'Tape Pad').getByText('▶ 试听').click();
  assert.deepEqual(await toasts(), ['声音试听未能启动，请再试一次。']);
});

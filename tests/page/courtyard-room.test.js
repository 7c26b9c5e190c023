// The Zire Viraz inside the page's game room, standalone: launched from its card, played with
// real keys, its court audio settings kept beside the game's saves, and its sound played with
// Web Audio from the recordings the plug-in also embeds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startSession } from './support/session.js';
import { ROOT } from './support/build.js';
import { watchToasts, until } from './support/observe.js';

const START = Date.parse('2026-03-02T09:00:00Z');
const SOUNDS = path.join(ROOT, 'native', 'resources');
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

// Notes every buffer source that starts: its length, whether it loops, and when it is stopped.
function spyOnSources() {
  const start = AudioBufferSourceNode.prototype.start;
  const stop = AudioBufferSourceNode.prototype.stop;
  window.__sources = [];
  AudioBufferSourceNode.prototype.start = function startSource(...args) {
    this.__record = { seconds: this.buffer ? this.buffer.duration : 0, loop: this.loop, stopped: false };
    window.__sources.push(this.__record);
    return start.apply(this, args);
  };
  AudioBufferSourceNode.prototype.stop = function stopSource(...args) {
    if (this.__record) this.__record.stopped = true;
    return stop.apply(this, args);
  };
}

/** The page with the room's inspection hook, the recordings served beside it, and the game open. */
async function openCourt({ court, hosted = false } = {}) {
  const opened = await session.open({ clock: START, hosted, before: spyOnSources });
  const { page } = opened;
  await page.route('**/soundscape.mp3', (route) => route.fulfill({ contentType: 'audio/mpeg', body: fs.readFileSync(path.join(SOUNDS, 'soundscape.mp3')) }));
  await page.route('**/audio/court/*.wav', (route) => {
    const name = path.basename(new URL(route.request().url()).pathname);
    route.fulfill({ contentType: 'audio/wav', body: fs.readFileSync(path.join(SOUNDS, name)) });
  });
  if (court) {
    await page.evaluate((record) => {
      localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games: { expedition: { court: record } }, lastGame: 'expedition' }));
    }, court);
  }
  await page.goto(`${session.url}?qa=1`);
  await page.click('[data-launch-game="expedition"]');
  return opened;
}

const qa = (page) => page.evaluate(() => window.__kibboQa.get());
const sources = (page) => page.evaluate(() => window.__sources);
const shared = async (page) => JSON.parse(await page.evaluate(() => localStorage.getItem('kibbo-games-shared-v3')));

async function begin(page) {
  await page.click('#game-start');
  await page.clock.runFor(100);
}

test('the room launches the courtyard with its controls; keys reach the game and progress shows on the card', async () => {
  const { page, errors } = await openCourt({ court: { run: { room: 0, version: 3, view: 0, player: 'd' } } });
  assert.equal(await page.isVisible('#court-audio-settings'), true);
  assert.deepEqual([await page.inputValue('#court-audio-mode'), await page.inputValue('#court-audio-volume')], ['0', '35']);
  assert.equal(await page.textContent('#game-start'), '继续这一局 →');
  await begin(page);
  let state = await qa(page);
  assert.equal(state.kind, 'expedition');
  assert.equal(state.snapshot.run.player, 'd');
  await page.keyboard.press('ArrowRight');
  await page.clock.runFor(600);
  state = await qa(page);
  assert.deepEqual([state.snapshot.run.player, state.snapshot.run.solved, state.completed], ['exit', true, [0]]);
  assert.equal(await page.textContent('#game-status'), '借来的高度 · 1 步 · 已完成 1/8 庭院');
  await page.keyboard.press('Enter');
  assert.equal((await qa(page)).snapshot.run.room, 1);
  await page.click('#game-close');
  assert.equal(await page.textContent('[data-game-progress="expedition"]'), '回声庭院 · 已完成 1/8 · 随时续玩');
  assert.equal(await page.textContent('#expedition-count'), '1/8');
  assert.deepEqual(errors, []);
});

test('court audio settings are stored by the controls alone and survive the game\'s saves', async () => {
  const { page } = await openCourt();
  await page.selectOption('#court-audio-mode', '1');
  await page.$eval('#court-audio-volume', (range) => {
    range.value = '60';
    range.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await begin(page);
  await page.keyboard.press('e');
  await page.clock.runFor(5000);
  const court = (await shared(page)).games.expedition.court;
  assert.deepEqual([court.audioMode, court.audioVolume, court.run.view], [1, 0.6, 2]);
  await page.click('#game-close');
  await page.click('[data-launch-game="expedition"]');
  assert.deepEqual([await page.inputValue('#court-audio-mode'), await page.inputValue('#court-audio-volume')], ['1', '60']);
});

test('standalone sound: silent by default, effects in mode 1, the looping soundscape in mode 2', async () => {
  const { page } = await openCourt({ court: { run: { room: 1, version: 3, player: 'east' } } });
  const toasts = await watchToasts(page);
  await begin(page);
  await page.keyboard.press('ArrowRight');
  await page.clock.runFor(800);
  assert.equal((await qa(page)).snapshot.run.player, 'bell');
  assert.deepEqual(await sources(page), [], 'mode 0 plays nothing');

  await page.selectOption('#court-audio-mode', '1');
  // The choice leaves the focus on the select; keys reach the game once the canvas has it again.
  await page.focus('#game-canvas');
  await page.keyboard.press('ArrowLeft');
  // The key plans the route; the room's next frame takes the step.
  await page.clock.runFor(100);
  // The five recordings load when the effects become active; the step plays once they are in.
  await until(async () => (await sources(page)).length > 0);
  const [step] = await sources(page);
  assert.ok(Math.abs(step.seconds - 5986 / 44100) < 0.01, `a footstep of ${step.seconds} s`);
  assert.equal(step.loop, false);

  await page.selectOption('#court-audio-mode', '2');
  await page.clock.runFor(200);
  await until(async () => (await sources(page)).some((source) => source.loop));
  const loop = (await sources(page)).find((source) => source.loop);
  assert.ok(loop.seconds > 80, `the soundscape loops over ${loop.seconds} s`);

  await page.selectOption('#court-audio-mode', '1');
  await page.clock.runFor(300);
  assert.equal((await sources(page)).find((source) => source.loop).stopped, true, 'mode 1 stops the soundscape');
  assert.deepEqual(await toasts(), []);
});

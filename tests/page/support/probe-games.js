// A page built with probe games in the places of games that need the room's special cases (the
// Zire Viraz, the greenhouse, the two studio arcade games): each probe records every call the
// room makes and exposes its options, so a test can check the room's side of the game contract
// exactly. The pocket breaker is left off this page, so a test can see the card of a game that is
// not on the page stay hidden.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildPage } from '../../../web/build/build-page.js';
import { ROOT } from './build.js';

// Runs in the page as a game module. Probes register in window.__probes in launch order.
const PROBE = `
function probe(kind, options, extra = {}) {
  const record = { kind, options, calls: [], result: null };
  (globalThis.__probes || (globalThis.__probes = [])).push(record);
  const log = (name, ...args) => record.calls.push([name, ...args]);
  return {
    draw() {},
    update(dt) { log('update', dt); },
    restart() { log('restart'); record.result = null; },
    keyDown(key) { log('keyDown', key); },
    keyUp(key) { log('keyUp', key); },
    pointerDown(x, y) { log('pointerDown', Math.round(x), Math.round(y)); },
    setActive(flag) { log('setActive', flag); },
    clearInput() { log('clearInput'); },
    destroy() { log('destroy'); },
    handleEscape() { log('handleEscape'); return false; },
    getResult() { return record.result; },
    getHUD() { return kind + ' hud'; },
    ...extra(record, log),
  };
}
`;

/** Game modules left off the probe page. */
const ABSENT = ['games/arcade.js'];

const MODULES = {
  'games/courtyard.js': `${PROBE}
export function createCourtyard(options) {
  return probe('expedition', options, () => ({
    checkpoint() { options.onSave({ court: { run: { step: 1 }, unlocked: 2, completed: [0, 1] } }); },
    getMetrics() { return { animating: true }; },
    getSnapshot() { return { probe: true }; },
  }));
}
`,
  'games/greenhouse.js': `${PROBE}
export function createGreenhouse(options) {
  return probe('greenhouse', options, (record, log) => ({
    startLearning() { log('startLearning'); },
    switchGardenMode() { log('switchGardenMode'); },
  }));
}
`,
  'games/studio-arcade.js': `${PROBE}
export function createBlocksGame(options) {
  return probe('blocks', options, () => ({}));
}
export function createSkyGame(options) {
  return probe('sky', options, () => ({}));
}
`,
};

/** The page document with the probes in place of the real modules (built once per process). */
let built = null;
export function buildProbePage() {
  if (built) return built;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-probe-web-'));
  fs.cpSync(path.join(ROOT, 'web'), dir, { recursive: true });
  for (const [file, text] of Object.entries(MODULES)) fs.writeFileSync(path.join(dir, file), text);
  for (const file of ABSENT) fs.rmSync(path.join(dir, file));
  built = buildPage({ webDir: dir }).html;
  fs.rmSync(dir, { recursive: true, force: true });
  return built;
}

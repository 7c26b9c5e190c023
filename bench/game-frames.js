#!/usr/bin/env node
// Frame cost of every game on the page: the time each requestAnimationFrame callback takes (the
// room's frame: the game's update and draw), over about 600 frames of a busy scene in headless
// Chromium, plain and under 4× CPU throttling. A scene starts from a crafted save and is kept
// busy by a small driver running in the page. Figures, not a pass/fail test.
//
//   node bench/game-frames.js [frames] [game …]
//
// A new game joins with one row in GAMES: its key, the home card that launches it, the save it
// starts from and the driver that keeps it moving (run in the page every 120 ms, with
// `qa` = window.__kibboQa.get() and `key(name)` / `pointer(type, x, y)` sending input to the canvas).
import { buildDocument } from '../tests/page/support/build.js';
import { startServer } from '../tests/page/support/server.js';
import { launchBrowser } from '../tests/page/support/browser.js';
import { createArcadeLevel } from '../web/games/arcade/engine.js';
import { timeFrames } from './frame-timing.js';

const HARD_RUN = (() => {
  // A 12 × 12 garden half uncovered: numbers, open ground, flags and covered cells to hover.
  const size = 12;
  const mines = new Array(size * size).fill(false);
  for (let i = 0; i < 24; i += 1) mines[(i * 37 + 11) % (size * size)] = true;
  const revealed = mines.map((mine, i) => !mine && i % size < 6);
  const flags = mines.map((mine, i) => mine && i % size >= 6 && i % 3 === 0);
  return { size, mineCount: 24, mines, revealed, flags, placed: true, elapsed: 42, ended: false, won: false };
})();

// Sky patrol at its heaviest: the sector-8 boss in its second phase (fans and rings) against a
// fully upgraded twin-wing ship, kept on the right edge, out of the boss's path, so the fight
// outlasts the sample (about 20 s of hits for the ship's hp and shield).
const SKY_BOSS_RUN = {
  version: 2, ship: 'wing', rng: 12345, time: 600, wave: 8, spawned: 1, bossSpawned: true,
  spawnClock: 0, fireClock: 0, orbitClock: 0, score: 48210, kills: 160, weapon: 3, bombs: 0, hp: 3,
  shield: 2, invincible: 0, x: 460, y: 300, choices: [],
  upgrades: { pierce: 1, split: 3, rapid: 3, shield: 1, orbit: 3, bomb: 0 },
  enemies: [{ id: 899, kind: 'boss', x: 240, y: 90, hp: 99, maxHp: 200, age: 0, fire: 0.5 }],
  bullets: [], shots: [], drops: [], effects: [],
};

// Pocket breaker's fourth stage with five balls climbing into the bricks, a wide paddle and a
// stream of multi power-ups falling onto it, so five balls stay in play for about 14 s.
const BREAKER_RUN = {
  version: 1, phase: 'playing', level: 3, score: 52340, lives: 3, combo: 0, maxCombo: 14, paddle: 480, target: 480,
  baseWidth: 192, wideTime: 18, shield: 3, elapsed: 40, selectedUpgrade: 0, nextBallId: 6,
  bricks: createArcadeLevel(3).map(({ id, hp }) => ({ id, hp })),
  balls: [0, 1, 2, 3, 4].map((i) => {
    const heading = -Math.PI / 2 + (i - 2) * 0.5 + 0.13;
    return { id: i + 1, x: 180 + i * 150, y: 380 - i * 17, vx: Math.cos(heading) * 480, vy: Math.sin(heading) * 480 };
  }),
  drops: Array.from({ length: 16 }, (_, i) => ({ x: 480, y: 200, type: 'multi', vy: Math.min(200, 266 / (1.5 + 0.75 * i)), age: 0 })),
};

const GAMES = [
  {
    key: 'merge',
    card: '[data-launch-game="merge"]',
    save: { board: [2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 0, 2, 0], score: 61234, best: 90000, seed: 1 },
    drive: ({ qa, key, click }) => {
      if (qa.result) click('#game-start');
      else key(['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown'][Math.floor(performance.now() / 120) % 4]);
    },
  },
  {
    key: 'mines',
    card: '[data-launch-game="mines"]',
    save: { difficulty: 'hard', run: HARD_RUN, bestTimes: { easy: 31.2, hard: 95.4 } },
    drive: ({ pointer }) => {
      const cell = Math.floor(performance.now() / 120) % 144;
      pointer('pointermove', 84 + (cell % 12) * 36 + 16, 94 + Math.floor(cell / 12) * 36 + 16);
    },
  },
  {
    key: 'fishing',
    card: '#launch-pond',
    save: { coins: 480, catches: 14, rodLevel: 1, location: 'moon', collection: { perch: { count: 3, bestWeight: 2.1 } } },
    // Plays on: casts at about 76 %, hooks each bite, reels with care, and casts again.
    drive: ({ qa, key, keyUp }) => {
      const { phase, reel, held } = qa.snapshot;
      const now = performance.now();
      if (phase === 'ready' || phase === 'caught' || phase === 'failed') {
        key(' ');
        window.__chargeFrom = now;
      } else if (phase === 'charging' && now - window.__chargeFrom > 780) {
        keyUp(' ');
      } else if (phase === 'bite') {
        key(' ');
      } else if (phase === 'reeling') {
        if (held && (reel.tension > 0.7 || reel.surge)) keyUp(' ');
        else if (!held && reel.tension < 0.3) key(' ');
      }
    },
  },
  {
    key: 'sky',
    card: '[data-launch-game="sky"]',
    save: { best: 61000, run: SKY_BOSS_RUN },
    // Up and down the right edge (field x 460, shown at 282 + 0.85 x).
    drive: ({ pointer }) => {
      const y = 60 + Math.abs(((performance.now() * 0.28) % 900) - 450);
      pointer('pointermove', 282 + 0.85 * 460, 42 + 0.85 * y);
    },
  },
  {
    key: 'arcade',
    card: '#launch-pong',
    save: { best: 60000, highestLevel: 4, wins: 0, bestCombo: 14, run: BREAKER_RUN },
    // The paddle sways around the centre, under the falling power-ups.
    drive: ({ pointer }) => {
      pointer('pointermove', 480 + 60 * Math.sin(performance.now() / 400), 400);
    },
  },
];

const WARM_UP = 30;

function seedSave([key, save]) {
  if (!sessionStorage.getItem('seeded')) {
    localStorage.setItem('kibbo-games-shared-v3', JSON.stringify({ games: { [key]: save }, lastGame: key }));
    sessionStorage.setItem('seeded', '1');
  }
}

// In the page: runs the game's driver every 120 ms.
function startDriver(source) {
  const canvas = document.querySelector('#game-canvas');
  const drive = new Function(`return (${source});`)();
  const send = (type, key) => (type === 'keyup' ? window : canvas).dispatchEvent(new KeyboardEvent(type, { key, bubbles: true }));
  const tools = {
    key: (key) => send('keydown', key),
    keyUp: (key) => send('keyup', key),
    click: (selector) => document.querySelector(selector).click(),
    pointer: (type, x, y) => {
      const rect = canvas.getBoundingClientRect();
      canvas.dispatchEvent(new PointerEvent(type, {
        bubbles: true, pointerId: 1, clientX: rect.left + (x * rect.width) / 960, clientY: rect.top + (y * rect.height) / 540,
      }));
    },
  };
  setInterval(() => drive({ ...tools, qa: window.__kibboQa.get() }), 120);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

async function measure(browser, url, game, throttle, frames) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(timeFrames);
    await page.addInitScript(seedSave, [game.key, game.save]);
    await page.goto(`${url}?qa=1`);
    if (throttle > 1) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
    }
    await page.$eval(game.card, (card) => card.click());
    await page.click('#game-start');
    await page.evaluate(startDriver, game.drive.toString());
    const deadline = Date.now() + 180000;
    let times = [];
    while (Date.now() < deadline) {
      times = await page.evaluate(() => window.__frameTimes.slice());
      if (times.length >= frames + WARM_UP) break;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    const counted = times.slice(WARM_UP, WARM_UP + frames).sort((a, b) => a - b);
    const kind = (await page.evaluate(() => window.__kibboQa.get())).kind;
    if (kind !== game.key) throw new Error(`${game.key}: the room shows ${kind}`);
    return counted;
  } finally {
    await context.close();
  }
}

const args = process.argv.slice(2);
const frames = Math.max(60, Number(args.find((a) => /^\d+$/.test(a))) || 600);
const only = args.filter((a) => !/^\d+$/.test(a));
const { html } = buildDocument();
const server = await startServer(html);
const browser = await launchBrowser();
const fmt = (ms) => ms.toFixed(2);
try {
  for (const game of GAMES.filter((g) => !only.length || only.includes(g.key))) {
    for (const throttle of [1, 4]) {
      const times = await measure(browser, server.url, game, throttle, frames);
      if (!times.length) {
        console.log(`game_frame_ms game=${game.key} cpu=${throttle}x frames=0`);
        continue;
      }
      console.log(`game_frame_ms game=${game.key} cpu=${throttle}x frames=${times.length} p50=${fmt(percentile(times, 50))} p95=${fmt(percentile(times, 95))} max=${fmt(times.at(-1))}`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}

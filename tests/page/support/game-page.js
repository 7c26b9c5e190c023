// Helpers for the game room's page tests: a page at ?qa=1 with crafted shared game progress,
// the room's inspection hook, and points of the 960 × 540 game surface in page coordinates.

export const SHARED_KEY = 'kibbo-games-shared-v3';
export const CLOCK_START = Date.parse('2026-03-02T09:00:00Z');

/**
 * Opens the page (of `url`, else the session's) at ?qa=1 under a paused clock, with `shared`
 * written to the shared progress entry before the first load only. `random` fixes Math.random to
 * a seeded sequence, so a game's new seed is the same every run. Other options go to session.open.
 */
export async function openGamePage(session, { url = session.url, shared = null, random = false, query = '?qa=1', ...options } = {}) {
  const opened = await session.open({
    clock: CLOCK_START,
    ...options,
    before: ([key, entry, fixed]) => {
      if (fixed) {
        let seed = 1234;
        Math.random = () => {
          seed = (seed * 16807) % 2147483647;
          return seed / 2147483647;
        };
      }
      if (entry && !sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, entry);
        sessionStorage.setItem('seeded', '1');
      }
    },
    beforeArg: [SHARED_KEY, shared ? JSON.stringify(shared) : null, random],
  });
  await opened.page.goto(`${url}${query}`);
  return opened;
}

/**
 * Launches a game from its home card and, unless told otherwise, begins play. Cards are clicked
 * from the page's side: under a paused clock a card's hover transition can keep Playwright
 * waiting for it to stand still.
 */
export async function launchGame(page, card, { begin = true } = {}) {
  await page.$eval(card, (element) => element.click());
  await page.waitForSelector('#game-dialog[open]');
  if (!begin) return;
  await page.click('#game-start');
  await page.clock.runFor(20);
}

/** What the room's inspection hook reports. */
export const inspect = (page) => page.evaluate(() => window.__kibboQa.get());

/** The shared game progress as stored. */
export const storedProgress = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), SHARED_KEY);

/** Page coordinates of a point of the game surface. */
export async function surfacePoint(page, x, y) {
  const box = await page.$eval('#game-canvas', (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return [box.left + (x * box.width) / 960, box.top + (y * box.height) / 540];
}

/** A click on the game surface, then one frame. */
export async function clickSurface(page, x, y, options) {
  await page.mouse.click(...(await surfacePoint(page, x, y)), options);
  await page.clock.runFor(20);
}

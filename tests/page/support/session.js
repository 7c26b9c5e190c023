// Opening the built page in a fresh browser context, standalone or with the fake backend.
import { launchBrowser } from './browser.js';
import { buildDocument } from './build.js';
import { startServer } from './server.js';
import { installFakeBackend } from './fake-backend.js';

/** With a controlled clock the page's time stands still this long after the given start. */
export const CLOCK_PAUSE_OFFSET_MS = 60000;

/** Records every localStorage write as [key, value] in window.__storageWrites. */
function spyOnStorage() {
  const original = Storage.prototype.setItem;
  window.__storageWrites = [];
  Storage.prototype.setItem = function setItem(key, value) {
    window.__storageWrites.push([String(key), String(value)]);
    return original.call(this, key, value);
  };
}

/** Makes every localStorage write fail as a full storage would. */
function failStorage() {
  Storage.prototype.setItem = function setItem() {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
}

/** One browser and one server for a test file; `open` gives a fresh context and page. */
export async function startSession() {
  const { html } = buildDocument();
  const server = await startServer(html);
  const browser = await launchBrowser();
  const contexts = [];

  /**
   * Options: hosted (fake backend), hash, clock (install a controlled clock at this epoch ms,
   * paused CLOCK_PAUSE_OFFSET_MS later, before the page loads),
   * storage ('spy' or 'fail'), viewport, before (a function run as an extra init script before
   * every load, given beforeArg).
   */
  async function open(options = {}) {
    const context = await browser.newContext({
      viewport: options.viewport || { width: 1280, height: 960 },
      acceptDownloads: true,
    });
    contexts.push(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    // The installed clock flows with real time until paused, so it is paused before the page loads
    // and tests move it by hand.
    if (options.clock !== undefined) {
      await page.clock.install({ time: options.clock });
      await page.clock.pauseAt(options.clock + CLOCK_PAUSE_OFFSET_MS);
    }
    if (options.hosted) await page.addInitScript(installFakeBackend);
    if (options.storage === 'spy') await page.addInitScript(spyOnStorage);
    if (options.storage === 'fail') await page.addInitScript(failStorage);
    if (options.before) await page.addInitScript(options.before, options.beforeArg);
    await page.goto(`${server.url}${options.hash ? `#${options.hash}` : ''}`);
    return { page, context, errors };
  }

  async function close() {
    for (const context of contexts) await context.close().catch(() => {});
    await browser.close();
    await server.close();
  }

  return { open, close, url: server.url };
}

// The built page in WebKitGTK: one browser and one local server per test file. WebDriver has no
// init scripts, so the server puts the scripts a test asks for at the top of the document, where
// they run before the page's module script. Every load also records the page's errors.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { buildDocument } from '../../page/support/build.js';
import { installFakeBackend } from '../../page/support/fake-backend.js';
import { launchWebKit } from './webkit.js';
import { inlineCall, startInjectingServer } from './server.js';
import { countInput, xInput } from './x-input.js';

/** Runs first in every load: uncaught errors, rejections and console.error land in __pageErrors. */
function recordErrors() {
  window.__pageErrors = [];
  window.addEventListener('error', (event) => window.__pageErrors.push(`error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => window.__pageErrors.push(`rejection: ${event.reason}`));
  const original = console.error;
  console.error = (...args) => {
    window.__pageErrors.push(`console.error: ${args.map(String).join(' ')}`);
    original.apply(console, args);
  };
}

/** Polls from the test side until `check()` is truthy; `what` may be a function giving the state seen. */
export async function until(check, timeoutMs = 20000, what = 'condition') {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`${typeof what === 'function' ? await what() : what} not reached in ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * One WebKitGTK window and one server for a test file. `open({ hash, query, hosted (the stand-in
 * bridge), before, beforeArg, keepStorage })` loads the page afresh (storage and IndexedDB cleared unless keepStorage) and
 * returns a page object with small helpers over the driver.
 */
export async function startSession({ width = 1280, height = 960 } = {}) {
  const { html } = buildDocument();
  let extra = [];
  const server = await startInjectingServer(html, () => [inlineCall(recordErrors), inlineCall(countInput), ...extra]);
  const browser = await launchWebKit({ width, height });
  const { driver } = browser;

  const evaluate = (fn, ...args) => driver.executeScript(`return (${fn.toString()}).apply(null, arguments);`, ...args);
  const $ = (selector) => driver.findElement({ css: selector });
  const input = xInput(browser.display, evaluate);

  const page = {
    driver,
    evaluate,
    $,
    text: (selector) => evaluate((s) => document.querySelector(s).textContent, selector),
    value: (selector) => evaluate((s) => document.querySelector(s).value, selector),
    /** A real click at the centre of the element. */
    click: (selector) => input.click(selector),
    /** Clicks into the field, selects what it holds and types over it as a user does. */
    async fill(selector, text) {
      await input.click(selector);
      await input.press('ctrl+a', 'BackSpace');
      if (text) await input.type(text);
      assert.equal(await page.value(selector), text, `typed into ${selector}`);
    },
    /** Focuses the field with the caret at its end and types, key by key. */
    async type(selector, text) {
      await evaluate((s) => {
        const element = document.querySelector(s);
        element.focus();
        if (typeof element.value === 'string' && element.setSelectionRange) element.setSelectionRange(element.value.length, element.value.length);
      }, selector);
      await input.type(text);
    },
    /** Presses keys (DOM names: Enter, Escape, ArrowRight…) in the focused element, or in `selector` focused first. */
    async press(keys, selector = null) {
      if (selector) await evaluate((s) => document.querySelector(s).focus(), selector);
      await input.press(...[keys].flat());
    },
    drag: (selector, from, to, steps) => input.drag(selector, from, to, steps),
    /** Hands files from disk to a file input with a change event, as the file chooser does. */
    async setFiles(selector, paths) {
      const files = paths.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64') }));
      await evaluate((s, list) => {
        const transfer = new DataTransfer();
        for (const { name, base64 } of list) {
          transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: 'audio/wav' }));
        }
        const element = document.querySelector(s);
        element.files = transfer.files;
        element.dispatchEvent(new Event('change', { bubbles: true }));
      }, selector, files);
    },
    /** Resizes the window; input finds the viewport again. */
    async resize(width, height) {
      await driver.manage().window().setRect({ width, height });
      input.forget();
    },
    /** The events the page emitted to the stand-in bridge, optionally of one name. */
    async sent(name) {
      const events = await evaluate(() => window.__fakeBridge.sent);
      return name ? events.filter((event) => event.name === name) : events;
    },
    dispatch: (name, payload) => evaluate((n, p) => window.__fakeBridge.dispatch(n, p), name, payload),
    errors: () => evaluate(() => window.__pageErrors || ['the error recorder is missing']),
    async reload() {
      await driver.navigate().refresh();
      await this.ready();
    },
    ready: () => until(() => evaluate(() => document.readyState === 'complete' && Boolean(document.querySelector('.nav-button.active'))), 20000, 'page start-up'),
    /** Starts recording the toast's texts; returns a reader of the list so far. */
    async watchToasts() {
      await evaluate(() => {
        window.__toasts = [];
        const toast = document.querySelector('#toast');
        new MutationObserver(() => window.__toasts.push(toast.textContent))
          .observe(toast, { childList: true, characterData: true, subtree: true });
      });
      return () => evaluate(() => window.__toasts);
    },
  };

  async function clearStorage() {
    await driver.get(`${server.url}blank`);
    await evaluate(async () => {
      localStorage.clear();
      sessionStorage.clear();
      const names = indexedDB.databases ? (await indexedDB.databases()).map((db) => db.name) : [];
      await Promise.all(names.map((name) => new Promise((done) => {
        const request = indexedDB.deleteDatabase(name);
        request.onsuccess = done;
        request.onerror = done;
        request.onblocked = done;
      })));
    });
  }

  async function open({ hash = '', query = '', hosted = false, before = null, beforeArg, keepStorage = false } = {}) {
    if (!keepStorage) await clearStorage();
    extra = [];
    if (hosted) extra.push(inlineCall(installFakeBackend));
    if (before) extra.push(inlineCall(before, beforeArg));
    await driver.get(`${server.url}${query}${hash ? `#${hash}` : ''}`);
    await page.ready();
    return page;
  }

  async function close() {
    try {
      await browser.close();
    } finally {
      await server.close();
    }
  }

  return { open, close, page, url: server.url, browser };
}

// The native bridge test host (tools/bridge-host): KibboProcessor and the editor's session with
// the real loopback bridge, no window. Tests open its page in Chromium and ask the process
// about the processor through stdin/stdout.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { ROOT, buildDocument } from './build.js';
import { launchBrowser } from './browser.js';

export function bridgeHostPath() {
  const build = process.env.KIBBO_BUILD_DIR || path.join(ROOT, 'build');
  return path.join(build, 'tools', 'bridge-host', 'kibbo-bridge-host');
}

export function bridgeHostAvailable() {
  return fs.existsSync(bridgeHostPath());
}

/** A fresh data folder for one test host, so no test touches the user's real storage. */
export function freshDataDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-bridge-data-'));
}

/**
 * Starts the host and resolves once it printed its page address.
 * Returns { url, port, token, status(), state(), restore(base64), stop() }.
 */
export function startBridgeHost({ dataDir = freshDataDir(), libraryDir = path.join(dataDir, 'Library'), saveDir = null } = {}) {
  const args = ['--data-dir', dataDir, '--library-dir', libraryDir];
  // Save dialogs answer at once with the suggested name in this folder.
  if (saveDir) args.push('--save-to', saveDir);
  // While working on the page: serve the page as built now instead of the one the host embeds.
  if (process.env.KIBBO_SERVE_BUILT_PAGE === '1') args.push('--page', buildDocument().file);
  const child = spawn(bridgeHostPath(), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const early = [];

  lines.on('line', (line) => {
    const index = waiting.findIndex((w) => line.startsWith(w.prefix));
    if (index >= 0) {
      const [w] = waiting.splice(index, 1);
      w.resolve(line.slice(w.prefix.length));
    } else {
      early.push(line);
    }
  });

  const next = (prefix, timeout = 10000) => {
    const found = early.findIndex((line) => line.startsWith(prefix));
    if (found >= 0) return Promise.resolve(early.splice(found, 1)[0].slice(prefix.length));
    return new Promise((resolve, reject) => {
      const entry = { prefix, resolve };
      waiting.push(entry);
      setTimeout(() => {
        const at = waiting.indexOf(entry);
        if (at >= 0) {
          waiting.splice(at, 1);
          reject(new Error(`bridge host did not answer "${prefix}" in ${timeout} ms`));
        }
      }, timeout);
    });
  };

  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  const command = (text) => child.stdin.write(`${text}\n`);

  return next('URL ').then((url) => {
    const parsed = new URL(url);
    return {
      url,
      dataDir,
      libraryDir,
      port: Number(parsed.port),
      token: parsed.searchParams.get('t'),
      async status() {
        command('status');
        return JSON.parse(await next('STATUS '));
      },
      async state() {
        command('state');
        return next('STATE ');
      },
      /** The host transport: a tempo (0 or null for none) and playing, or `off` for no play head. */
      async playhead(bpm, playing) {
        command(bpm === 'off' ? 'playhead off' : `playhead ${bpm ?? 0} ${playing ? 1 : 0}`);
        await next('PLAYHEAD');
      },
      async restore(base64) {
        command(`restore ${base64}`);
        await next('RESTORED');
      },
      async stop() {
        if (child.exitCode !== null) return exited;
        command('quit');
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        const result = await exited;
        clearTimeout(timer);
        return result;
      },
      exited,
    };
  });
}

/** Polls the host's status until `predicate(status)` holds; resolves with that status. */
export async function waitForStatus(host, predicate, { timeout = 5000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await host.status();
    if (predicate(last)) return last;
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`status never matched; last: ${JSON.stringify(last).slice(0, 2000)}`);
}

/**
 * Runs in the page before its scripts (addInitScript): records every message the bridge socket
 * carries, both ways, in order, as window.__socketLog = [{ dir: 'in'|'out', data }], and keeps
 * every socket the page opened in window.__sockets.
 */
export function recordBridgeSocket() {
  const NativeSocket = window.WebSocket;
  window.__socketLog = [];
  window.__sockets = [];
  window.WebSocket = class extends NativeSocket {
    constructor(...args) {
      super(...args);
      window.__sockets.push(this);
      this.addEventListener('message', (event) => {
        try {
          window.__socketLog.push({ dir: 'in', at: performance.now(), data: JSON.parse(event.data) });
        } catch {
          window.__socketLog.push({ dir: 'in', at: performance.now(), data: null });
        }
      });
    }
    send(text) {
      try {
        const data = JSON.parse(text);
        // Large payloads keep their small fields; the bulk of `data` is not worth logging.
        if (text.length > 100000 && data && data.payload && typeof data.payload.data === 'string') {
          data.payload = { ...data.payload, data: `<${data.payload.data.length} characters>` };
        }
        window.__socketLog.push({ dir: 'out', at: performance.now(), data });
      } catch {
        window.__socketLog.push({ dir: 'out', at: performance.now(), data: null });
      }
      super.send(text);
    }
  };
}

/** Native-to-page events received so far (optionally of one name). */
export async function receivedEvents(page, name) {
  const log = await page.evaluate(() => window.__socketLog.filter((m) => m.dir === 'in' && m.data && m.data.event));
  const events = log.map((m) => ({ name: m.data.event, payload: m.data.payload, at: m.at }));
  return name ? events.filter((e) => e.name === name) : events;
}

/** Page-to-native events sent so far (optionally of one name). */
export async function emittedEvents(page, name) {
  const log = await page.evaluate(() => window.__socketLog.filter((m) => m.dir === 'out' && m.data && m.data.event));
  const events = log.map((m) => ({ name: m.data.event, payload: m.data.payload }));
  return name ? events.filter((e) => e.name === name) : events;
}

/**
 * One Chromium for a hosted test file: started before its tests, once the host program is known
 * to be built, and closed after them. Returns `{ newContext(options) }`.
 */
export function hostedBrowser() {
  let browser = null;
  before(async () => {
    assert.ok(bridgeHostAvailable(), `build the native test host first: ${bridgeHostPath()}`);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return { newContext: (options) => browser.newContext(options) };
}

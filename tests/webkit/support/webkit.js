// WebKitGTK, the plug-in's own web engine, driven through Debian's WebKitWebDriver with MiniBrowser
// on a private Xvfb server (CI runs as root with no display). One launch per test file or bench.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { WebDriver, Capabilities } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { startXvfb } from '../../gui/xvfb.js';

export const WEBKIT_DRIVER = process.env.KIBBO_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
// The plug-in links webkit2gtk-4.0, so its MiniBrowser is the engine users run.
export const MINIBROWSER = process.env.KIBBO_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser';

export function webkitAvailable() {
  return fs.existsSync(WEBKIT_DRIVER) && fs.existsSync(MINIBROWSER);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function driverReady(url, child, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited (${child.exitCode})`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error('WebKitWebDriver did not start listening');
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Starts Xvfb, WebKitWebDriver and one MiniBrowser session. Resolves with
 * { driver, display, close() }; the browser keeps its storage until close (a fresh HOME each launch).
 */
export async function launchWebKit({ width = 1280, height = 960 } = {}) {
  const xvfb = await startXvfb({ width: width + 200, height: height + 200 });
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-webkit-home-'));
  const env = { ...process.env, DISPLAY: xvfb.display, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'), XDG_CACHE_HOME: path.join(home, '.cache'), GDK_BACKEND: 'x11',
    // Nothing of the browser's outlives the launch, not even a shader cache being written.
    MESA_SHADER_CACHE_DISABLE: 'true' };
  delete env.WAYLAND_DISPLAY;
  const port = await freePort();
  let output = '';
  const child = spawn(WEBKIT_DRIVER, [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const keep = (chunk) => { output = (output + chunk.toString()).slice(-20000); };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const url = `http://127.0.0.1:${port}`;
  // The browser is the driver's child; whatever of it outlives the session is ended by its id.
  const descendants = (pid) => {
    let found = [];
    try {
      const children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
      for (const one of children) found = found.concat(one, descendants(one));
    } catch {
      // gone already
    }
    return found;
  };
  const stopAll = async () => {
    for (const pid of descendants(child.pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended on its own
      }
    }
    if (child.exitCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    }
    await xvfb.stop();
    try {
      fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {
      // a temporary folder left behind is not worth failing a test file over
    }
  };
  let driver;
  try {
    await driverReady(url, child);
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
      pageLoadStrategy: 'normal',
    });
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    await driver.manage().window().setRect({ x: 0, y: 0, width, height });
    await driver.manage().setTimeouts({ script: 120000, pageLoad: 60000 });
  } catch (error) {
    await stopAll();
    error.message += `\n${output}`;
    throw error;
  }
  return {
    driver,
    display: xvfb.display,
    output: () => output,
    async close() {
      // A browser that does not answer must not keep the test file from ending.
      await Promise.race([driver.quit().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
      await stopAll();
    },
  };
}

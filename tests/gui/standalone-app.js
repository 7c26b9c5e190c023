// The Standalone app on a private X server, as the GUI tests and the idle bench drive it: start
// it, find the web view helper and the web engine's processes it started, read their CPU time,
// and read what the app saved of the plug-in's state when it quit.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { screenshot, colourShare } from './xvfb.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD = process.env.KIBBO_BUILD_DIR || path.join(ROOT, 'build');
export const APP = path.join(BUILD, 'native', 'Kibbo_artefacts', 'Release', 'Standalone', 'Kibbo Games');
export const RESULTS = path.join(ROOT, 'test-results');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, timeout, interval = 250) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(interval);
  }
  return null;
}

/** The /proc name of a process, or null once it is gone (a zombie counts as gone). */
export function processName(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) return null;
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
}

export function descendants(pid) {
  try {
    const children = execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').filter(Boolean).map(Number);
    return children.flatMap((child) => [child, ...descendants(child)]);
  } catch {
    return [];
  }
}

/** CPU seconds (user + system) a process has used so far, or null once it is gone. */
export function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return null;
  }
}

/** Starts the app with a home folder of its own on `display`. */
export function startApp(display, { env: extraEnv = {} } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-gui-home-'));
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), ...extraEnv };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(APP, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    env,
    home,
    exited,
    output: () => output,
    running: () => child.exitCode === null && child.signalCode === null,
    /** The web view helper, once it runs. */
    helper: () => descendants(child.pid).find((pid) => processName(pid) === 'kibbo-webview') || null,
    cleanup() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Waits until the page has drawn inside the app's window (its background or paper fills it). */
export async function waitForPage(display, file, timeout = 60000) {
  return waitFor(() => {
    screenshot(display, file);
    const share = colourShare(file, '#dadcd3') + colourShare(file, '#f5f5ee');
    return share > 0.2 ? share : null;
  }, timeout, 1000);
}

/** The X window the helper embeds (the page's own), with its place on the screen. */
export function pageWindow(env, helperPid) {
  const ids = execFileSync('xdotool', ['search', '--pid', String(helperPid)], { env }).toString().trim().split('\n').filter(Boolean);
  for (const id of ids) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { env }).toString();
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
    if (value('WIDTH') > 400 && value('HEIGHT') > 300) return { id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  }
  return null;
}

/**
 * Quits the app the way a user does, with its title bar's close button, so it saves the plug-in's
 * state first (an interrupt signal quits without saving).
 */
export function closeApp(app) {
  const ids = execFileSync('xdotool', ['search', '--pid', String(app.child.pid), '--name', 'Kibbo Games'], { env: app.env })
    .toString().trim().split('\n').filter(Boolean);
  for (const id of ids) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { env: app.env }).toString();
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
    if (value('WIDTH') < 900) continue;
    // The framework draws the title bar itself; its close button is the last one on the right.
    execFileSync('xdotool', ['mousemove', String(value('X') + value('WIDTH') - 14), String(value('Y') + 12), 'click', '1'], { env: app.env });
    return true;
  }
  return false;
}

const JUCE_BASE64 = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';

/** Decodes the framework's own "size.characters" form of a block of bytes (its settings files). */
export function decodeJuceBase64(text) {
  const dot = text.indexOf('.');
  const size = Number(text.slice(0, dot));
  const bytes = Buffer.alloc(size);
  const chars = text.slice(dot + 1);
  for (let i = 0; i < chars.length; i += 1) {
    const value = JUCE_BASE64.indexOf(chars[i]);
    for (let bit = 0; bit < 6; bit += 1) {
      const at = i * 6 + bit;
      if (at >= size * 8) break;
      if (value & (1 << bit)) bytes[at >> 3] |= 1 << (at & 7);
    }
  }
  return bytes;
}

/** The page state ("ui" attribute) the app saved for the plug-in when it quit, parsed. */
export function savedPageState(home) {
  const settings = fs.readFileSync(path.join(home, '.config', 'Kibbo Games.settings'), 'utf8');
  const encoded = settings.match(/name="filterState" val="([^"]+)"/)[1];
  const blob = decodeJuceBase64(encoded);
  // The framework's binary XML: a magic number, the text's length, then the XML text.
  const xml = blob.subarray(8, 8 + blob.readUInt32LE(4)).toString('utf8');
  const ui = xml.match(/ ui="([^"]*)"/)[1]
    .replace(/&#(\d+);/g, (_, code) => String.fromCodePoint(Number(code))).replace(/&quot;/g, '"').replace(/&apos;/g, "'")
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  return JSON.parse(ui);
}

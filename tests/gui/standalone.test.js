// The Standalone app on a private X server: it opens its window, the embedded web view shows the
// page, and it quits cleanly without leaving the web engine's process behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb, screenshot, colourShare } from './xvfb.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD = process.env.KIBBO_BUILD_DIR || path.join(ROOT, 'build');
const APP = path.join(BUILD, 'native', 'Kibbo_artefacts', 'Release', 'Standalone', 'Kibbo Games');
const RESULTS = path.join(ROOT, 'test-results');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Processes whose command line mentions `text`, other than the one asking. */
function processesMatching(text) {
  try {
    return execFileSync('pgrep', ['-f', text]).toString().trim().split('\n').filter(Boolean).map(Number)
      .filter((pid) => pid !== process.pid);
  } catch {
    return [];
  }
}

function descendants(pid) {
  try {
    const children = execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').filter(Boolean).map(Number);
    return children.flatMap((child) => [child, ...descendants(child)]);
  } catch {
    return [];
  }
}

async function waitFor(check, timeout, interval = 250) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(interval);
  }
  return null;
}

test('the Standalone app shows the page in its editor and exits cleanly', { timeout: 120000 }, async () => {
  assert.ok(fs.existsSync(APP), `build the Standalone app first: ${APP}`);
  fs.mkdirSync(RESULTS, { recursive: true });

  const xvfb = await startXvfb();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-gui-home-'));
  const env = { ...process.env, DISPLAY: xvfb.display, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config') };
  delete env.WAYLAND_DISPLAY;

  const app = spawn(APP, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  app.stdout.on('data', (d) => { output += d; });
  app.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => app.on('exit', (code, signal) => resolve({ code, signal })));

  try {
    const window = await waitFor(() => {
      try {
        return execFileSync('xdotool', ['search', '--name', 'Kibbo Games'], { env }).toString().trim();
      } catch {
        return null;
      }
    }, 30000);
    assert.ok(window, `no window appeared\n${output}`);

    // The page's own background (#dadcd3) or its paper (#f5f5ee) fills most of the editor once
    // the web view has drawn; the editor's colour before that is #eeeee6.
    const shot = path.join(RESULTS, 'standalone-editor.png');
    const drawn = await waitFor(() => {
      screenshot(xvfb.display, shot);
      const page = colourShare(shot, '#dadcd3') + colourShare(shot, '#f5f5ee');
      return page > 0.2 ? page : null;
    }, 60000, 1000);
    assert.ok(drawn, `the page never appeared (see ${shot})\n${output}`);

    const engine = descendants(app.pid);
    assert.ok(engine.length > 0, 'the web view runs in a child process');

    app.kill('SIGINT');
    const result = await Promise.race([exited, sleep(15000).then(() => null)]);
    assert.ok(result, 'the app did not quit within 15 s');
    assert.equal(result.signal, null, `ended by ${result.signal}`);
    assert.equal(result.code, 0);

    const orphans = await waitFor(() => engine.every((pid) => !fs.existsSync(`/proc/${pid}`)), 5000);
    assert.ok(orphans, `web engine processes left behind: ${engine.filter((pid) => fs.existsSync(`/proc/${pid}`))}`);
    assert.deepEqual(processesMatching('juce-gtkwebkitfork-child').filter((pid) => engine.includes(pid)), []);
  } finally {
    if (app.exitCode === null && app.signalCode === null) app.kill('SIGKILL');
    await xvfb.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

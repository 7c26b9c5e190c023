// The Standalone app on a private X server: the web view helper shows the page inside the app's
// window, typing reaches the page (and from there the plug-in's saved state), and nothing the
// app started outlives it, whether it quits or is killed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startXvfb, screenshot } from './xvfb.js';
import {
  APP, RESULTS, sleep, waitFor, startApp, waitForPage, descendants, processName, pageWindow, savedPageState, closeApp,
} from './standalone-app.js';

let xvfb;
before(async () => {
  assert.ok(fs.existsSync(APP), `build the Standalone app first: ${APP}`);
  fs.mkdirSync(RESULTS, { recursive: true });
  xvfb = await startXvfb();
});
after(() => xvfb?.stop());

function stillRunning(pids) {
  return pids.filter((pid) => processName(pid) !== null).map((pid) => `${pid} ${processName(pid)}`);
}

test('the page shows in the app, takes typing into a note, and the app quits leaving nothing behind', { timeout: 120000 }, async () => {
  const app = startApp(xvfb.display);
  try {
    const shot = path.join(RESULTS, 'standalone-editor.png');
    assert.ok(await waitForPage(xvfb.display, shot), `the page never appeared (see ${shot})\n${app.output()}`);

    const helper = app.helper();
    assert.ok(helper, `no web view helper runs\n${app.output()}`);
    const engine = descendants(helper);
    assert.ok(engine.length > 0, 'the helper runs the web engine in processes of its own');
    // Besides the helper the app runs only the framework's own short desktop-theme query.
    const others = descendants(app.child.pid).filter((pid) => pid !== helper && !engine.includes(pid))
      .map(processName).filter((name) => name !== null && name !== 'gsettings');
    assert.deepEqual(others, [], 'the app starts nothing besides the helper');

    // The quick note sits near the foot of the home page: scrolled to the end with the wheel, it is
    // in the left column at the editor's opening size.
    const page = pageWindow(app.env, helper);
    assert.ok(page, 'the page window is not found');
    const text = `typed ${Date.now() % 100000}`;
    execFileSync('xdotool', ['mousemove', String(page.x + 700), String(page.y + 300)], { env: app.env });
    for (let i = 0; i < 15; i += 1) {
      execFileSync('xdotool', ['click', '5'], { env: app.env });
      await sleep(50);
    }
    await sleep(800);
    execFileSync('xdotool', ['mousemove', String(page.x + 450), String(page.y + 680), 'click', '1'], { env: app.env });
    await sleep(300);
    execFileSync('xdotool', ['type', '--delay', '20', text], { env: app.env });
    await sleep(3000);   // the page saves 200 ms after the last change; a busy machine takes longer
    screenshot(xvfb.display, path.join(RESULTS, 'standalone-typed.png'));

    const everything = [helper, ...descendants(helper)];
    assert.ok(closeApp(app), 'the app window is not found');
    const result = await Promise.race([app.exited, sleep(15000).then(() => null)]);
    assert.ok(result, 'the app did not quit within 15 s');
    assert.equal(result.signal, null, `ended by ${result.signal}`);
    assert.equal(result.code, 0);

    assert.ok(await waitFor(() => stillRunning(everything).length === 0, 2000, 50),
      `left running: ${stillRunning(everything)}`);

    const notes = savedPageState(app.home).notes.map((note) => note.text);
    assert.ok(notes.some((note) => note.includes(text)), `the typed text never reached the page's notes: ${JSON.stringify(notes)}`);
  } finally {
    app.cleanup();
  }
});

test('killing the app outright takes the helper and the web engine with it within 2 s', { timeout: 90000 }, async () => {
  const app = startApp(xvfb.display);
  try {
    assert.ok(await waitForPage(xvfb.display, path.join(RESULTS, 'standalone-before-kill.png')), app.output());
    const helper = app.helper();
    assert.ok(helper, 'no web view helper runs');
    const everything = [helper, ...descendants(helper)];
    assert.ok(everything.length >= 2, `the web engine has not started: ${everything}`);

    app.child.kill('SIGKILL');
    const gone = await waitFor(() => stillRunning(everything).length === 0, 2000, 50);
    assert.ok(gone, `still running 2 s after the app was killed: ${stillRunning(everything)}`);
  } finally {
    app.cleanup();
  }
});

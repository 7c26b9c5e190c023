// What an open, idle editor costs: the Standalone app on a private X server with the home page
// showing, CPU time of every process over 10 s (the app, the web view helper, each web engine
// process), as a share of one core. Figures, not pass/fail.
//
//   node bench/webview-idle.js [seconds]
import path from 'node:path';
import { startXvfb } from '../tests/gui/xvfb.js';
import { RESULTS, sleep, startApp, waitForPage, descendants, processName, cpuSeconds } from '../tests/gui/standalone-app.js';

const seconds = Number(process.argv[2] || 10);

const xvfb = await startXvfb();
const app = startApp(xvfb.display);
try {
  const started = Date.now();
  if (!(await waitForPage(xvfb.display, path.join(RESULTS, 'bench-idle.png')))) throw new Error(`the page never appeared\n${app.output()}`);
  const shownMs = Date.now() - started;
  await sleep(3000);   // let the page finish its start-up work

  const pids = [app.child.pid, ...descendants(app.child.pid)];
  const before = new Map(pids.map((pid) => [pid, cpuSeconds(pid)]));
  await sleep(seconds * 1000);

  console.log(`Idle editor (Standalone under Xvfb, home page, ${seconds} s; page drawn ${shownMs} ms after start):`);
  let total = 0;
  for (const pid of pids) {
    const end = cpuSeconds(pid);
    if (end === null) continue;
    const share = (100 * (end - before.get(pid))) / seconds;
    total += share;
    const role = pid === app.child.pid ? 'app (host)' : processName(pid) ?? `${pid} (ended)`;
    console.log(`  ${role.padEnd(18)} ${share.toFixed(2).padStart(6)} % of one core`);
  }
  console.log(`  ${'all together'.padEnd(18)} ${total.toFixed(2).padStart(6)} % of one core`);
} finally {
  app.cleanup();
  await xvfb.stop();
}

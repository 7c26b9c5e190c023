#!/usr/bin/env node
// Zire Viraz solver figures, in Node and in headless Chromium: audit time of each teaching
// chapter (median of a few runs, no budget), and of random candidates audited with the view's
// budgets over 500 seeds (median, p95, max; rejections by reason), the full validated search per
// seed (fallbacks, attempts) and, in Chromium, the longest slice of the search cut the way the
// game runs it (one slice of working time per frame).
//
//   node bench/courtyard-solver.js [seeds]
import { startSession } from '../tests/page/support/session.js';
import { openCourtHarness } from '../tests/page/courtyard-harness.js';
import * as engine from '../web/games/courtyard-engine.js';
import * as solver from '../web/games/courtyard-solver.js';

const seeds = Math.max(1, Number(process.argv[2]) || 500);

/** The measurement itself; runs unchanged in Node and, serialised, in the page. */
async function measure({ seeds: count, engineModule, solverModule }) {
  const { newCourtRun } = engineModule;
  const { analyseCourt, startCourtAudit, startCourtSearch, COURT_AUDIT_LIMITS } = solverModule;
  const now = () => performance.now();
  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
  };
  const chapters = [];
  for (let room = 0; room < 8; room += 1) {
    const times = [];
    let states = 0;
    for (let run = 0; run < 3; run += 1) {
      const began = now();
      states = analyseCourt(newCourtRun(room), { maxStates: Infinity, maxMs: Infinity }).states;
      times.push(now() - began);
    }
    chapters.push({ room, states, ms: stats(times).median });
  }
  const seedAt = (k) => (Math.imul(k + 1, 2654435761) ^ 0x5bd1e995) >>> 0;
  const audits = [];
  const reasons = {};
  for (let k = 0; k < count; k += 1) {
    const began = now();
    const audit = startCourtAudit(newCourtRun(0, seedAt(k)), {
      maxStates: COURT_AUDIT_LIMITS.maxStates, maxMs: COURT_AUDIT_LIMITS.maxMs,
    }).run();
    audits.push(now() - began);
    reasons[audit.reason] = (reasons[audit.reason] || 0) + 1;
  }
  const searches = [];
  let fallbacks = 0;
  let extraAttempts = 0;
  let longestSlice = 0;
  for (let k = 0; k < count; k += 1) {
    const search = startCourtSearch(seedAt(k), []);
    const began = now();
    let result = null;
    while (!result) {
      const sliceBegan = now();
      result = search.run(12);
      longestSlice = Math.max(longestSlice, now() - sliceBegan);
    }
    searches.push(now() - began);
    if (result.fallback) fallbacks += 1;
    else extraAttempts += result.attempt;
  }
  return { chapters, audit: stats(audits), reasons, search: stats(searches), fallbacks, extraAttempts, longestSlice };
}

function print(where, figures) {
  const fmt = (ms) => ms.toFixed(1);
  const numerals = ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII'];
  console.log(`court_audit_chapter_ms ${where} ${figures.chapters.map((c) => `${numerals[c.room]}=${fmt(c.ms)}(${c.states})`).join(' ')}`);
  const reasons = Object.entries(figures.reasons).map(([reason, n]) => `${reason}=${n}`).join(' ');
  console.log(`court_audit_random_ms ${where} median=${fmt(figures.audit.median)} p95=${fmt(figures.audit.p95)} max=${fmt(figures.audit.max)} seeds=${seeds} ${reasons}`);
  console.log(`court_search_ms ${where} median=${fmt(figures.search.median)} p95=${fmt(figures.search.p95)} max=${fmt(figures.search.max)} fallbacks=${figures.fallbacks} extra_attempts=${figures.extraAttempts} longest_12ms_slice=${fmt(figures.longestSlice)}`);
}

print('node', await measure({ seeds, engineModule: engine, solverModule: solver }));

const session = await startSession();
try {
  const { page } = await session.open();
  await openCourtHarness(page, session.url);
  const figures = await page.evaluate(async ({ count, source }) => {
    const engineModule = await import('/web/games/courtyard-engine.js');
    const solverModule = await import('/web/games/courtyard-solver.js');
    // eslint-disable-next-line no-new-func
    const run = new Function(`return (${source})`)();
    return run({ seeds: count, engineModule, solverModule });
  }, { count: seeds, source: measure.toString() });
  print('chromium', figures);
} finally {
  await session.close();
}

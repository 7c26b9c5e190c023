// Pages that close when their test ends, so a test file's browser never carries more than one
// test's pages (each page keeps its desk clock ticking until it is closed).
import { afterEach } from 'node:test';

/** An `open(options)` over the session `getSession()` returns, closing each test's contexts after it. */
export function openPerTest(getSession) {
  let opened = [];
  afterEach(async () => {
    for (const context of opened) await context.close().catch(() => {});
    opened = [];
  });
  return async function open(options) {
    const result = await getSession().open(options);
    opened.push(result.context);
    return result;
  };
}

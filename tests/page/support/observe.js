// Watching the page from a test.
import assert from 'node:assert/strict';

/** Starts recording every text the toast shows; returns a reader of the list so far. */
export async function watchToasts(page) {
  await page.evaluate(() => {
    window.__toasts = [];
    const toast = document.querySelector('#toast');
    new MutationObserver(() => window.__toasts.push(toast.textContent))
      .observe(toast, { childList: true, characterData: true, subtree: true });
  });
  return () => page.evaluate(() => window.__toasts);
}

/** Polls from the test side, so it also works while the page's own clock stands still. */
export async function until(check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) assert.fail('condition not reached in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

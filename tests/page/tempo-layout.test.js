// Layout of the tempo widgets and the navigation at the editor's widths: every number box holds
// its longest value, the note lengths stay on one line, and every page of the navigation is in
// sight, at 900 px (the editor's minimum) up to 1800 px.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './support/session.js';

const WIDTHS = [900, 1024, 1280, 1800];
let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session.close();
});

/**
 * Runs in the page: for each [selector, text] whether the text, drawn in the box's own font,
 * fits inside the box's content area. Returns the ones that do not, with their sizes.
 */
function overflowingBoxes(boxes) {
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  document.body.append(probe);
  const failures = [];
  for (const [selector, text] of boxes) {
    for (const box of document.querySelectorAll(selector)) {
      const style = getComputedStyle(box);
      for (const property of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontVariantNumeric', 'letterSpacing']) {
        probe.style[property] = style[property];
      }
      probe.textContent = text;
      const room = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (probe.getBoundingClientRect().width > room + 0.5) {
        failures.push(`${selector} holds ${Math.round(room)} px, "${text}" needs ${Math.round(probe.getBoundingClientRect().width)} px`);
      }
    }
  }
  probe.remove();
  return failures;
}

/** Runs in the page: the navigation items that are cut off or out of the window. */
function hiddenNavItems() {
  const nav = document.querySelector('.nav').getBoundingClientRect();
  const problems = [];
  for (const button of document.querySelectorAll('.nav-button')) {
    const rect = button.getBoundingClientRect();
    const label = button.querySelector('.nav-label');
    if (rect.left < nav.left - 0.5 || rect.right > nav.right + 0.5 || rect.left < 0 || rect.right > window.innerWidth) {
      problems.push(`${button.dataset.page} lies outside (${Math.round(rect.left)}–${Math.round(rect.right)})`);
    }
    if (label.scrollWidth > label.clientWidth) problems.push(`${button.dataset.page} label is cut`);
  }
  return problems;
}

/** Runs in the page: the elements (by selector) whose text wraps onto a second line. */
function wrappedLines(selectors) {
  return selectors.filter((selector) => {
    const element = document.querySelector(selector);
    const range = document.createRange();
    range.selectNodeContents(element);
    const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
    return lines.size > 1;
  });
}

const WORKBENCH_BOXES = [
  ['#tempo-workbench [data-setting="manualBpm"]', '123.45'],
  ['#tempo-workbench [data-setting="numerator"]', '32'],
  ['#tempo-workbench [data-setting="a4"]', '442.5'],
  ['#tempo-workbench [data-setting="customRate"]', '768000'],
  ['#tempo-workbench [data-input]', '123456.789'],
];

test('desk, navigation and workbench at 900, 1,024, 1,280 and 1,800 px', async () => {
  const problems = [];
  const check = (label, found) => problems.push(...found.map((problem) => `${label}: ${problem}`));
  for (const width of WIDTHS) {
    const { page, context, errors } = await session.open({ viewport: { width, height: 900 } });
    // The longest note lengths: 3000 ms and 2250 ms at 20 BPM.
    await page.fill('#bpm-input', '20');
    await page.press('#bpm-input', 'Enter');
    check(`desk at ${width} px`, await page.evaluate(overflowingBoxes, [['#bpm-input', '123.45'], ['#bpm-input', '400']]));
    check(`note lengths at ${width} px`, (await page.evaluate(wrappedLines, ['#quarter-ms', '#dotted-ms'])).map((s) => `${s} wraps`));
    check(`navigation on home at ${width} px`, await page.evaluate(hiddenNavItems));

    await page.click('.nav-button[data-page="tools"]');
    check(`navigation on tools at ${width} px`, await page.evaluate(hiddenNavItems));
    check(`tools at ${width} px`, await page.evaluate(overflowingBoxes, [['#tools-bpm', '123.45'], ...WORKBENCH_BOXES]));
    const sideways = await page.$eval('#tempo-workbench', (el) => el.scrollWidth - el.clientWidth);
    if (sideways > 0) problems.push(`the workbench overflows by ${sideways} px at ${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    if (overflow > 0) problems.push(`the page scrolls sideways by ${overflow} px at ${width} px`);
    problems.push(...errors.map(String));
    await context.close();
  }
  assert.deepEqual(problems, []);
});

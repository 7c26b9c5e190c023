// Real pointer and keyboard input for the WebKitGTK window, sent to its X server with xdotool.
// Debian builds the GTK 3 WebKit libraries without WebDriver's input support, so WebDriver's
// click and send-keys are refused there; X events go through GTK into the engine as a user's do
// (trusted events, focus, default actions). Each action waits until the page has seen it.
import { execFileSync } from 'node:child_process';

/** Runs in the page before its scripts: counts the input events that reach it. */
export function countInput() {
  window.__input = { click: 0, keyup: 0, pointerup: 0, pointermove: 0, mousedown: 0, mouseup: 0, last: null };
  for (const type of ['click', 'keyup', 'pointerup', 'pointermove', 'mousedown', 'mouseup']) {
    window.addEventListener(type, (event) => {
      window.__input[type] += 1;
      if (type === 'pointermove') window.__input.last = [event.clientX, event.clientY];
    }, true);
  }
}

// xdotool's names for the keys tests press.
const KEYS = Object.freeze({
  Enter: 'Return', Escape: 'Escape', Tab: 'Tab', Backspace: 'BackSpace', End: 'End', Home: 'Home',
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', PageUp: 'Prior', PageDown: 'Next',
});

/**
 * Input for one driver session on `display`. `evaluate(fn, ...args)` runs in the page; the page
 * must carry countInput (the test server puts it in every load).
 */
export function xInput(display, evaluate) {
  const env = { ...process.env, DISPLAY: display };
  const xdo = (...args) => execFileSync('xdotool', args.map(String), { env });
  let offset = null;   // root-window position of the viewport's top-left corner

  const counts = () => evaluate(() => ({ ...window.__input }));
  // Generous: a page busy with its start-up on a loaded machine takes its input late, not never.
  async function seen(type, atLeast, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const now = await counts();
      if (now[type] >= atLeast) return now;
      if (Date.now() > end) throw new Error(`the page never saw the ${type} (${now[type]} of ${atLeast})`);
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  /** Finds where the viewport sits on the screen: moves the pointer and reads where the page saw it. */
  async function calibrate() {
    const [x, y] = [320, 320];
    const before = (await counts()).pointermove;
    xdo('mousemove', x - 7, y - 5, 'sleep', 0.05, 'mousemove', x, y);
    await seen('pointermove', before + 1);
    // The last position the page saw is the final one once no more moves come in.
    let last = await counts();
    for (;;) {
      await new Promise((r) => setTimeout(r, 150));
      const now = await counts();
      if (now.pointermove === last.pointermove) break;
      last = now;
    }
    offset = [x - last.last[0], y - last.last[1]];
  }

  /** Viewport point of the centre of `selector`'s box, scrolled into view first (or a share of its width). */
  const pointOf = (selector, share = 0.5) => evaluate((s, f) => {
    const element = document.querySelector(s);
    if (!element) throw new Error(`no element ${s}`);
    element.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
    const r = element.getBoundingClientRect();
    return [r.left + r.width * f, r.top + r.height / 2, r.width];
  }, selector, share);

  const toScreen = ([x, y]) => [Math.round(offset[0] + x), Math.round(offset[1] + y)];

  return {
    calibrate,
    forget() { offset = null; },
    async click(selector) {
      if (!offset) await calibrate();
      const viewportPoint = await pointOf(selector);
      const before = (await counts()).click;
      xdo('mousemove', ...toScreen(viewportPoint), 'click', 1);
      try {
        await seen('click', before + 1);
      } catch (error) {
        const hit = await evaluate((x, y) => {
          const element = document.elementFromPoint(x, y);
          return `${element ? element.outerHTML.slice(0, 120) : 'nothing'} (${JSON.stringify(window.__input)}, viewport ${innerWidth}×${innerHeight}, pointer seen at ${window.__input.last})`;
        }, ...viewportPoint);
        error.message += ` clicking ${selector} at ${viewportPoint.map(Math.round)} (screen offset ${offset}): ${hit}`;
        throw error;
      }
    },
    /** A press at one share of the element's width, moves to another in steps, and a release. */
    async drag(selector, from, to, steps = 6) {
      if (!offset) await calibrate();
      const [left, y, width] = await pointOf(selector, 0);
      const at = (share) => toScreen([left + 9 + share * (width - 18), y]);
      const before = (await counts()).pointerup;
      // One xdotool run with pauses: moves closer together than a frame reach the page as one.
      const moves = [];
      for (let i = 1; i <= steps; i += 1) moves.push('sleep', 0.1, 'mousemove', ...at(from + ((to - from) * i) / steps));
      xdo('mousemove', ...at(from), 'mousedown', 1, ...moves, 'sleep', 0.1, 'mouseup', 1);
      await seen('pointerup', before + 1);
    },
    /** Types text into whatever has the focus, key by key. */
    async type(text) {
      if (/^[\x20-\x7e\n]*$/.test(text)) {
        const before = (await counts()).keyup;
        xdo('type', '--delay', 2, text);
        await seen('keyup', before + text.length);
        return;
      }
      // xdotool borrows one spare key for every character the keyboard map lacks (Chinese text);
      // the engine must have read one before the key is given the next character, so each
      // character waits for the page to see it. On a busy X server the engine can take the key
      // before it has read the key's borrowed meaning: the key arrives, the character does not.
      // A field that did not grow gets the character again (what a user would do).
      const fieldText = () => evaluate(() => {
        const field = document.activeElement;
        return field && typeof field.value === 'string' ? field.value : null;
      });
      for (const character of text) {
        for (let attempt = 1; ; attempt += 1) {
          const before = (await counts()).keyup;
          const held = await fieldText();
          xdo('type', character);
          await seen('keyup', before + 1);
          const now = await fieldText();
          if (held === null || now === null || now.length > held.length || attempt === 3) break;
        }
      }
    },
    /** Presses keys by their DOM names (Enter, Escape, ArrowLeft, "ctrl+a" as xdotool spells it). */
    async press(...keys) {
      for (const key of keys) {
        const before = (await counts()).keyup;
        xdo('key', KEYS[key] || key);
        await seen('keyup', before + 1);
      }
    },
  };
}


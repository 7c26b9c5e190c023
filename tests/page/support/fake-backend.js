// A stand-in for the plug-in's bridge object, injected before the page's script runs. It records
// every emitted event in order and lets a test deliver native-to-page events.

/** Runs in the page (serialised by addInitScript). */
export function installFakeBackend() {
  const listeners = new Map();
  const sent = [];
  // Listens and emits in one list, so a test can check what was in place before an event left.
  const log = [];
  window.__JUCE__ = {
    backend: {
      emitEvent(name, payload) {
        sent.push({ name, payload: payload === undefined ? undefined : JSON.parse(JSON.stringify(payload)) });
        log.push(`emit:${name}`);
      },
      addEventListener(name, handler) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(handler);
        log.push(`listen:${name}`);
        return [name, handler];
      },
    },
  };
  window.__fakeBridge = {
    sent,
    log,
    names: () => sent.map((event) => event.name),
    listening: (name) => (listeners.get(name) || []).length,
    dispatch(name, payload) {
      for (const handler of listeners.get(name) || []) handler(payload);
    },
  };
}

/** The events the page has emitted so far, optionally only those of one name. */
export async function sentEvents(page, name) {
  const events = await page.evaluate(() => window.__fakeBridge.sent);
  return name ? events.filter((event) => event.name === name) : events;
}

/** Delivers a native-to-page event. */
export function dispatch(page, name, payload) {
  return page.evaluate(([n, p]) => window.__fakeBridge.dispatch(n, p), [name, payload]);
}

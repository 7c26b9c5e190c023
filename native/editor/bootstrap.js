// Served inside the plug-in only, before the page's own script: the page bridge object and the
// page's localStorage, both carried over the editor's loopback WebSocket. The page's modules
// see window.__JUCE__.backend and window.localStorage exactly as in a browser.
(() => {
  'use strict';
  const config = /*KIBBO_BRIDGE_CONFIG*/ { token: '', storage: {} };

  const listeners = new Map();
  const outbox = [];
  let socket = null;
  let open = false;

  function post(message) {
    const text = JSON.stringify(message);
    if (open) socket.send(text);
    else outbox.push(text);
  }

  function dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // ---- storage ---------------------------------------------------------------------------
  // Browsers allow about five million characters per origin; the same budget keeps the page's
  // "storage full" path reachable and the native file small.
  const QUOTA = 5 * 1024 * 1024;
  const items = new Map(Object.entries(config.storage || {}));
  const usage = () => {
    let total = 0;
    for (const [k, v] of items) total += k.length + v.length;
    return total;
  };

  const storage = {
    get length() { return items.size; },
    key(index) {
      const keys = [...items.keys()];
      return index >= 0 && index < keys.length ? keys[index] : null;
    },
    getItem(key) {
      const value = items.get(String(key));
      return value === undefined ? null : value;
    },
    setItem(key, value) {
      const k = String(key);
      const v = String(value);
      const previous = items.get(k);
      const next = usage() - (previous === undefined ? 0 : k.length + previous.length) + k.length + v.length;
      if (next > QUOTA) {
        throw new DOMException(`Setting the value of '${k}' exceeded the quota.`, 'QuotaExceededError');
      }
      items.set(k, v);
      post({ storage: { op: 'set', key: k, value: v } });
    },
    removeItem(key) {
      const k = String(key);
      if (!items.has(k)) return;
      items.delete(k);
      post({ storage: { op: 'remove', key: k } });
    },
    clear() {
      if (items.size === 0) return;
      items.clear();
      post({ storage: { op: 'clear' } });
    },
  };

  try {
    Object.defineProperty(window, 'localStorage', { configurable: true, enumerable: true, get: () => storage });
  } catch (error) {
    console.error('hosted storage unavailable', error);
  }

  function applyStorageNotice(notice) {
    const key = notice.key === '' ? null : notice.key;
    if (key === null) items.clear();
    else if (notice.newValue === undefined || notice.newValue === null) items.delete(key);
    else items.set(key, notice.newValue);
    window.dispatchEvent(new StorageEvent('storage', {
      key,
      oldValue: notice.oldValue ?? null,
      newValue: notice.newValue ?? null,
      url: location.href,
    }));
  }

  // ---- bridge ------------------------------------------------------------------------------
  const backend = {
    emitEvent(name, payload) {
      post({ event: String(name), payload: payload === undefined ? {} : payload });
    },
    addEventListener(name, handler) {
      const key = String(name);
      if (!listeners.has(key)) listeners.set(key, new Set());
      listeners.get(key).add(handler);
      return [key, handler];
    },
    removeEventListener(registration) {
      if (!Array.isArray(registration)) return;
      listeners.get(registration[0])?.delete(registration[1]);
    },
  };

  window.__JUCE__ = Object.freeze({ backend, initialisationData: {} });

  socket = new WebSocket(`ws://${location.host}/?t=${encodeURIComponent(config.token)}`);
  socket.addEventListener('open', () => {
    open = true;
    for (const text of outbox.splice(0)) socket.send(text);
  });
  socket.addEventListener('message', (message) => {
    let data;
    try {
      data = JSON.parse(message.data);
    } catch {
      return;
    }
    if (data && typeof data.event === 'string') dispatch(data.event, data.payload);
    else if (data && data.storage) applyStorageNotice(data.storage);
  });
  socket.addEventListener('close', () => {
    open = false;
  });
})();

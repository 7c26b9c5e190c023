// Served inside the plug-in only, before the page's own script: the page bridge object and the
// page's localStorage, both carried over the editor's loopback WebSocket. The page's modules
// see window.__JUCE__.backend and window.localStorage exactly as in a browser.
(() => {
  'use strict';
  const config = /*KIBBO_BRIDGE_CONFIG*/ { token: '', storage: {}, maxMessageBytes: 0 };

  const listeners = new Map();
  const outbox = [];
  let socket = null;
  let open = false;
  // Storage keys this page wrote while a storage snapshot was on its way (see applySnapshot).
  let syncing = false;
  const writtenSinceSync = new Set();

  /** The bridge closes the connection on a message over its limit, and whatever the page sent
      right behind it would be lost with it; such a message is refused here instead. */
  function tooLarge(text) {
    const limit = config.maxMessageBytes;
    return limit > 0 && text.length * 3 > limit && new TextEncoder().encode(text).length > limit;
  }

  function post(message) {
    const text = JSON.stringify(message);
    if (tooLarge(text)) {
      console.error('bridge: message over the size limit not sent', message.event || 'storage');
      return;
    }
    if (open && socket.readyState === WebSocket.OPEN) socket.send(text);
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
      if (syncing) writtenSinceSync.add(k);
      post({ storage: { op: 'set', key: k, value: v } });
    },
    removeItem(key) {
      const k = String(key);
      if (!items.has(k)) return;
      items.delete(k);
      if (syncing) writtenSinceSync.add(k);
      post({ storage: { op: 'remove', key: k } });
    },
    clear() {
      if (items.size === 0) return;
      if (syncing) for (const k of items.keys()) writtenSinceSync.add(k);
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

  // ---- connection ---------------------------------------------------------------------------
  // The socket can close under a running page (a message over the bridge's size limit, the
  // plug-in busy past a timeout). The page keeps working: events queue in order, the socket
  // comes back with the same token after a bounded wait, queued events go first, then the page
  // announces itself again so the plug-in answers with its current state, and the storage is
  // brought up to date. While it is down the page says so.
  const RETRY_MS = [250, 500, 1000, 2000, 4000];
  let attempts = 0;
  let announced = false;           // the page has sent uiReady
  let leaving = false;
  let banner = null;

  function showDown(down) {
    if (!document.body) return;
    if (down && !banner) {
      banner = document.createElement('div');
      banner.setAttribute('role', 'alert');
      banner.className = 'bridge-down';
      banner.textContent = '与插件的连接已中断，正在重新连接…（更改会在恢复后送达）';
      banner.style.cssText = 'position:fixed;left:50%;top:12px;transform:translateX(-50%);z-index:1000;'
        + 'padding:8px 16px;border-radius:8px;background:#29332b;color:#f5f5ee;font:13px sans-serif;';
      document.body.appendChild(banner);
    } else if (!down && banner) {
      banner.remove();
      banner = null;
    }
  }

  function applySnapshot(snapshot) {
    syncing = false;
    if (!snapshot || typeof snapshot !== 'object') return;
    // Keys this page wrote after asking are newer than the answer.
    const keys = new Set([...items.keys(), ...Object.keys(snapshot)]);
    for (const key of keys) {
      if (writtenSinceSync.has(key)) continue;
      const value = typeof snapshot[key] === 'string' ? snapshot[key] : null;
      const old = items.has(key) ? items.get(key) : null;
      if (value !== old) applyStorageNotice({ key, oldValue: old, newValue: value });
    }
    writtenSinceSync.clear();
  }

  function connect() {
    socket = new WebSocket(`ws://${location.host}/?t=${encodeURIComponent(config.token)}`);
    let wasOpen = false;
    socket.addEventListener('open', () => {
      wasOpen = true;
      const reconnected = attempts > 0;
      attempts = 0;
      open = true;
      const queued = outbox.splice(0);
      for (const text of queued) socket.send(text);
      if (reconnected) {
        if (announced && !queued.some((text) => text.startsWith('{"event":"uiReady"'))) {
          socket.send(JSON.stringify({ event: 'uiReady', payload: {} }));
        }
        syncing = true;
        writtenSinceSync.clear();
        socket.send(JSON.stringify({ storage: { op: 'sync' } }));
      }
      showDown(false);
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
      else if (data && data.storageSnapshot) applySnapshot(data.storageSnapshot);
    });
    socket.addEventListener('close', () => {
      open = false;
      if (leaving) return;
      if (wasOpen || attempts > 0) showDown(true);
      const delay = RETRY_MS[Math.min(attempts, RETRY_MS.length - 1)];
      attempts += 1;
      setTimeout(connect, delay);
    });
  }

  // Unloading closes the socket on purpose; nothing to reconnect.
  window.addEventListener('pagehide', () => { leaving = true; });
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && leaving) {
      leaving = false;
      if (!open) connect();
    }
  });

  // ---- bridge ------------------------------------------------------------------------------
  const backend = {
    emitEvent(name, payload) {
      if (String(name) === 'uiReady') announced = true;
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
  connect();
})();

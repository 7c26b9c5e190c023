// Where the sound collection lives. Hosted, every operation is a libraryRequest answered by the
// plug-in's store (one folder shared by every project); standalone, the same operations keep the
// collection in the browser's IndexedDB. Callers see one interface either way.
import { base64, unbase64 } from './library-engine.js';

const REQUEST_TIMEOUT_MS = 30000;
const DOWNLOAD_URL_LIFETIME_MS = 30000;
const DATABASE = 'kibbo-sound-library';
const ENTRIES = 'entries';
const AUDIO = 'audio';

const MESSAGES = Object.freeze({
  timeout: '素材库响应超时，请重试。',
  cannotOpen: '无法打开本机素材库。',
  notSaved: '素材未保存，请检查本机存储空间。',
  cancelled: '素材保存已取消。',
});

/** Offers a blob as a file download; the temporary address lives `lifetimeMs`. */
export function downloadFile(name, blob, lifetimeMs = DOWNLOAD_URL_LIFETIME_MS) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), lifetimeMs);
}

// WebKit's IndexedDB refuses Blob values in some sessions (private windows, the engine under
// automation), so the audio is kept as its bytes and its type; records written as a Blob by
// earlier versions still load.
async function storedAudio(blob) {
  return { bytes: await blob.arrayBuffer(), type: blob.type || '' };
}

function audioBlob(stored) {
  if (!stored || stored instanceof Blob) return stored;
  return stored.bytes ? new Blob([stored.bytes], { type: stored.type || '' }) : undefined;
}

async function blobBase64(blob) {
  return base64(await blob.arrayBuffer());
}

function hostedStore(backend, timeoutMs) {
  const pending = new Map();

  backend.addEventListener('libraryResult', (answer) => {
    const entry = answer && pending.get(answer.requestId);
    // Late answers (after the time-out) and answers meant for another page are not ours.
    if (!entry) return;
    clearTimeout(entry.timer);
    pending.delete(answer.requestId);
    if (answer.error !== undefined && answer.error !== null && answer.error !== '') entry.reject(new Error(String(answer.error)));
    else entry.resolve(answer.value);
  });

  function request(action, payload = {}) {
    return new Promise((resolve, reject) => {
      const requestId = crypto.randomUUID();
      const timer = setTimeout(() => {
        pending.delete(requestId);
        reject(new Error(MESSAGES.timeout));
      }, timeoutMs);
      pending.set(requestId, { resolve, reject, timer });
      backend.emitEvent('libraryRequest', { ...payload, action, requestId });
    });
  }

  return {
    hosted: true,
    request,
    list: () => request('list'),
    add: async (entry, blob) => request('add', { entry, data: await blobBase64(blob) }),
    patch: (id, patch) => request('patch', { id, patch }),
    async load(id) {
      const answer = await request('load', { id });
      return new Blob([unbase64(answer.data)], { type: answer.type || '' });
    },
    replace: async (id, blob) => request('replace', { id, data: await blobBase64(blob), type: blob.type }),
    prepare: (data, name) => request('prepare', { data: base64(data), name }),
    drag: (token) => backend.emitEvent('libraryDrag', { token }),
    save: (token) => backend.emitEvent('librarySave', { token }),
  };
}

// Standalone there is nowhere to prepare to: the token carries the clip itself, and saving it
// is a download.
function standaloneClips(download) {
  return {
    prepare: async (data, name) => ({ data, name }),
    drag: () => {},
    save: (token) => {
      if (token && token.data) download(token.name, new Blob([token.data], { type: 'audio/wav' }));
    },
  };
}

function browserStore(indexedDB, download) {
  let opening = null;

  function open() {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        let request;
        try {
          request = indexedDB.open(DATABASE, 1);
        } catch {
          reject(new Error(MESSAGES.cannotOpen));
          return;
        }
        request.onupgradeneeded = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains(ENTRIES)) db.createObjectStore(ENTRIES, { keyPath: 'id' });
          if (!db.objectStoreNames.contains(AUDIO)) db.createObjectStore(AUDIO);
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(new Error(MESSAGES.cannotOpen));
        request.onblocked = () => reject(new Error(MESSAGES.cannotOpen));
      });
      // A database that could not be opened is tried again next time.
      opening.catch(() => { opening = null; });
    }
    return opening;
  }

  /** Runs `work(entries, audio, done)` in one transaction over both stores. */
  async function transact(mode, work) {
    const db = await open();
    return new Promise((resolve, reject) => {
      let result;
      let tx;
      try {
        tx = db.transaction([ENTRIES, AUDIO], mode);
      } catch {
        reject(new Error(MESSAGES.cannotOpen));
        return;
      }
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(new Error(MESSAGES.notSaved));
      tx.onabort = () => reject(new Error(MESSAGES.cancelled));
      work(tx.objectStore(ENTRIES), tx.objectStore(AUDIO), (value) => { result = value; });
    });
  }

  return {
    hosted: false,
    list: () => transact('readonly', (entries, audio, done) => {
      const request = entries.getAll();
      request.onsuccess = () => done(request.result);
    }),
    add: async (entry, blob) => {
      const stored = await storedAudio(blob);
      return transact('readwrite', (entries, audio, done) => {
        entries.add(entry);
        audio.put(stored, entry.id);
        done(entry);
      });
    },
    patch: (id, patch) => transact('readwrite', (entries, audio, done) => {
      const request = entries.get(id);
      request.onsuccess = () => {
        if (!request.result) return;
        const merged = { ...request.result, ...patch, id: request.result.id, updated: Date.now() };
        entries.put(merged);
        done(merged);
      };
    }),
    load: (id) => transact('readonly', (entries, audio, done) => {
      const request = audio.get(id);
      request.onsuccess = () => done(audioBlob(request.result));
    }),
    replace: async (id, blob) => {
      const stored = await storedAudio(blob);
      return transact('readwrite', (entries, audio, done) => {
        audio.put(stored, id);
        done(true);
      });
    },
    ...standaloneClips(download),
  };
}

/**
 * The collection store. Hosted when `backend` (the bridge object) is given, else IndexedDB.
 * Operations: list, add(entry, blob), patch(id, patch), load(id) → blob, replace(id, blob),
 * prepare(wavBytes, name) → token, drag(token), save(token).
 */
export function createLibraryStore(backend, options = {}) {
  if (backend) return hostedStore(backend, options.timeoutMs ?? REQUEST_TIMEOUT_MS);
  const indexedDB = options.indexedDB ?? globalThis.indexedDB;
  const download = options.download ?? downloadFile;
  if (!indexedDB) {
    const refuse = () => Promise.reject(new Error(MESSAGES.cannotOpen));
    return {
      hosted: false, list: refuse, add: refuse, patch: refuse, load: refuse, replace: refuse, ...standaloneClips(download),
    };
  }
  return browserStore(indexedDB, download);
}

// Saving and loading the profile. The whole profile belongs to the project (the plug-in's state
// when hosted, browser storage when standalone); the game progress is also kept in one shared
// browser-storage entry so it follows the user from project to project.
import { newProfile, normalizeProfile, mergeProjectAndShared } from '../profile.js';
import { $ } from './services.js';
import { oversizeMessage } from './save-limit.js';

export const PROJECT_KEY = 'kibbo-games-v1';
export const SHARED_KEY = 'kibbo-games-shared-v3';
const SAVE_DEBOUNCE_MS = 200;

function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function readJson(key) {
  const store = storage();
  return JSON.parse(store ? store.getItem(key) : 'null');
}

/**
 * Installs `persist`, `applyShared` and the restore handling on the app. The app must provide
 * `hosted`, `native`, `toast`, `syncPreferences`, `afterRestore` (a list of hooks) and
 * `gameDialogOpen()`.
 */
export function createPersistence(app) {
  let saveTimer = null;
  let lastSharedText = '';
  // Both storage warnings share this flag, so a page shows at most one of them.
  let storageWarned = false;

  const setStatus = (text) => {
    const status = $('#note-save-status');
    if (status) status.textContent = text;
  };

  const warnOnce = (message) => {
    if (storageWarned) return;
    storageWarned = true;
    app.toast(message);
  };

  function writeShared() {
    const text = JSON.stringify({ games: app.profile.games, lastGame: app.profile.lastGame });
    if (text === lastSharedText) return;
    try {
      storage().setItem(SHARED_KEY, text);
      lastSharedText = text;
    } catch {
      warnOnce('无法保存跨工程进度，请检查可用存储空间。');
    }
  }

  function saveProject() {
    saveTimer = null;
    const text = JSON.stringify(app.profile);
    if (app.hosted) {
      // The plug-in would refuse it and keep its older copy; say what is too large instead.
      const oversize = oversizeMessage(app.profile, text);
      if (oversize) {
        app.toast(oversize);
        setStatus('NOT SAVED');
        return;
      }
      app.native('saveState', { json: text });
    } else {
      try {
        storage().setItem(PROJECT_KEY, text);
      } catch {
        warnOnce('当前环境无法持久保存，请导出重要便签。');
      }
    }
    setStatus(storageWarned ? 'NOT SAVED' : 'AUTO SAVED');
  }

  /** Saves the profile: the shared progress at once, the project copy 200 ms after the last call. */
  function persist(immediate = false) {
    clearTimeout(saveTimer);
    writeShared();
    setStatus('SAVING…');
    saveTimer = setTimeout(saveProject, immediate === true ? 0 : SAVE_DEBOUNCE_MS);
  }

  /** Merges the shared game progress into the profile; returns whether there was any. */
  function applyShared() {
    try {
      const shared = readJson(SHARED_KEY);
      if (!shared || !shared.games) return false;
      app.profile = mergeProjectAndShared(app.profile, shared, app.profile.reduceMotion);
      return true;
    } catch {
      return false;
    }
  }

  /** Builds the start-up profile: defaults, the standalone project copy, then shared progress. */
  function load(reduceMotion) {
    app.profile = newProfile(reduceMotion);
    if (!app.hosted) {
      try {
        app.profile = normalizeProfile(readJson(PROJECT_KEY), reduceMotion);
      } catch {
        // Unreadable storage starts from the defaults without a word.
      }
    }
    applyShared();
  }

  /** The host's copy of the project profile; accepted at any moment after uiReady. */
  function restore(payload) {
    let restored;
    try {
      restored = JSON.parse(payload && payload.json);
    } catch {
      app.toast('工程便签读取失败，当前内容仍可继续使用。');
      return;
    }
    if (!restored || !Array.isArray(restored.notes)) return;
    for (const hook of app.beforeRestore) hook();
    app.profile = normalizeProfile(restored, app.profile.reduceMotion);
    // Progress shared across projects wins over what this project remembered.
    applyShared();
    app.syncPreferences();
    for (const hook of app.afterRestore) hook();
  }

  // Leaving for good: the project copy goes out now instead of after the debounce.
  function saveNow() {
    clearTimeout(saveTimer);
    saveTimer = null;
    const text = JSON.stringify(app.profile);
    if (app.hosted) {
      if (!oversizeMessage(app.profile, text)) app.native('saveState', { json: text });
      return;
    }
    try {
      storage().setItem(PROJECT_KEY, text);
    } catch {
      // Nothing more can be done while the page goes away.
    }
  }

  function listen() {
    window.addEventListener('storage', (event) => {
      if (event.key !== SHARED_KEY || app.gameDialogOpen()) return;
      if (applyShared()) for (const hook of app.afterSharedChange) hook();
    });
    window.addEventListener('pagehide', () => {
      saveNow();
      app.stopListening();
    });
  }

  app.persist = persist;
  app.applyShared = applyShared;
  // Hooks of other parts: before a restored profile replaces this one, after shared progress
  // from another window was merged in.
  app.beforeRestore = [];
  app.afterSharedChange = [];
  return { load, restore, listen, persist, applyShared };
}

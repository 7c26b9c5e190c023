// Page-wide services: element lookup, the bridge sender, toasts, clipboard, text and file
// export, the shared audio context and Base64. Other parts and the mounted tools get these as
// callbacks, so only this file knows whether the page is hosted.
import { base64 } from '../library-engine.js';
import { downloadFile } from '../library-store.js';

const TOAST_MS = 3000;
const DOWNLOAD_URL_LIFETIME_MS = 10000;

/** One element by CSS selector. */
export function $(selector) {
  return document.querySelector(selector);
}

/** All matching elements as an array. */
export function $$(selector) {
  return Array.from(document.querySelectorAll(selector));
}

/** A new element with an optional class and text. */
export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

/**
 * Sets an element's text only when it differs. Plug-in state arrives five times a second and the
 * desk ticks four times a second; the plug-in's web view draws without a compositor, so a
 * rewrite of the same text still costs a layout and a repaint each time.
 */
export function writeText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

/** The number with leading zeros to at least `width` digits. */
export function pad(value, width = 2) {
  return String(value).padStart(width, '0');
}

/**
 * Clock text for a number of seconds (floored, at least 0): "h:mm:ss" style with hours, or
 * "mm:ss" with all whole minutes when `withHours` is false.
 */
export function formatClock(seconds, withHours = false) {
  const total = Math.max(0, Math.floor(Number(seconds) || 0));
  const secs = total % 60;
  if (withHours) return `${pad(Math.floor(total / 3600))}:${pad(Math.floor(total / 60) % 60)}:${pad(secs)}`;
  return `${pad(Math.floor(total / 60))}:${pad(secs)}`;
}

/** Standard padded Base64 of a byte buffer (ArrayBuffer or typed array). */
export const bufferToBase64 = base64;

/**
 * Builds the services around the bridge object (null when the page runs standalone).
 */
export function createServices(backend) {
  const hosted = Boolean(backend);
  let toastTimer = null;
  let audioContext = null;

  function native(event, payload = {}) {
    if (!hosted) return;
    backend.emitEvent(event, payload);
  }

  function toast(message) {
    const element = $('#toast');
    if (!element) return;
    element.textContent = String(message);
    element.classList.add('visible');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => element.classList.remove('visible'), TOAST_MS);
  }

  function download(name, data, type = 'application/octet-stream') {
    downloadFile(name, data instanceof Blob ? data : new Blob([data], { type }), DOWNLOAD_URL_LIFETIME_MS);
  }

  /** Puts text on the clipboard; resolves to whether it got there. */
  async function writeClipboard(text) {
    if (hosted) {
      native('copyText', { text });
      return true;
    }
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      return false;
    }
  }

  async function copyText(text, label) {
    const value = text == null ? '' : String(text);
    if (await writeClipboard(value)) {
      toast(`已复制${label ? ` ${label}` : ''}。`);
      return true;
    }
    toast(value ? `内容：${value}` : '没有可复制的内容。');
    return false;
  }

  function exportTextFile(name, text, mime = 'text/plain;charset=utf-8') {
    if (hosted) native('exportText', { name, text });
    else download(name, text, mime);
  }

  /** The page's one audio context, made on first use and woken when suspended. */
  function getAudio() {
    if (!audioContext) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) throw new Error('Web Audio is not available');
      audioContext = new Context();
    }
    if (audioContext.state === 'suspended') audioContext.resume().catch(() => {});
    return audioContext;
  }

  return { hosted, native, toast, download, writeClipboard, copyText, exportTextFile, getAudio };
}

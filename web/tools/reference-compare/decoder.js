// Decoding a chosen file for the workspace. The file's header is read first, so a file the
// workspace would refuse after decoding (too long, too many channels, a rate out of range) is
// refused before it costs a decode. Plain PCM and float WAV files need no decoder at all: they
// are read in place and only the cut segments are ever converted. Everything else is decoded in
// an offline context at the file's own rate, so nothing is resampled and the segments are cut and
// reported at the rate they have. Offline contexts never need resuming, so decoding works before
// any user gesture.
import { preflightAudioBytes, wavPcmSource } from '../reference-engine.js';

// Used only for formats whose header this page cannot read.
const FALLBACK_RATE = 48000;
const MAX_CONTEXTS = 4;

function decodeWith(context, bytes) {
  return new Promise((resolve, reject) => {
    // The callback form works in every engine the page runs in; newer ones also return a promise.
    const pending = context.decodeAudioData(bytes, resolve, reject);
    if (pending && typeof pending.then === 'function') pending.then(resolve, reject);
  });
}

/**
 * A `decodeFile(file)` for the workspace: resolves to the decoded audio (an audio buffer, or a
 * WAV file read in place with the same shape), or to a refusal
 * `{ ok: false, code, message }` when the header already rules the file out; rejects when the
 * browser cannot decode it. `createContext(rate)` may replace the offline context (tests).
 */
export function createReferenceDecoder({ createContext } = {}) {
  const contexts = new Map();
  const make = createContext || ((rate) => new OfflineAudioContext(1, 1, rate));

  function contextFor(rate) {
    const wanted = rate || FALLBACK_RATE;
    if (contexts.has(wanted)) return contexts.get(wanted);
    let context;
    try {
      context = make(wanted);
    } catch {
      context = contexts.get(FALLBACK_RATE) || make(FALLBACK_RATE);
    }
    if (contexts.size >= MAX_CONTEXTS) contexts.delete(contexts.keys().next().value);
    contexts.set(wanted, context);
    return context;
  }

  return async function decodeFile(file) {
    const bytes = await file.arrayBuffer();
    const preflight = preflightAudioBytes(new Uint8Array(bytes));
    if (!preflight.ok) return { ok: false, code: preflight.code, message: preflight.message };
    const wav = preflight.header && preflight.header.format === 'wav' ? wavPcmSource(bytes) : null;
    if (wav) return wav;
    return decodeWith(contextFor(preflight.header ? preflight.header.sampleRate : null), bytes);
  };
}

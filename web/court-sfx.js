// The Zire Viraz effect sounds: a footstep, two gallery turns and two bells. Hosted, the plug-in
// holds the recordings and the page sends only their ids; standalone, the page plays the files
// with a small pool of Web Audio voices.
import { courtVolume } from './court-audio.js';

/** The five effect sounds: the file the standalone page loads and the sound's own gain. */
export const COURT_SFX = Object.freeze({
  footstep: Object.freeze({ file: 'audio/court/footstep.wav', gain: 0.3 }),
  'turn-red': Object.freeze({ file: 'audio/court/turn-red.wav', gain: 0.56 }),
  'turn-orange': Object.freeze({ file: 'audio/court/turn-orange.wav', gain: 0.56 }),
  'bell-one': Object.freeze({ file: 'audio/court/bell-one.wav', gain: 0.72 }),
  'bell-two': Object.freeze({ file: 'audio/court/bell-two.wav', gain: 0.72 }),
});

const SOUNDING_LIMIT = 12;
const VOICE_LIMIT = 16;
const STALE_MS = 180;
const ATTACK_S = 0.002;
const RELEASE_S = 0.02;
const STOP_S = 0.025;
const GLIDE_S = 0.01;

function known(id) {
  return typeof id === 'string' && Object.prototype.hasOwnProperty.call(COURT_SFX, id);
}

/**
 * The effect player. `native(event, payload)` is the bridge sender when hosted (null standalone);
 * `getAudio()` gives the page's audio context; `fetchFile(url)` defaults to fetch and `now()` to
 * performance.now (both for tests). Returns { configure(parameters), play(id), stop(), destroy() };
 * `play` answers whether the sound was sent or queued.
 */
export function createCourtSfx(native, getAudio, fetchFile = (url) => fetch(url), now = () => performance.now()) {
  let active = false;
  let volume = courtVolume(undefined);

  if (native) {
    return {
      configure(parameters) {
        active = Boolean(parameters && parameters.active);
        volume = courtVolume(parameters && parameters.volume);
      },
      play(id) {
        if (!active || !known(id)) return false;
        native('courtSfx', { id });
        return true;
      },
      stop() {
        active = false;
      },
      destroy() {
        active = false;
      },
    };
  }

  let generation = 0;
  const buffers = new Map(); // id → promise of a decoded buffer
  let voices = []; // { id, source, gain, released }

  function load(context, id) {
    let pending = buffers.get(id);
    if (!pending) {
      pending = Promise.resolve()
        .then(() => fetchFile(COURT_SFX[id].file))
        .then((response) => {
          if (!response.ok) throw new Error('Court sound unavailable');
          return response.arrayBuffer();
        })
        .then((bytes) => context.decodeAudioData(bytes))
        .catch(() => {
          // Forgotten, so the next request tries again.
          buffers.delete(id);
          return null;
        });
      buffers.set(id, pending);
    }
    return pending;
  }

  function release(voice, context) {
    if (voice.released) return;
    voice.released = true;
    try {
      const at = context.currentTime;
      voice.gain.gain.cancelScheduledValues(at);
      voice.gain.gain.setValueAtTime(voice.gain.gain.value, at);
      voice.gain.gain.linearRampToValueAtTime(0, at + RELEASE_S);
      voice.source.stop(at + STOP_S);
    } catch {
      // A voice that already ended needs no release.
    }
  }

  function context() {
    try {
      return getAudio();
    } catch {
      return null;
    }
  }

  function releaseAll() {
    const audio = context();
    if (audio) for (const voice of voices) release(voice, audio);
  }

  function start(audio, id, buffer) {
    const sounding = voices.filter((voice) => !voice.released);
    if (sounding.length >= SOUNDING_LIMIT) release(sounding[0], audio);
    if (voices.length >= VOICE_LIMIT) return;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    const gain = audio.createGain();
    const at = audio.currentTime;
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(volume * COURT_SFX[id].gain, at + ATTACK_S);
    source.connect(gain);
    gain.connect(audio.destination);
    const voice = { id, source, gain, released: false };
    source.addEventListener('ended', () => {
      voices = voices.filter((item) => item !== voice);
      gain.disconnect();
    });
    source.start(at);
    voices.push(voice);
  }

  function configure(parameters) {
    volume = courtVolume(parameters && parameters.volume);
    const wasActive = active;
    active = Boolean(parameters && parameters.active);
    if (!active) {
      releaseAll();
      return;
    }
    const audio = context();
    if (!audio) return;
    if (!wasActive) {
      generation += 1;
      for (const id of Object.keys(COURT_SFX)) load(audio, id);
    }
    for (const voice of voices) {
      if (!voice.released) voice.gain.gain.setTargetAtTime(volume * COURT_SFX[voice.id].gain, audio.currentTime, GLIDE_S);
    }
  }

  function play(id) {
    if (!active || !known(id)) return false;
    const audio = context();
    if (!audio) return false;
    const ticket = generation;
    const asked = now();
    load(audio, id).then((buffer) => {
      // Late sounds are worse than none: a step heard after the figure moved on is noise.
      if (!buffer || !active || ticket !== generation || now() - asked > STALE_MS) return;
      start(audio, id, buffer);
    });
    return true;
  }

  return {
    configure,
    play,
    stop() {
      releaseAll();
    },
    destroy() {
      active = false;
      generation += 1;
      releaseAll();
      buffers.clear();
    },
  };
}

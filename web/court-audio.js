// The Zire Viraz soundscape from the page's side: the game's report turned into `courtAudio`
// parameters, and their transport. Hosted, the plug-in renders the soundscape and only hears the
// parameters; standalone, the page loops the recording itself with Web Audio.

const DEFAULT_VOLUME = 0.35;
const DEFAULT_ROOT = 130.8128;
const SOUNDSCAPE_URL = 'soundscape.mp3';
const LOOP_OVERLAP_S = 0.15;
const GAIN_GLIDE_S = 0.06;
const PAN_GLIDE_S = 0.08;
const FADE_OUT_S = 0.025;
const STOP_AFTER_S = 0.2;

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

function clamp(value, min, max) {
  return Math.min(max, Math.max(min, value));
}

/** The stored court volume as a gain: 0 … 1, 0.35 when it is not a number. */
export function courtVolume(value) {
  return finite(value) ? clamp(value, 0, 1) : DEFAULT_VOLUME;
}

/**
 * The `courtAudio` payload for the game's last report `input`, the stored audio `mode` (0 silent,
 * 1 effect sounds, 2 effect sounds and soundscape) and `volume`.
 */
export function courtMusicParameters(input, mode, volume) {
  const report = input && typeof input === 'object' ? input : {};
  const level = Number(mode);
  const number = (value) => (finite(value) ? value : 0);
  return {
    active: report.active === true && level > 0,
    mode: level === 2 ? 2 : 1,
    volume: courtVolume(volume),
    root: finite(report.root) ? clamp(report.root, 80, 300) : DEFAULT_ROOT,
    turn: number(report.turn),
    view: number(report.view),
    motion: 0,
    echo: report.echo ? 1 : 0,
    power: report.power ? 1 : 0,
    bells: clamp(Math.floor(number(report.bells)), 0, 3),
  };
}

/**
 * Makes the recording loop without a seam: the last `overlap` samples of every channel fade into
 * the first ones, and the loop then runs from `overlap` to the end. Returns the loop start in
 * seconds. Changes the buffer in place.
 */
export function crossfadeLoop(buffer) {
  const overlap = Math.min(Math.round(LOOP_OVERLAP_S * buffer.sampleRate), Math.floor(buffer.length / 4));
  if (overlap < 1) return 0;
  for (let c = 0; c < buffer.numberOfChannels; c += 1) {
    const data = buffer.getChannelData(c);
    const tail = data.length - overlap;
    for (let n = 0; n < overlap; n += 1) {
      const w = n / overlap;
      data[tail + n] = data[tail + n] * (1 - w) + data[n] * w;
    }
  }
  return overlap / buffer.sampleRate;
}

/**
 * The soundscape transport. `native(event, payload)` is the bridge sender when hosted (null
 * standalone); `getAudio()` gives the page's audio context; `fetchFile(url)` defaults to fetch.
 * Returns { update(parameters), stop(), destroy() }.
 */
export function createCourtAudio(native, getAudio, fetchFile = (url) => fetch(url)) {
  if (native) {
    return {
      update(parameters) {
        native('courtAudio', parameters);
      },
      stop() {
        native('courtAudio', { active: false });
      },
      destroy() {
        native('courtAudio', { active: false });
      },
    };
  }

  let loop = null; // { buffer, loopStart } once decoded
  let loading = null;
  let wanted = null; // the latest active mode-2 parameters, or null
  let generation = 0;
  let voice = null; // { source, gain, pan, startedAt, offset }
  let position = 0; // where a stopped loop resumes, in seconds
  let destroyed = false;

  function loopPosition(context) {
    const { loopStart } = loop;
    const end = loop.buffer.duration;
    let at = voice.offset + (context.currentTime - voice.startedAt);
    if (at >= end) at = loopStart + ((at - end) % (end - loopStart));
    return at;
  }

  function load(context) {
    if (!loading) {
      loading = Promise.resolve()
        .then(() => fetchFile(SOUNDSCAPE_URL))
        .then((response) => {
          if (!response.ok) throw new Error('Soundscape unavailable');
          return response.arrayBuffer();
        })
        .then((bytes) => context.decodeAudioData(bytes))
        .then((buffer) => {
          loop = { buffer, loopStart: crossfadeLoop(buffer) };
          return loop;
        })
        .catch(() => {
          // Forgotten, so the next update tries again; the puzzle never needs the sound.
          loading = null;
          return null;
        });
    }
    return loading;
  }

  function glide(context, parameters) {
    const now = context.currentTime;
    voice.gain.gain.setTargetAtTime(parameters.volume * 0.5, now, GAIN_GLIDE_S);
    if (voice.pan) voice.pan.pan.setTargetAtTime(Math.sin((parameters.view * Math.PI) / 2) * 0.12, now, PAN_GLIDE_S);
  }

  function start(context, parameters) {
    const source = context.createBufferSource();
    source.buffer = loop.buffer;
    source.loop = true;
    source.loopStart = loop.loopStart;
    source.loopEnd = loop.buffer.duration;
    const gain = context.createGain();
    gain.gain.value = 0;
    const pan = typeof context.createStereoPanner === 'function' ? context.createStereoPanner() : null;
    source.connect(gain);
    if (pan) {
      gain.connect(pan);
      pan.connect(context.destination);
    } else {
      gain.connect(context.destination);
    }
    source.start(context.currentTime, position);
    voice = { source, gain, pan, startedAt: context.currentTime, offset: position };
    glide(context, parameters);
  }

  function silence() {
    generation += 1;
    wanted = null;
    if (!voice) return;
    const { source, gain, pan } = voice;
    try {
      const context = getAudio();
      position = loopPosition(context);
      const now = context.currentTime;
      gain.gain.cancelScheduledValues(now);
      gain.gain.setTargetAtTime(0, now, FADE_OUT_S);
      source.stop(now + STOP_AFTER_S);
    } catch {
      // A context that went away takes its nodes with it.
    }
    source.addEventListener('ended', () => {
      gain.disconnect();
      if (pan) pan.disconnect();
    });
    voice = null;
  }

  function update(parameters) {
    if (destroyed) return;
    if (!parameters || !parameters.active || parameters.mode !== 2) {
      silence();
      return;
    }
    wanted = parameters;
    let context;
    try {
      context = getAudio();
    } catch {
      return;
    }
    if (voice) {
      glide(context, parameters);
      return;
    }
    if (loop) {
      start(context, parameters);
      return;
    }
    const ticket = generation;
    load(context).then((ready) => {
      // A stop or a mode change while the file was decoding wins over this late start.
      if (!ready || destroyed || ticket !== generation || !wanted || voice) return;
      start(context, wanted);
    });
  }

  return {
    update,
    stop: silence,
    destroy() {
      silence();
      destroyed = true;
    },
  };
}

// The courtyard ambience behind the perspective puzzle: a soft bed of moving air, the courtyard's
// stones singing faintly in the wind, distant birds and a few wind chimes, all in a light
// reverb.
//
// The plug-in loops the decoded recording by cross-fading its last X = 0.15 s into its start
// and then resuming at X, so the loop period is (decoded length - X). Everything here is
// rendered on a circle of exactly that period: noise repeats, every slow modulation completes
// whole cycles, filters and the reverb run in before the recorded lap, and events wrap around.
// The recording is that circle played a little past one lap, so the cross-fade joins a signal
// to a copy of itself and the seam cannot be heard.

import {
  TWO_PI, FdnReverb, OnePole, PinkFilter, Resonator, StateVariableFilter, dbToGain, panGains,
  smoothStep,
} from './dsp.js';
import { createRandom } from './prng.js';

export const SOUNDSCAPE_RATE = 44100;
// The encoder turns SOUNDSCAPE_FRAMES input samples into 3,467 audio frames (plus its Info
// frame), whose decoded length is 3,467 × 1,152 samples; the generator checks that count.
export const SOUNDSCAPE_AUDIO_FRAMES = 3467;
export const SOUNDSCAPE_DECODED_FRAMES = SOUNDSCAPE_AUDIO_FRAMES * 1152;
export const SOUNDSCAPE_CROSSFADE = Math.round(SOUNDSCAPE_RATE * 0.15);
export const SOUNDSCAPE_PERIOD = SOUNDSCAPE_DECODED_FRAMES - SOUNDSCAPE_CROSSFADE;
// Input length: what fills those frames after the encoder's 576-sample delay, leaving it 608
// samples of padding, which it takes without adding a frame.
export const SOUNDSCAPE_FRAMES = SOUNDSCAPE_DECODED_FRAMES - 576 - 608;

// Slow modulations are evaluated every CONTROL samples and interpolated.
const CONTROL = 64;
// Filters and resonators are run this long before the recorded lap so their state has settled
// into the periodic steady state.
const RUN_IN_SECONDS = 8;
// The reverb's ring (2.6 s to -60 dB) is long gone after this.
const REVERB_RUN_IN_SECONDS = 12;
// Keep birds and chimes away from the ends of the file: the first listen starts at 0.
const QUIET_EDGE_START = 3;
const QUIET_EDGE_END = 7;

function mod(index, period) {
  const r = index % period;
  return r < 0 ? r + period : r;
}

/**
 * A smooth periodic modulation in -1..1 built from a few whole-cycle sines over the period, as a
 * control-rate table.
 */
function periodicModulation(rng, period, cycles) {
  const points = Math.ceil(period / CONTROL) + 2;
  const table = new Float64Array(points);
  const parts = cycles.map((count) => ({ count, phase: rng.range(0, TWO_PI), weight: rng.range(0.5, 1) / count ** 0.5 }));
  const total = parts.reduce((sum, part) => sum + part.weight, 0);
  for (let p = 0; p < points; p += 1) {
    const u = (p * CONTROL) / period;
    let value = 0;
    for (const part of parts) value += part.weight * Math.sin(TWO_PI * part.count * u + part.phase);
    table[p] = value / total;
  }
  return table;
}

function readModulation(table, index, period) {
  const position = mod(index, period) / CONTROL;
  const whole = Math.floor(position);
  const fraction = position - whole;
  return table[whole] + (table[whole + 1] - table[whole]) * fraction;
}

function whiteNoise(rng, length) {
  const noise = new Float32Array(length);
  for (let i = 0; i < length; i += 1) noise[i] = rng.bipolar();
  return noise;
}

// The balance of the mix: each layer is levelled so that its own RMS over the lap sits at this
// many dB below full scale, before the final levelling of the sum.
export const COURTYARD_MIX = {
  bed: -25,
  hum: -33,
  whistle: -39,
  hiss: -47,
  birds: -42,
  chimes: -36,
  reverb: -36,
};

const LAYERS = Object.keys(COURTYARD_MIX);

/**
 * Air bed and the stones' wind resonance for one side. The two sides share the modulations but
 * read them a little apart in time and use their own noise, so gusts drift across the field.
 */
function renderAir(out, {
  period, noise, gust, swells, sweep, whistle, offset, runIn,
}) {
  const rate = SOUNDSCAPE_RATE;
  const pink = new PinkFilter();
  const body = new StateVariableFilter(400, 0.6, rate);
  const whistleFilter = new StateVariableFilter(900, 5, rate);
  const air = new OnePole(4200, rate);
  const airTop = new OnePole(9000, rate);
  // Resonances tuned to a C major pentatonic chord around the game's root (C3, 130.81 Hz): the
  // courtyard's arches humming in the wind, like an aeolian harp.
  const chord = [
    { frequency: 130.81, level: 1, t60: 2.2 },
    { frequency: 196.0, level: 0.8, t60: 2 },
    { frequency: 261.63, level: 0.55, t60: 1.8 },
    { frequency: 329.63, level: 0.5, t60: 1.6 },
    { frequency: 392.0, level: 0.38, t60: 1.5 },
    { frequency: 440.0, level: 0.3, t60: 1.4 },
  ];
  const resonators = chord.map((voice) => new Resonator(
    voice.frequency * (1 + (offset > 0 ? 0.0009 : -0.0009)), voice.t60, rate,
  ));
  const voices = chord.length;
  const bedOut = out.bed;
  const whistleOut = out.whistle;
  const hissOut = out.hiss;
  const humOut = out.hum;
  // Control values at the start of the current block and their per-sample steps.
  const weights = new Float64Array(voices);
  const weightSteps = new Float64Array(voices);
  let strength = 0;
  let strengthStep = 0;
  let gusty = 0;
  let gustyStep = 0;
  const gustAt = (n) => 0.5 + 0.5 * readModulation(gust, n, period);
  const weightAt = (v, n, g) => {
    const swell = 0.5 + 0.5 * readModulation(swells[v], n, period);
    return chord[v].level * swell * swell * (0.4 + 0.6 * g);
  };
  for (let i = -runIn; i < period; i += CONTROL) {
    const n = i + offset;
    const g = gustAt(n);
    const gNext = gustAt(n + CONTROL);
    // The bed never drops below 30 %; the whistle only comes with the stronger gusts.
    strength = 0.3 + 0.7 * g * g;
    strengthStep = (0.3 + 0.7 * gNext * gNext - strength) / CONTROL;
    gusty = g * g * g;
    gustyStep = (gNext * gNext * gNext - gusty) / CONTROL;
    for (let v = 0; v < voices; v += 1) {
      weights[v] = weightAt(v, n, g);
      weightSteps[v] = (weightAt(v, n + CONTROL, gNext) - weights[v]) / CONTROL;
    }
    body.set(380 * Math.exp(0.6 * readModulation(sweep, n, period)), 0.6);
    whistleFilter.set(880 * Math.exp(0.35 * readModulation(whistle, n, period)), 5);
    const end = Math.min(i + CONTROL, period);
    for (let j = i; j < end; j += 1) {
      const white = noise[j >= 0 ? j : mod(j, period)];
      const pinkValue = pink.process(white);
      body.process(pinkValue);
      let hum = 0;
      for (let v = 0; v < voices; v += 1) {
        hum += resonators[v].process(pinkValue) * weights[v];
        weights[v] += weightSteps[v];
      }
      const whistleValue = whistleFilter.process(pinkValue);
      const hiss = airTop.lowpass(white - air.lowpass(white));
      if (j >= 0) {
        bedOut[j] = (body.band + 0.45 * body.low) * strength;
        whistleOut[j] = whistleValue * gusty;
        hissOut[j] = hiss * strength;
        humOut[j] = hum;
      }
      strength += strengthStep;
      gusty += gustyStep;
    }
  }
}

/** Adds `render(k)` for k in 0..length-1 at `start` on the circle, split by the pan gains. */
function addOnCircle(left, right, start, length, pan, render) {
  const period = left.length;
  const [gainLeft, gainRight] = panGains(pan);
  for (let k = 0; k < length; k += 1) {
    const value = render(k);
    const index = mod(start + k, period);
    left[index] += value * gainLeft;
    right[index] += value * gainRight;
  }
}

/** A bird note: a sine glide with vibrato and a touch of second harmonic. */
function birdNote(left, right, start, { duration, from, to, vibrato, depth, level, pan }) {
  const rate = SOUNDSCAPE_RATE;
  const length = Math.round(duration * rate);
  let phase = 0;
  addOnCircle(left, right, start, length, pan, (k) => {
    const progress = k / length;
    const glide = from * Math.exp(Math.log(to / from) * progress);
    const frequency = glide * (1 + depth * Math.sin((TWO_PI * vibrato * k) / rate));
    phase += (TWO_PI * frequency) / rate;
    const envelope = smoothStep(k, Math.min(0.012 * rate, length * 0.3))
      * smoothStep(length - k, Math.min(0.03 * rate, length * 0.5));
    return (Math.sin(phase) + 0.08 * Math.sin(2 * phase)) * envelope * level;
  });
}

/** Three kinds of distant birds, each a short phrase. Returns the phrase's length in seconds. */
function birdPhrase(left, right, start, rng) {
  const rate = SOUNDSCAPE_RATE;
  const pan = rng.range(-0.75, 0.75);
  const level = rng.range(0.55, 1);
  const kind = rng.int(0, 2);
  let t = 0;
  if (kind === 0) {
    // A falling warble.
    const notes = rng.int(4, 8);
    const top = rng.range(3800, 4700);
    for (let n = 0; n < notes; n += 1) {
      const duration = rng.range(0.06, 0.1);
      birdNote(left, right, start + Math.round(t * rate), {
        duration, from: top * (1 - n * 0.03), to: top * (0.72 - n * 0.02), vibrato: rng.range(28, 40),
        depth: 0.025, level: level * (1 - n * 0.06), pan,
      });
      t += duration + rng.range(0.035, 0.07);
    }
  } else if (kind === 1) {
    // A two-note call, repeated once or twice.
    const repeats = rng.int(1, 2);
    const high = rng.range(3000, 3500);
    for (let r = 0; r < repeats; r += 1) {
      birdNote(left, right, start + Math.round(t * rate), {
        duration: 0.15, from: high, to: high * 1.1, vibrato: 6, depth: 0.004, level, pan,
      });
      t += 0.2;
      birdNote(left, right, start + Math.round(t * rate), {
        duration: 0.22, from: high * 0.8, to: high * 0.7, vibrato: 5, depth: 0.004, level: level * 0.85, pan,
      });
      t += 0.22 + rng.range(0.5, 0.9);
    }
  } else {
    // A row of rising chirps.
    const chirps = rng.int(3, 6);
    const low = rng.range(2600, 3100);
    for (let c = 0; c < chirps; c += 1) {
      const duration = rng.range(0.03, 0.05);
      birdNote(left, right, start + Math.round(t * rate), {
        duration, from: low, to: low * rng.range(1.35, 1.55), vibrato: 0, depth: 0, level: level * 0.9, pan,
      });
      t += duration + rng.range(0.09, 0.14);
    }
  }
  return t;
}

const CHIME_NOTES = [523.25, 587.33, 659.26, 783.99, 880, 1046.5];
// A hanging tube's bending modes relative to its lowest.
const CHIME_PARTIALS = [
  { ratio: 1, amplitude: 1, t60: 4 },
  { ratio: 2.756, amplitude: 0.42, t60: 2.2 },
  { ratio: 5.404, amplitude: 0.2, t60: 1.1 },
  { ratio: 8.933, amplitude: 0.07, t60: 0.6 },
];

function chime(left, right, start, { frequency, level, pan }) {
  const rate = SOUNDSCAPE_RATE;
  for (const partial of CHIME_PARTIALS) {
    const length = Math.round(partial.t60 * 1.25 * rate);
    const decay = Math.exp(-6.907755278982137 / (partial.t60 * rate));
    const step = (TWO_PI * frequency * partial.ratio) / rate;
    const beat = (TWO_PI * 0.35) / rate;
    let amplitude = partial.amplitude * level;
    addOnCircle(left, right, start, length, pan, (k) => {
      const value = Math.sin(step * k) * (1 + 0.12 * Math.sin(beat * k)) * amplitude * smoothStep(k, 0.0025 * rate);
      amplitude *= decay;
      return value;
    });
  }
}

/** Places bird phrases and chime clusters on the circle; chimes favour the stronger gusts. */
function renderEvents(sides, { period, gust, rng }) {
  const rate = SOUNDSCAPE_RATE;
  const first = QUIET_EDGE_START * rate;
  const last = period - QUIET_EDGE_END * rate;
  const [left, right] = sides;
  let t = first + rng.range(0.5, 3) * rate;
  while (t < last) {
    const length = birdPhrase(left.birds, right.birds, Math.round(t), rng);
    t += (length + rng.range(4.5, 11)) * rate;
  }
  t = first + rng.range(2, 5) * rate;
  while (t < last) {
    let best = t;
    let bestGust = -2;
    for (let candidate = 0; candidate < 12; candidate += 1) {
      const at = t + rng.range(0, 6) * rate;
      const g = readModulation(gust, Math.round(at), period);
      if (at < last && g > bestGust) {
        best = at;
        bestGust = g;
      }
    }
    if (best >= last) break;
    const notes = rng.int(1, 3);
    let at = best;
    for (let n = 0; n < notes; n += 1) {
      chime(left.chimes, right.chimes, Math.round(at), {
        frequency: rng.pick(CHIME_NOTES), level: rng.range(0.5, 1) * (n === 0 ? 1 : 0.75), pan: rng.range(-0.6, 0.6),
      });
      at += rng.range(0.18, 0.7) * rate;
    }
    t = best + rng.range(8, 16) * rate;
  }
  // Distance: the birds lose their top. The lowpass runs in for a second before the lap.
  for (const side of sides) {
    const soften = new OnePole(6500, rate);
    const birds = side.birds;
    for (let i = Math.max(0, period - rate); i < period; i += 1) soften.lowpass(birds[i]);
    // In place: each sample is read before it is overwritten, and the run-in above already read
    // the end of the lap.
    for (let i = 0; i < period; i += 1) birds[i] = soften.lowpass(birds[i]);
  }
}

/**
 * The shared space: birds mostly in it, chimes a little nearer. The reverb first runs over the
 * end of the lap so the tail of late events wraps round into its start.
 */
function renderReverb(sides, period, gains) {
  const [left, right] = sides;
  const reverb = new FdnReverb({ rate: SOUNDSCAPE_RATE, t60: 2.6, damping: 5200, sizeScale: 1.6, predelay: 0.03 });
  const runIn = Math.min(period, REVERB_RUN_IN_SECONDS * SOUNDSCAPE_RATE);
  const birds = gains.birds * 1.6;
  const chimes = gains.chimes;
  for (let i = -runIn; i < period; i += 1) {
    const index = i < 0 ? i + period : i;
    reverb.process(
      left.birds[index] * birds + left.chimes[index] * chimes,
      right.birds[index] * birds + right.chimes[index] * chimes,
    );
    if (i >= 0) {
      left.reverb[i] = reverb.outLeft;
      right.reverb[i] = reverb.outRight;
    }
  }
}

/** Gain that brings a layer's RMS over the lap (both sides) to `db`. */
function levelGain(sides, name, db) {
  let sum = 0;
  let count = 0;
  for (const side of sides) {
    const layer = side[name];
    for (let i = 0; i < layer.length; i += 1) sum += layer[i] * layer[i];
    count += layer.length;
  }
  const rms = Math.sqrt(sum / count);
  return rms > 0 ? dbToGain(db) / rms : 0;
}

/**
 * Renders the courtyard as `frames` stereo samples (a Float64Array per side), periodic with
 * `period`. `mix` overrides layer levels (dBFS); `level` is the RMS of the finished sum (null keeps
 * the layers as mixed).
 */
export function renderCourtyard({
  seed, period = SOUNDSCAPE_PERIOD, frames = SOUNDSCAPE_FRAMES, level = -22, mix = COURTYARD_MIX,
}) {
  const rng = createRandom(seed);
  const rate = SOUNDSCAPE_RATE;
  // Single precision is plenty for the layers and halves the memory of this 90-second render.
  const sides = [0, 1].map(() => Object.fromEntries(LAYERS.map((name) => [name, new Float32Array(period)])));

  const gust = periodicModulation(rng, period, [2, 3, 5, 8, 13]);
  const whistle = periodicModulation(rng, period, [3, 7, 11]);
  // Each hum voice swells and fades on its own slow cycle, so the chord keeps changing colour.
  const swells = [0, 1, 2, 3, 4, 5].map((index) => periodicModulation(rng, period, [1 + (index % 3), 4 + index]));
  const sweep = periodicModulation(rng, period, [2, 5, 9, 17]);
  const runIn = Math.round(RUN_IN_SECONDS * rate / CONTROL) * CONTROL;
  const sideOffset = Math.round(0.45 * rate);
  const shared = { period, gust, swells, sweep, whistle, runIn };
  renderAir(sides[0], { ...shared, noise: whiteNoise(rng, period), offset: -sideOffset });
  renderAir(sides[1], { ...shared, noise: whiteNoise(rng, period), offset: sideOffset });
  renderEvents(sides, { period, gust, rng });
  const gains = {};
  for (const name of ['birds', 'chimes']) gains[name] = levelGain(sides, name, mix[name]);
  renderReverb(sides, period, gains);
  for (const name of LAYERS) {
    if (!(name in gains)) gains[name] = levelGain(sides, name, mix[name]);
  }

  const lap = sides.map((side) => {
    const sum = new Float64Array(period);
    for (const name of LAYERS) {
      const layer = side[name];
      const gain = gains[name];
      for (let i = 0; i < period; i += 1) sum[i] += layer[i] * gain;
    }
    return sum;
  });
  // Level the whole lap to a fixed loudness; the plug-in plays it at half scale and below.
  let power = 0;
  for (const side of lap) for (let i = 0; i < period; i += 1) power += side[i] * side[i];
  const gain = level === null ? 1 : dbToGain(level) / Math.sqrt(power / (2 * period));
  return lap.map((side) => {
    const out = new Float64Array(frames);
    for (let i = 0; i < frames; i += 1) out[i] = side[i % period] * gain;
    return out;
  });
}

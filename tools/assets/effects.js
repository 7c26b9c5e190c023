// The five short effect sounds of the perspective-puzzle court: a footstep, two turns of the
// stone rings and two bells. Each is synthesised from a seed into two Float64Array channels;
// the generator scales, fades and writes them.

import {
  TWO_PI, OnePole, PinkFilter, Resonator, StateVariableFilter, fadeEdges, normalizePeak,
  panGains, smoothStep,
} from './dsp.js';
import { createRandom } from './prng.js';

export const EFFECT_RATE = 44100;
// Every effect peaks here: loud enough to read clearly, with headroom for the bank's overlaps.
const PEAK_DB = -4;

function stereo(frames) {
  return [new Float64Array(frames), new Float64Array(frames)];
}

function finish(channels, fadeInSeconds, fadeOutSeconds) {
  normalizePeak(channels, PEAK_DB);
  fadeEdges(channels, Math.round(fadeInSeconds * EFFECT_RATE), Math.round(fadeOutSeconds * EFFECT_RATE));
  return channels;
}

/**
 * A soft step on gravel over stone: a muffled heel thump, a short scuff and a spray of tiny
 * gravel grains spread across the stereo field.
 */
export function renderFootstep({ frames, seed }) {
  const rate = EFFECT_RATE;
  const rng = createRandom(seed);
  const [left, right] = stereo(frames);

  // Heel: a low sine that drops in pitch as the sole settles, plus filtered contact noise.
  const body = new StateVariableFilter(520, 0.7, rate);
  let phase = 0;
  for (let i = 0; i < frames; i += 1) {
    const t = i / rate;
    phase += (TWO_PI * (68 + 55 * Math.exp(-t / 0.011))) / rate;
    const attack = smoothStep(i, 0.0025 * rate);
    const thump = Math.sin(phase) * attack * Math.exp(-t / 0.02) * 0.5;
    body.process(rng.bipolar());
    const contact = body.low * attack * Math.exp(-t / 0.016) * 0.9;
    left[i] += thump + contact;
    right[i] += thump + contact;
  }

  // Scuff: a short band of noise, independent per side so the step has some width.
  for (const [channel, side] of [[left, 0], [right, 1]]) {
    const scuff = new StateVariableFilter(side === 0 ? 1150 : 1350, 1.1, rate);
    for (let i = 0; i < frames; i += 1) {
      const t = i / rate - 0.004;
      const envelope = t <= 0 ? 0 : smoothStep(t, 0.006) * Math.exp(-t / 0.03);
      channel[i] += scuff.process(rng.bipolar()) * envelope * 0.5;
    }
  }

  // Gravel: grains cluster just after contact and thin out, each a tiny decaying noise burst.
  const grainsLeft = new Float64Array(frames);
  const grainsRight = new Float64Array(frames);
  const brightLeft = new Float64Array(frames);
  const brightRight = new Float64Array(frames);
  const grainCount = 46;
  for (let grain = 0; grain < grainCount; grain += 1) {
    const start = 0.003 + Math.min(0.095, -Math.log(1 - rng.next() * 0.98) * 0.022);
    const amplitude = rng.range(0.25, 1) * Math.exp(-start / 0.045);
    const length = rng.range(0.0004, 0.0018);
    const [gainLeft, gainRight] = panGains(rng.range(-0.65, 0.65));
    const bright = rng.chance(0.4);
    const targetLeft = bright ? brightLeft : grainsLeft;
    const targetRight = bright ? brightRight : grainsRight;
    const first = Math.round(start * rate);
    const count = Math.round(length * rate);
    for (let k = 0; k < count && first + k < frames; k += 1) {
      const value = rng.bipolar() * amplitude * Math.exp((-4 * k) / count);
      targetLeft[first + k] += value * gainLeft;
      targetRight[first + k] += value * gainRight;
    }
  }
  const grit = [
    [grainsLeft, left, 2300], [grainsRight, right, 2500],
    [brightLeft, left, 4800], [brightRight, right, 5200],
  ];
  for (const [source, target, centre] of grit) {
    const filter = new StateVariableFilter(centre, 0.9, rate);
    for (let i = 0; i < frames; i += 1) target[i] += filter.process(source[i]) * 1.4;
  }

  return finish([left, right], 0.0005, 0.008);
}

/**
 * A stone ring turning one step: gritty grinding that rises and slows with the motion, the
 * ring's own resonance singing under it, and a knock as it settles that rings out warmly.
 *
 * `root` is the ring's lowest mode in Hz; `brightness` lifts the grinding band and the upper
 * modes (1 is the warm red ring).
 */
export function renderTurn({ frames, seed, root, brightness, stopAt }) {
  const rate = EFFECT_RATE;
  const rng = createRandom(seed);
  const [left, right] = stereo(frames);
  const lowpassCutoff = 5200 * brightness;

  // Rotation speed: eases in, wobbles a little (an uneven hand), eases out to rest at `stopAt`.
  const wobblePhase = rng.range(0, TWO_PI);
  const speed = new Float64Array(frames);
  for (let i = 0; i < frames; i += 1) {
    const t = i / rate;
    const rise = smoothStep(t - 0.015, 0.16);
    const fall = 1 - smoothStep(t - (stopAt - 0.36), 0.36);
    speed[i] = rise * fall * (1 + 0.14 * Math.sin(TWO_PI * 2.6 * t + wobblePhase));
  }

  // The ring's modes; each side is tuned a hair apart so the ring shimmers across the field.
  const modes = [
    { ratio: 1, amplitude: 1, t60: 1.05 },
    { ratio: 2.02, amplitude: 0.55 * brightness, t60: 0.8 },
    { ratio: 2.97, amplitude: 0.3 * brightness * brightness, t60: 0.6 },
    { ratio: 4.13, amplitude: 0.16 * brightness * brightness, t60: 0.42 },
    { ratio: 5.31, amplitude: 0.08 * brightness * brightness, t60: 0.3 },
  ];
  const sides = [-1, 1].map((side) => modes.map((mode) => ({
    resonator: new Resonator(root * mode.ratio * (1 + side * 0.0016), mode.t60, rate),
    amplitude: mode.amplitude,
  })));

  // Knocks: a soft tap as the ring is taken, the settling knock and a small bounce after it.
  const knocks = [
    { at: 0.012, strength: 0.18, width: 0.0022 },
    { at: stopAt + 0.01, strength: 1, width: 0.0016 },
    { at: stopAt + 0.085, strength: 0.3, width: 0.0018 },
  ];
  const knockSignal = new Float64Array(frames);
  for (const knock of knocks) {
    const first = Math.round(knock.at * rate);
    const width = Math.round(knock.width * rate);
    for (let k = 0; k <= width && first + k < frames; k += 1) {
      knockSignal[first + k] += knock.strength * Math.sin((Math.PI * k) / width) * (TWO_PI / width);
    }
  }

  const roughness = new OnePole(22, rate);
  const channels = [left, right];
  for (let side = 0; side < 2; side += 1) {
    const out = channels[side];
    const pink = new PinkFilter();
    const grind = new StateVariableFilter(400, 0.9, rate);
    const gritFilter = new StateVariableFilter(2100 * brightness, 1.3, rate);
    const thudFilter = new StateVariableFilter(160, 0.8, rate);
    const tone = new OnePole(lowpassCutoff, rate);
    const bank = sides[side];
    for (let i = 0; i < frames; i += 1) {
      const s = speed[i];
      if ((i & 31) === 0) grind.set(grindCentre(brightness, s), 0.9);
      const rough = 0.65 + 0.7 * Math.abs(roughness.lowpass(rng.bipolar() * 6));
      const grinding = grind.process(pink.process(rng.bipolar())) * s * rough;
      const crackle = rng.next() < s * 0.006 ? rng.bipolar() * 3 : 0;
      const grit = gritFilter.process(crackle) * 0.3;
      // The friction drives the ring gently; the knocks strike it.
      const excitation = grinding * 0.014 + knockSignal[i];
      let ring = 0;
      for (let m = 0; m < bank.length; m += 1) ring += bank[m].resonator.process(excitation) * bank[m].amplitude;
      const thud = thudFilter.process(knockSignal[i] * 6) * 0.35;
      out[i] = tone.lowpass(grinding * 0.9 + grit + ring * 0.32 + thud);
    }
  }

  return finish([left, right], 0.001, 0.12);
}

function grindCentre(brightness, speed) {
  return (340 + 420 * speed) * brightness;
}

// A small bell's partials relative to its strike note, with their strengths and ring times.
const BELL_PARTIALS = [
  { ratio: 0.5, amplitude: 0.2, t60: 2.7 },
  { ratio: 1, amplitude: 0.5, t60: 2.4 },
  { ratio: 1.183, amplitude: 0.28, t60: 1.9 },
  { ratio: 1.506, amplitude: 0.17, t60: 1.6 },
  { ratio: 2, amplitude: 1, t60: 2.2 },
  { ratio: 2.514, amplitude: 0.3, t60: 1.25 },
  { ratio: 2.662, amplitude: 0.2, t60: 1 },
  { ratio: 3.011, amplitude: 0.15, t60: 0.8 },
  { ratio: 4.166, amplitude: 0.09, t60: 0.5 },
  { ratio: 5.433, amplitude: 0.05, t60: 0.35 },
];

/**
 * Adds one bell strike: decaying partials (each a slightly split doublet, as real bells have, so
 * it warbles gently) and a short metallic tick for the clapper.
 */
function strikeBell(channels, rng, { at, nominal, gain, pan, decay }) {
  const rate = EFFECT_RATE;
  const frames = channels[0].length;
  const first = Math.round(at * rate);
  const [panLeft, panRight] = panGains(pan);
  const base = nominal / 2;
  for (const partial of BELL_PARTIALS) {
    const frequency = base * partial.ratio;
    const t60 = partial.t60 * decay;
    const attack = (partial.ratio < 1.1 ? 0.004 : 0.0012) * rate;
    const spread = rng.range(-0.35, 0.35);
    const [spreadLeft, spreadRight] = panGains(Math.max(-1, Math.min(1, pan + spread * 0.5)));
    const split = 1 + rng.range(0.0004, 0.0011);
    const phases = [rng.range(0, TWO_PI), rng.range(0, TWO_PI)];
    const sideGains = [panLeft * spreadLeft * 1.41, panRight * spreadRight * 1.41];
    const sideFrequencies = [frequency * (1 - 0.00025), frequency * (1 + 0.00025)];
    const length = Math.min(frames - first, Math.round(t60 * 1.3 * rate));
    const decayPerSample = Math.exp(-6.907755278982137 / (t60 * rate));
    for (let side = 0; side < 2; side += 1) {
      const out = channels[side];
      const step = (TWO_PI * sideFrequencies[side]) / rate;
      const amplitude = partial.amplitude * gain * sideGains[side];
      let level = 1;
      for (let k = 0; k < length; k += 1) {
        const envelope = smoothStep(k, attack) * level;
        const value = Math.sin(phases[side] + step * k) + 0.6 * Math.sin(phases[1 - side] + step * split * k);
        out[first + k] += value * envelope * amplitude * 0.62;
        level *= decayPerSample;
      }
    }
  }
  // Clapper tick: a few milliseconds of bright noise.
  const tick = [new StateVariableFilter(5200, 1.4, rate), new StateVariableFilter(5600, 1.4, rate)];
  const tickLength = Math.round(0.006 * rate);
  for (let k = 0; k < tickLength && first + k < frames; k += 1) {
    const envelope = smoothStep(k, 0.0004 * rate) * Math.exp(-k / (0.0012 * rate));
    for (let side = 0; side < 2; side += 1) {
      channels[side][first + k] += tick[side].process(rng.bipolar()) * envelope * gain * 0.25;
    }
  }
}

/** One small bell struck once. */
export function renderBell({ frames, seed, strikes }) {
  const rng = createRandom(seed);
  const channels = stereo(frames);
  for (const strike of strikes) strikeBell(channels, rng, strike);
  return finish(channels, 0.0005, 0.12);
}

/** The five sounds as the plug-in names them, with their lengths in frames, seeds and recipes. */
export const EFFECTS = [
  { file: 'footstep.wav', frames: 5986, seed: 0x5f00d1, render: renderFootstep },
  {
    file: 'turn-red.wav', frames: 75738, seed: 0x7e4d01, render: renderTurn, root: 196, brightness: 1, stopAt: 0.92,
  },
  {
    file: 'turn-orange.wav', frames: 75845, seed: 0x0a4e02, render: renderTurn, root: 220, brightness: 1.3, stopAt: 0.9,
  },
  {
    file: 'bell-one.wav',
    frames: 119385,
    seed: 0xbe1101,
    render: renderBell,
    strikes: [{ at: 0.002, nominal: 1046.5, gain: 1, pan: 0, decay: 1.3 }],
  },
  {
    file: 'bell-two.wav',
    frames: 126258,
    seed: 0xbe1202,
    render: renderBell,
    // A higher, softer bell, then the lower one answering.
    strikes: [
      { at: 0.002, nominal: 880, gain: 0.75, pan: -0.2, decay: 1.3 },
      { at: 0.3, nominal: 659.26, gain: 1, pan: 0.18, decay: 1.35 },
    ],
  },
];

/** Renders one entry of EFFECTS: [left, right] as Float64Arrays of its length. */
export function renderEffect(effect) {
  return effect.render(effect);
}

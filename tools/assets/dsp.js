// Small signal-processing pieces shared by the effect sounds and the courtyard ambience. Plain
// numbers in, plain numbers out: each filter keeps its own state and is run sample by sample.

export const TWO_PI = Math.PI * 2;

export function dbToGain(db) {
  return Math.exp((db * Math.LN10) / 20);
}

export function gainToDb(gain) {
  return (20 * Math.log(gain)) / Math.LN10;
}

/** Decay coefficient per sample that falls by 60 dB in `seconds`. */
export function t60Coefficient(seconds, rate) {
  return Math.exp(-6.907755278982137 / (seconds * rate));
}

/** One-pole lowpass; `highpass` is the complement of the same state. */
export class OnePole {
  constructor(cutoff, rate) {
    this.state = 0;
    this.setCutoff(cutoff, rate);
  }

  setCutoff(cutoff, rate) {
    this.coefficient = 1 - Math.exp((-TWO_PI * cutoff) / rate);
  }

  lowpass(input) {
    this.state += this.coefficient * (input - this.state);
    return this.state;
  }

  highpass(input) {
    return input - this.lowpass(input);
  }
}

/**
 * State-variable filter in its trapezoidal form, which stays stable while the cutoff moves
 * (the wind sweeps it continuously). After `process` the three outputs are in `low`, `band`
 * and `high`.
 */
export class StateVariableFilter {
  constructor(cutoff, q, rate) {
    this.rate = rate;
    this.ic1 = 0;
    this.ic2 = 0;
    this.low = 0;
    this.band = 0;
    this.high = 0;
    this.set(cutoff, q);
  }

  set(cutoff, q) {
    const limited = Math.min(cutoff, this.rate * 0.45);
    this.g = Math.tan((Math.PI * limited) / this.rate);
    this.k = 1 / q;
    this.a1 = 1 / (1 + this.g * (this.g + this.k));
    this.a2 = this.g * this.a1;
    this.a3 = this.g * this.a2;
  }

  process(input) {
    const v3 = input - this.ic2;
    const v1 = this.a1 * this.ic1 + this.a2 * v3;
    const v2 = this.ic2 + this.a2 * this.ic1 + this.a3 * v3;
    this.ic1 = 2 * v1 - this.ic1;
    this.ic2 = 2 * v2 - this.ic2;
    this.low = v2;
    this.band = v1;
    this.high = input - this.k * v1 - v2;
    return v1;
  }
}

/**
 * Pink-ish noise from white noise (Paul Kellet's economy filter): a softer, less hissy base for
 * wind and grinding than white noise.
 */
export class PinkFilter {
  constructor() {
    this.b0 = 0;
    this.b1 = 0;
    this.b2 = 0;
  }

  process(white) {
    this.b0 = 0.99765 * this.b0 + white * 0.099046;
    this.b1 = 0.963 * this.b1 + white * 0.2965164;
    this.b2 = 0.57 * this.b2 + white * 1.0526913;
    return (this.b0 + this.b1 + this.b2 + white * 0.1848) * 0.2;
  }
}

/**
 * A two-pole resonator: one mode of a struck or rubbed body (stone, bell). `frequency` in Hz,
 * `t60` the ring time in seconds. Scaled so that a unit impulse rings at amplitude 1; steady
 * noise excites it in proportion to its bandwidth, so long rings sing more than short ones.
 */
export class Resonator {
  constructor(frequency, t60, rate) {
    const radius = t60Coefficient(t60, rate);
    const omega = (TWO_PI * frequency) / rate;
    this.b1 = 2 * radius * Math.cos(omega);
    this.b2 = -radius * radius;
    this.gain = Math.sin(omega);
    this.y1 = 0;
    this.y2 = 0;
  }

  process(input) {
    const output = this.gain * input + this.b1 * this.y1 + this.b2 * this.y2;
    this.y2 = this.y1;
    this.y1 = output;
    return output;
  }
}

/** Equal-power pan: -1 left, 0 centre, 1 right. Returns [left gain, right gain]. */
export function panGains(pan) {
  const angle = ((pan + 1) * Math.PI) / 4;
  return [Math.cos(angle), Math.sin(angle)];
}

/** Raised-cosine ramp 0..1 over `length` samples; 1 beyond. */
export function smoothStep(position, length) {
  if (position <= 0) return 0;
  if (position >= length) return 1;
  return 0.5 - 0.5 * Math.cos((Math.PI * position) / length);
}

export function peakOf(channels) {
  let peak = 0;
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i += 1) {
      const magnitude = Math.abs(channel[i]);
      if (magnitude > peak) peak = magnitude;
    }
  }
  return peak;
}

export function rmsOf(channels) {
  let sum = 0;
  let count = 0;
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i += 1) sum += channel[i] * channel[i];
    count += channel.length;
  }
  return count > 0 ? Math.sqrt(sum / count) : 0;
}

export function scale(channels, gain) {
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i += 1) channel[i] *= gain;
  }
}

/** Scales every channel together so the loudest sample sits at `peakDb`. */
export function normalizePeak(channels, peakDb) {
  const peak = peakOf(channels);
  if (peak > 0) scale(channels, dbToGain(peakDb) / peak);
}

/** Short raised-cosine fades at both ends so a clip never starts or stops with a click. */
export function fadeEdges(channels, fadeInSamples, fadeOutSamples) {
  for (const channel of channels) {
    const length = channel.length;
    for (let i = 0; i < fadeInSamples && i < length; i += 1) channel[i] *= smoothStep(i, fadeInSamples);
    for (let i = 0; i < fadeOutSamples && i < length; i += 1) {
      channel[length - 1 - i] *= smoothStep(i, fadeOutSamples);
    }
  }
}

/** Schroeder allpass: smears a sound in time without colouring it, ahead of the reverb. */
export class Allpass {
  constructor(length, feedback) {
    this.buffer = new Float64Array(length);
    this.position = 0;
    this.feedback = feedback;
  }

  process(input) {
    const delayed = this.buffer[this.position];
    const stored = input + delayed * this.feedback;
    this.buffer[this.position] = stored;
    this.position = (this.position + 1) % this.buffer.length;
    return delayed - stored * this.feedback;
  }
}

/**
 * Eight-line feedback delay network reverb with damping in the loop: input diffusers keep a
 * struck sound from coming back as a few sharp echoes. Enough for a distant courtyard. Stereo in,
 * stereo out (wet only).
 */
export class FdnReverb {
  constructor({ rate, t60, damping, sizeScale = 1, predelay = 0 }) {
    const base = [1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116];
    this.lengths = base.map((length) => Math.round(length * sizeScale));
    this.lines = this.lengths.map((length) => new Float64Array(length));
    this.positions = this.lengths.map(() => 0);
    this.gains = this.lengths.map((length) => Math.exp((-6.907755278982137 * length) / (t60 * rate)));
    this.dampers = this.lengths.map(() => new OnePole(damping, rate));
    this.predelay = new Float64Array(Math.max(1, Math.round(predelay * rate)) * 2);
    this.predelayLength = this.predelay.length / 2;
    this.predelayPosition = 0;
    this.diffusers = [[142, 107, 379, 277], [151, 113, 367, 289]].map(
      (lengths) => lengths.map((length) => new Allpass(Math.round(length * sizeScale), 0.62)),
    );
    this.outLeft = 0;
    this.outRight = 0;
    this.reads = new Float64Array(8);
    this.mixed = new Float64Array(8);
  }

  /** Feeds one stereo sample; the wet result is left in `outLeft` and `outRight`. */
  process(left, right) {
    const pd = this.predelayPosition * 2;
    let inLeft = this.predelay[pd];
    let inRight = this.predelay[pd + 1];
    for (const diffuser of this.diffusers[0]) inLeft = diffuser.process(inLeft);
    for (const diffuser of this.diffusers[1]) inRight = diffuser.process(inRight);
    this.predelay[pd] = left;
    this.predelay[pd + 1] = right;
    this.predelayPosition = (this.predelayPosition + 1) % this.predelayLength;

    const reads = this.reads;
    for (let line = 0; line < 8; line += 1) {
      reads[line] = this.dampers[line].lowpass(this.lines[line][this.positions[line]]) * this.gains[line];
    }
    // Eight-point Hadamard mix (scaled to stay lossless) spreads every line into every other.
    const a0 = reads[0] + reads[1]; const a1 = reads[0] - reads[1];
    const a2 = reads[2] + reads[3]; const a3 = reads[2] - reads[3];
    const a4 = reads[4] + reads[5]; const a5 = reads[4] - reads[5];
    const a6 = reads[6] + reads[7]; const a7 = reads[6] - reads[7];
    const b0 = a0 + a2; const b2 = a0 - a2; const b1 = a1 + a3; const b3 = a1 - a3;
    const b4 = a4 + a6; const b6 = a4 - a6; const b5 = a5 + a7; const b7 = a5 - a7;
    const norm = 0.35355339059327373;
    const mixed = this.mixed;
    mixed[0] = b0 + b4; mixed[1] = b1 + b5; mixed[2] = b2 + b6; mixed[3] = b3 + b7;
    mixed[4] = b0 - b4; mixed[5] = b1 - b5; mixed[6] = b2 - b6; mixed[7] = b3 - b7;
    for (let line = 0; line < 8; line += 1) {
      const feed = line % 2 === 0 ? inLeft : inRight;
      this.lines[line][this.positions[line]] = mixed[line] * norm + feed;
      this.positions[line] = (this.positions[line] + 1) % this.lengths[line];
    }
    this.outLeft = (reads[0] + reads[2] + reads[4] + reads[6]) * 0.5;
    this.outRight = (reads[1] + reads[3] + reads[5] + reads[7]) * 0.5;
  }
}

// Seeded randomness for the sound generator. Every random choice in the committed sounds comes
// from here, so a fixed seed reproduces the same files byte for byte on every run.

/**
 * mulberry32: a 32-bit state generator, small and good enough for audio noise and scheduling.
 * Returns a function that yields floats in [0, 1).
 */
export function mulberry32(seed) {
  let state = seed >>> 0;
  return function next() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A generator with the few shapes of randomness the synthesis needs. */
export function createRandom(seed) {
  const next = mulberry32(seed);
  return {
    next,
    /** Uniform in [low, high). */
    range(low, high) {
      return low + (high - low) * next();
    },
    /** Uniform in [-1, 1): white noise. */
    bipolar() {
      return next() * 2 - 1;
    },
    /** Integer in [low, high]. */
    int(low, high) {
      return low + Math.floor(next() * (high - low + 1));
    },
    pick(list) {
      return list[Math.floor(next() * list.length)];
    },
    chance(probability) {
      return next() < probability;
    },
  };
}

// The puzzles' random source: a linear congruential generator whose 32-bit state is kept in the
// game's saved state, so a resumed game draws exactly what the interrupted one would have.

/** A fresh 32-bit seed for a new game (the only place where the puzzles take outside chance). */
export function freshSeed() {
  return Math.floor(Math.random() * 4294967296) >>> 0;
}

/** The seed if it is a stored 32-bit unsigned integer, else null. */
export function storedSeed(value) {
  return Number.isInteger(value) && value >= 0 && value <= 4294967295 ? value : null;
}

/**
 * A generator over `seed`: `random()` draws in [0, 1) and `seed()` tells the state to store
 * after the draws.
 */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return {
    random() {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return state / 4294967296;
    },
    seed: () => state,
  };
}

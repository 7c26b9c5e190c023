// Small helpers the room's games share: a seeded random source whose 32-bit state the games keep
// in their saved state, and a rounded-rectangle path. They live with the pond because it is the
// first of the room's games in the page's module order, so every later game can import them.

/** A fresh 32-bit seed for a new game. */
export function freshSeed() {
  return Math.floor(Math.random() * 4294967296) >>> 0;
}

/** The seed if it is a stored 32-bit unsigned integer, else null. */
export function storedSeed(value) {
  return Number.isInteger(value) && value >= 0 && value <= 4294967295 ? value : null;
}

/**
 * A linear congruential generator over `seed`: `random()` draws in [0, 1) and `seed()` tells the
 * state to store after the draws, so a resumed game draws exactly what the interrupted one would.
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

/** Starts a new path: a rectangle with corners rounded by `r` (smaller for a small box). */
export function roundedRect(ctx, x, y, w, h, r) {
  const radius = Math.min(r, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

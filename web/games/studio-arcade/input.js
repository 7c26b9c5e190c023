// Key handling shared by falling blocks and sky patrol: keys act on their first press only (the
// room passes a held arrow's repeats on), and left/right in falling blocks repeat on their own
// schedule so that it does not depend on the keyboard's repeat rate.

const FIRST_REPEAT = 0.16;
const NEXT_REPEAT = 0.05;
// Frame times add up to a hair under the repeat times; treat that hair as on time.
const EPSILON = 1e-9;

/** A key value as the games compare it: single letters in lower case (Shift may be held). */
export function keyName(key) {
  return typeof key === 'string' && key.length === 1 ? key.toLowerCase() : String(key);
}

/** The set of keys held down; `press` is true only for a key's first press. */
export function createHeldKeys() {
  const held = new Set();
  return {
    press(key) {
      if (held.has(key)) return false;
      held.add(key);
      return true;
    },
    release(key) {
      held.delete(key);
    },
    has(...keys) {
      return keys.some((key) => held.has(key));
    },
    clear() {
      held.clear();
    },
  };
}

/**
 * Auto-repeat for a left/right pair: after a press (which moves once by itself) the direction
 * moves again after 0.16 s and every 0.05 s after that. Pressing the other direction restarts
 * the count; releasing the active one hands over to the other if it is still held.
 */
export function createRepeat() {
  const down = new Set();
  let direction = 0;
  let wait = 0;
  return {
    get direction() {
      return direction;
    },
    press(dir) {
      down.add(dir);
      direction = dir;
      wait = FIRST_REPEAT;
    },
    release(dir) {
      down.delete(dir);
      if (direction !== dir) return;
      direction = down.has(-dir) ? -dir : 0;
      wait = FIRST_REPEAT;
    },
    /** Advances by dt seconds; returns how many repeat moves fall due. */
    tick(dt) {
      if (direction === 0 || !(dt > 0)) return 0;
      wait -= dt;
      let moves = 0;
      while (wait <= EPSILON) {
        moves += 1;
        wait += NEXT_REPEAT;
      }
      return moves;
    },
    clear() {
      down.clear();
      direction = 0;
    },
  };
}

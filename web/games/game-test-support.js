// Shared by the games' node tests: a fixed random source and random JSON values for restores.

/** A deterministic random source in [0, 1). */
export function lcg(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

const KEYS = ['board', 'run', 'score', 'size', 'mines', 'revealed', 'flags', 'placed', 'elapsed', 'coins', 'catches',
  'collection', 'count', 'bestWeight', 'location', 'rodLevel', 'difficulty', 'bestTimes', 'easy', 'hard', 'undo',
  'wins', 'best', 'moves', 'seed', 'mineCount', 'ended', 'won', 'minnow', 'star', 'moon', '__proto__', 'constructor'];

/** Any JSON value, nested up to `depth`, leaning towards the keys the games read. */
export function randomJson(random, depth) {
  const pick = random();
  if (depth <= 0 || pick < 0.45) {
    const scalars = [null, true, false, 0, -1, 1, 2, 9, 12, 24, 1e9, -1e300, 0.5, 2048, 1073741824, '', 'hard', 'moon', 'x', '12'];
    return scalars[Math.floor(random() * scalars.length)];
  }
  if (pick < 0.7) return Array.from({ length: Math.floor(random() * 20) }, () => randomJson(random, depth - 1));
  const value = {};
  const count = Math.floor(random() * 6);
  for (let i = 0; i < count; i += 1) {
    // Own properties, as JSON.parse makes them (even "__proto__").
    Object.defineProperty(value, KEYS[Math.floor(random() * KEYS.length)], {
      value: randomJson(random, depth - 1), enumerable: true, writable: true, configurable: true,
    });
  }
  return value;
}

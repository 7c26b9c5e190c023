// The effect sounds an accepted Zire Viraz action makes, read from the run before and after it.
// `start` sounds play at once; `arrival` sounds wait until the walking figure lands.
import { courtTiles } from './courtyard-engine.js';

// The two high bells ring in the second voice.
const SECOND_BELLS = new Set(['bell-n', 'bell-high']);

/** The sound id of a turn of gallery `index`: gallery 1 is the orange one. */
export function courtTurnSound(index) {
  return index === 1 ? 'turn-orange' : 'turn-red';
}

/**
 * Sound events [{ id, when: 'start' | 'arrival' }] of an accepted action, given the run before and
 * after it. Refused actions, hovers, hints and restored saves make no sound.
 */
export function courtActionSounds(before, after, action) {
  const type = action && action.type;
  const events = [];
  if (type === 'ring') {
    const index = after.rings.findIndex((angle, i) => angle !== before.rings[i]);
    if (index >= 0) events.push({ id: courtTurnSound(index), when: 'start' });
  } else if (type === 'move' && after.player !== before.player) {
    events.push({ id: 'footstep', when: 'start' });
    const woken = after.marks.includes(after.player) && !before.marks.includes(after.player);
    const tile = woken && courtTiles(after).find((item) => item.id === after.player);
    if (tile && tile.kind === 'bell') {
      events.push({ id: SECOND_BELLS.has(tile.id) ? 'bell-two' : 'bell-one', when: 'arrival' });
    }
  }
  return events;
}


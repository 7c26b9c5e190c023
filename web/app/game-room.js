// The game room's place in the page's start-up: the room gets the profile, saving and the
// page's sound services, and the page tells the room when it leaves, restores or hears of
// progress from another window.
import { installGameRoom } from '../game-room.js';

// Sound and collection services of other parts of the page. They are looked up when a game
// calls them, so a part that installs one later (the court sound, the garden's audition) needs
// no change here.
const FORWARDED = ['onMusic', 'onCourtSfx', 'syncCourtAudio', 'onAudition', 'onAbility', 'onCollection',
  'onGardenAudio', 'onGardenStop', 'onGardenCollect', 'onGardenExport'];

/**
 * Installs the room and `gameRoom` on the app. Must run before the app listens for pagehide, so
 * the running game pauses (and records its time) before the final save.
 */
export function installRoom(app) {
  const services = {};
  for (const name of FORWARDED) {
    services[name] = (...args) => (typeof app[name] === 'function' ? app[name](...args) : undefined);
  }
  const room = installGameRoom({
    ...services,
    getState: () => app.profile,
    persist: (immediate) => app.persist(immediate),
    toast: (message) => app.toast(message),
    stopAudition: () => app.stopAudition(),
    onSound: (event) => app.sound(event),
  });
  app.gameRoom = room;
  // A restored project replaces the profile: the open game records its time into the old one
  // first (which also reaches the shared progress the restore then reads back).
  app.beforeRestore.push(() => room.close());
  app.afterSharedChange.push(() => room.refresh());
  app.preferenceSyncs.push(() => room.refresh());
}

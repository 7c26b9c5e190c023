// The sound collection's place in the page: mounted into #sound-library with the profile's
// collection project, and reachable by the rest of the page through `app.addToCollection`.
import { mountSoundLibrary } from '../tools/sound-library.js';
import { createLibraryDecoder } from '../library-engine.js';
import { $ } from './services.js';

/**
 * Mounts the collection and installs on the app:
 * - `collection`: the mounted view's controller;
 * - `addToCollection(blob, metadata)`: adds a sound (a Blob or File; metadata `name`, `source`,
 *   `note`, `recipe`, `renderRecipe`) as a new record and resolves with it; rejects with the
 *   user's message.
 */
export function installCollection(app) {
  const library = mountSoundLibrary($('#sound-library'), {
    backend: app.backend,
    getProject: () => app.profile.libraryProject,
    setProject: (project) => {
      app.profile.libraryProject = { id: project.id, name: project.name };
      app.persist(true);
    },
    decodeFile: createLibraryDecoder(),
    getAudio: () => app.getAudio(),
    onBeforePlay: () => app.stopListening(),
    onDuel: () => app.showPage('duel'),
    toast: (message) => app.toast(message),
  });
  app.collection = library;
  app.addToCollection = (blob, metadata) => library.add(blob, metadata);
  // The collection is read when its page is first shown, not at start-up.
  app.onPageShown('collection', () => library.refresh());
  app.afterRestore.push(() => library.update());
  // Field saves still waiting go out before the view is hidden or left.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) library.flush();
  });
  window.addEventListener('pagehide', () => library.flush());
}

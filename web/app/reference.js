// The reference page: the compare player, the workspace in #reference-workspace with its
// decoder, and the moments it must fall silent (page change, hiding, leaving, a restore).
import { createComparePlayer } from '../compare-audio.js';
import { mountReferenceCompare, createReferenceDecoder, referenceDecisions } from '../tools/reference-compare.js';
import { $ } from './services.js';

/** Installs `comparePlayer`, `referenceWorkspace` and `getReferenceDecisions` on the app. */
export function installReference(app) {
  const player = createComparePlayer({ native: app.hosted ? app.native : undefined, getAudio: app.getAudio });
  const workspace = mountReferenceCompare($('#reference-workspace'), {
    saved: app.profile.reference,
    player,
    decodeFile: createReferenceDecoder(),
    onSave(next) {
      app.profile.reference = next;
      app.persist();
    },
    onExport: ({ filename, text, mime }) => app.exportTextFile(filename, text, mime),
    toast: app.toast,
  });

  app.comparePlayer = player;
  app.referenceWorkspace = workspace;
  app.getReferenceDecisions = () => referenceDecisions(app.profile.reference);
  // The workspace is the compare player's only user and stops it whenever it was playing; an idle
  // player is left alone, so showing a page sends nothing.
  app.listeningStops.push(() => workspace.stop());
  app.onPageShown('reference', () => workspace.refresh());
  app.afterRestore.push(() => workspace.update(app.profile.reference));
  // A load the plug-in refused leaves its previous pair installed; the player stops it.
  if (app.backend) app.backend.addEventListener('nativeMessage', (payload) => player.handleNativeMessage(payload && payload.message));
}

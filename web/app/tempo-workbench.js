// The tempo workbench on the tools page, kept to one tempo with the desk: the desk's boxes and
// tap tempo write the profile's bpm, which the workbench shows as its manual tempo, and every
// workbench save writes its manual tempo back into the profile's bpm and the desk's boxes.
import { mountTempoWorkbench } from '../tools/tempo-workbench.js';
import { $ } from './services.js';

/** Mounts the workbench into #tempo-workbench and ties it to the desk's tempo and the host. */
export function installTempoWorkbench(app) {
  const slice = (base) => ({ ...base, manualBpm: app.profile.bpm });

  const workbench = mountTempoWorkbench($('#tempo-workbench'), {
    saved: slice(app.profile.tempoTool),
    getHostBpm: () => app.hostBpm(),
    onSave(state) {
      app.profile.tempoTool = state;
      if (Number.isFinite(state.manualBpm) && state.manualBpm !== app.profile.bpm) {
        app.profile.bpm = state.manualBpm;
        app.refreshTempo();
      }
      app.persist();
    },
    onCopy: (text, label) => app.copyText(text, label),
    toast: app.toast,
  });

  // A tempo from the desk (a box, tap tempo, a restore) or a new host tempo.
  app.onTempoChange(() => {
    if (workbench.getState().manualBpm !== app.profile.bpm) {
      workbench.update(slice(workbench.getState()), { hostBpm: app.hostBpm() });
    } else {
      workbench.syncHost();
    }
  });
  app.onPageShown('tools', () => workbench.syncHost());
  app.afterRestore.push(() => workbench.update(slice(app.profile.tempoTool), { hostBpm: app.hostBpm() }));
}

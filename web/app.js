// The page's start-up. Runs once, last of all modules: finds the bridge, mounts the tools, loads
// the profile, wires the desk and finally tells the plug-in the page is ready.
import { mountTrackColor } from './tools/track-color.js';
import { $, createServices, bufferToBase64 } from './app/services.js';
import { createPersistence } from './app/persistence.js';
import { installNavigation } from './app/navigation.js';
import { installDesk } from './app/desk.js';
import { installNotes } from './app/notes.js';
import { installTempo } from './app/tempo.js';
import { installGreenhouse } from './app/greenhouse.js';
import { installDuelPage } from './app/duel-page.js';
import { installCollection } from './app/collection.js';
import { installRoom } from './app/game-room.js';
import { installReference } from './app/reference.js';
import { installExampleShelf } from './app/example-shelf.js';
import { installCourtSound } from './app/courtyard.js';
import { installWorklog } from './app/worklog.js';
import { installTempoWorkbench } from './app/tempo-workbench.js';

// 1. Hosted when the plug-in's bridge object is there; read once.
const backend = (window.__JUCE__ && window.__JUCE__.backend) || null;
document.documentElement.classList.toggle('native', Boolean(backend));

const app = {
  backend,
  ...createServices(backend),
  bufferToBase64,
  profile: null,
  // Hooks the parts register: preference sync, after-restore refreshes, things that stop sound.
  preferenceSyncs: [],
  afterRestore: [],
  listeningStops: [],
  gameDialogOpen: () => Boolean($('#game-dialog').open),
};
app.syncPreferences = () => {
  for (const sync of app.preferenceSyncs) sync();
};
app.stopListening = () => {
  for (const stop of app.listeningStops) stop();
};

// 2. Track colour panel; hosted, the plug-in's values and meters arrive five times a second.
const colorPanel = mountTrackColor($('#track-color'), {
  backend,
  onSend: (event, payload) => app.native(event, payload),
});
if (backend && colorPanel) backend.addEventListener('colorState', (state) => colorPanel.sync(state));

// 3. Profile: defaults, the stored project copy (standalone) and the shared game progress.
const persistence = createPersistence(app);
const prefersReducedMotion = Boolean(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
persistence.load(prefersReducedMotion);

// 4. Navigation, desk, notes, tempo and the duel page.
installNavigation(app);
installDesk(app);
installNotes(app);
installTempo(app);
installGreenhouse(app);
installDuelPage(app);
installCollection(app);
installRoom(app);
installReference(app);
installExampleShelf(app);
installCourtSound(app);
installWorklog(app);
installTempoWorkbench(app);

// 8. Shared progress from other windows, leaving and hiding.
persistence.listen();
document.addEventListener('visibilitychange', () => {
  if (document.hidden) app.stopListening();
});

// 9. Hosted: every listener is in place before the plug-in hears from us.
if (backend) {
  $('#host-status').textContent = '等待宿主信息';
  $('#storage-info').textContent = '便签和偏好随插件状态保存到 DAW 工程。';
  backend.addEventListener('restoreState', (payload) => persistence.restore(payload));
  backend.addEventListener('hostState', (payload) => app.onHostState(payload));
  backend.addEventListener('nativeMessage', (payload) => {
    if (payload && payload.message) app.toast(payload.message);
  });
  app.native('uiReady', {});
}

// 10–11. Show the loaded preferences, then the page named in the address.
app.syncPreferences();
app.showInitialPage();

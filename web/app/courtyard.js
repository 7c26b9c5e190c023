// The Zire Viraz's sound in the page: the game's reports and effect ids meet the court audio
// settings stored in the profile (mode and volume, set in the game dialog) and go to the
// soundscape transport and the effect player: bridge events hosted, Web Audio standalone.
import { courtMusicParameters, createCourtAudio } from '../court-audio.js';
import { createCourtSfx } from '../court-sfx.js';
import { $ } from './services.js';

const MODE_SELECT = 'court-audio-mode';
const VOLUME_RANGE = 'court-audio-volume';

function courtSettings(app) {
  const expedition = app.profile.games.expedition;
  if (!expedition.court || typeof expedition.court !== 'object' || Array.isArray(expedition.court)) expedition.court = {};
  return expedition.court;
}

/**
 * Installs `onMusic(report)`, `onCourtSfx(id)`, `syncCourtAudio()` and `courtSound` on the app,
 * and wires the two court audio controls of the game dialog.
 */
export function installCourtSound(app) {
  const sender = app.hosted ? (event, payload) => app.native(event, payload) : null;
  const music = createCourtAudio(sender, () => app.getAudio());
  const effects = createCourtSfx(sender, () => app.getAudio());
  let lastReport = { active: false };

  function recompute() {
    const court = app.profile.games.expedition.court || {};
    const parameters = courtMusicParameters(lastReport, court.audioMode ?? 0, court.audioVolume ?? 0.35);
    effects.configure(parameters);
    music.update({ ...parameters, motion: 0 });
  }

  function syncControls() {
    const court = app.profile.games.expedition.court || {};
    const mode = $(`#${MODE_SELECT}`);
    const volume = $(`#${VOLUME_RANGE}`);
    const stored = Number(court.audioMode);
    if (mode) mode.value = String([0, 1, 2].includes(stored) ? stored : 0);
    if (volume) {
      const level = typeof court.audioVolume === 'number' && Number.isFinite(court.audioVolume) ? court.audioVolume : 0.35;
      volume.value = String(Math.round(Math.min(1, Math.max(0, level)) * 100));
    }
  }

  // The dialog's markup belongs to the game room, so the controls are found by their ids when
  // they change rather than held from start-up.
  document.addEventListener('change', (event) => {
    if (!event.target || event.target.id !== MODE_SELECT) return;
    const mode = Number(event.target.value);
    courtSettings(app).audioMode = [0, 1, 2].includes(mode) ? mode : 0;
    app.persist(true);
    recompute();
  });
  document.addEventListener('input', (event) => {
    if (!event.target || event.target.id !== VOLUME_RANGE) return;
    const value = Number(event.target.value);
    courtSettings(app).audioVolume = Number.isFinite(value) ? Math.min(1, Math.max(0, value / 100)) : 0.35;
    app.persist();
    recompute();
  });

  app.onMusic = (report) => {
    lastReport = report || { active: false };
    recompute();
  };
  app.onCourtSfx = (id) => effects.play(id);
  app.syncCourtAudio = syncControls;
  app.courtSound = { music, effects };
}

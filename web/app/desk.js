// The desk: session clock, break timer, the game-sound switch, the settings dialog and the game
// tone service.
import { clamp } from '../engine.js';
import { $, $$, pad, formatClock, writeText } from './services.js';

const TICK_MS = 250;
const RING_LENGTH = 446.1;
const TONE_TABLE = Object.freeze({
  cast: 280, bite: 620, hook: 540, catch: 780, win: 820, lose: 160, break: 150, escape: 220,
  upgrade: 710, merge: 440, move: 330, flag: 390, reveal: 500, hit: 480,
});
const DEFAULT_TONE = 430;

/** The game tone's frequency for an event: a number (80–1800 Hz) or a name from the table. */
export function toneFrequency(event) {
  if (typeof event === 'number' && Number.isFinite(event)) return clamp(event, 80, 1800);
  if (typeof event === 'string' && Object.hasOwn(TONE_TABLE, event)) return TONE_TABLE[event];
  return DEFAULT_TONE;
}

function iconLabel(icon, text) {
  return `<svg class="icon" aria-hidden="true"><use href="#${icon}"></use></svg><span>${text}</span>`;
}

/** Installs the desk widgets and `sound` on the app. */
export function installDesk(app) {
  const sessionStart = Date.now();
  // The break runs against a deadline, so slowed timers in a hidden view never stretch it.
  let timerLength = 300;
  let timerRemaining = 300;
  let timerDeadline = 0;

  const display = $('#timer-display');
  const mode = $('#timer-mode');
  const ring = $('#timer-progress');
  const startButton = $('#timer-start');
  const timerCard = startButton.closest('.timer-card');
  let startLabel = '';

  function updateTimer() {
    if (timerDeadline) {
      timerRemaining = Math.max(0, (timerDeadline - Date.now()) / 1000);
      if (timerRemaining === 0) {
        timerDeadline = 0;
        mode.textContent = '休息结束';
        app.toast('休息结束，慢慢回到音乐里。');
        app.native('timerComplete', {});
      }
    }
    writeText(display, formatClock(Math.ceil(timerRemaining)));
    const offset = (RING_LENGTH * (1 - timerRemaining / timerLength)).toFixed(2);
    if (ring.getAttribute('stroke-dashoffset') !== offset) ring.setAttribute('stroke-dashoffset', offset);
    let label;
    if (timerDeadline) label = iconLabel('i-pause', '暂停休息');
    else if (timerRemaining === 0) label = iconLabel('i-reset', '再休息一会儿');
    else label = iconLabel('i-play', '开始休息');
    // Rewriting unchanged content every tick would keep restarting the button's hover state.
    if (label !== startLabel) {
      startButton.innerHTML = label;
      startLabel = label;
    }
    timerCard.classList.toggle('running', Boolean(timerDeadline));
  }

  function resetTimer() {
    timerDeadline = 0;
    timerRemaining = timerLength;
    mode.textContent = '短暂休息';
    updateTimer();
  }

  startButton.addEventListener('click', () => {
    if (timerDeadline) {
      timerRemaining = Math.max(0, (timerDeadline - Date.now()) / 1000);
      timerDeadline = 0;
    } else {
      if (timerRemaining <= 0) timerRemaining = timerLength;
      timerDeadline = Date.now() + timerRemaining * 1000;
      mode.textContent = '短暂休息';
    }
    updateTimer();
  });
  $('#timer-reset').addEventListener('click', resetTimer);
  for (const preset of $$('[data-minutes]')) {
    preset.addEventListener('click', () => {
      timerLength = Number(preset.dataset.minutes) * 60;
      for (const other of $$('[data-minutes]')) {
        other.classList.toggle('active', other === preset);
        other.setAttribute('aria-pressed', String(other === preset));
      }
      resetTimer();
    });
  }

  const clock = $('#session-clock');
  function tick() {
    writeText(clock, formatClock((Date.now() - sessionStart) / 1000, true));
    updateTimer();
  }
  setInterval(tick, TICK_MS);
  tick();

  // Sound switch and settings --------------------------------------------------------------

  const soundToggle = $('#sound-toggle');
  const settings = $('#settings-dialog');
  const settingSound = $('#setting-sound');
  const settingMotion = $('#setting-motion');

  function syncSwitches() {
    soundToggle.setAttribute('aria-checked', String(app.profile.sound));
    settingSound.checked = app.profile.sound;
    settingMotion.checked = app.profile.reduceMotion;
    document.body.classList.toggle('reduce-motion', app.profile.reduceMotion);
  }

  soundToggle.addEventListener('click', () => {
    app.profile.sound = !app.profile.sound;
    syncSwitches();
    app.persist();
    app.toast(app.profile.sound ? '游戏音效已开启' : '游戏音效已关闭');
  });
  $('#settings-button').addEventListener('click', () => {
    if (!settings.open) settings.showModal();
  });
  $('#settings-close').addEventListener('click', () => settings.close());
  // The card fills the dialog, so a click that lands on the dialog itself hit the backdrop.
  settings.addEventListener('click', (event) => {
    if (event.target === settings) settings.close();
  });
  settingSound.addEventListener('change', () => {
    app.profile.sound = settingSound.checked;
    syncSwitches();
    app.persist();
  });
  settingMotion.addEventListener('change', () => {
    app.profile.reduceMotion = settingMotion.checked;
    syncSwitches();
    app.persist();
  });

  app.preferenceSyncs.push(() => {
    syncSwitches();
    const best = app.profile.games.arcade && Number(app.profile.games.arcade.best);
    $('#pong-best').textContent = pad(Number.isFinite(best) && best > 0 ? Math.floor(best) : 0, 3);
    updateTimer();
  });

  // Game tone ------------------------------------------------------------------------------

  app.sound = (event) => {
    if (!app.profile.sound) return;
    const frequency = toneFrequency(event);
    if (app.hosted) {
      app.native('gameTone', { frequency });
      return;
    }
    try {
      const context = app.getAudio();
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      const now = context.currentTime;
      oscillator.type = 'sine';
      oscillator.frequency.value = frequency;
      gain.gain.setValueAtTime(0.025, now);
      gain.gain.exponentialRampToValueAtTime(0.001, now + 0.07);
      oscillator.connect(gain).connect(context.destination);
      oscillator.start(now);
      oscillator.stop(now + 0.08);
    } catch {
      // A tone is decoration; a missing audio device must not interrupt the game.
    }
  };
}

// The room's face on the home page: the launch cards, the resume card and the play figures.
// A card whose game is not on the page is hidden rather than left to do nothing.
import { gameProgressLine, completedChapters } from './meta.js';
import { storedCount } from './records.js';

const pad = (value, width) => String(value).padStart(width, '0');

function setText(element, text) {
  if (element && element.textContent !== text) element.textContent = text;
}

/** The game a home card launches, or null for an element that is not a launcher. */
function cardGame(element) {
  if (element.dataset.launchGame) return element.dataset.launchGame;
  if (element.id === 'launch-pong') return 'arcade';
  if (element.id === 'launch-pond') return 'fishing';
  return null;
}

/**
 * Wires the home cards to `launch(key)` and returns `refresh()`, which rewrites every progress
 * text from the profile. `meta` is the game table; `getState()` the live profile.
 */
export function installHome(meta, getState, launch) {
  const root = document;
  const available = (key) => Boolean(meta[key] && meta[key].create);
  const resume = root.querySelector('#resume-game');

  const cards = [...root.querySelectorAll('[data-launch-game], #launch-pong, #launch-pond')];
  for (const card of cards) {
    const key = cardGame(card);
    card.hidden = !available(key);
    card.addEventListener('click', () => launch(key));
  }
  const shelf = root.querySelector('[data-game-shelf]');
  if (shelf) shelf.hidden = !Object.keys(meta).some(available);

  // The game launched last; the breaker stands in when the key names no game.
  const resumeKey = () => {
    const last = getState().lastGame;
    return typeof last === 'string' && Object.hasOwn(meta, last) ? last : 'arcade';
  };
  if (resume) resume.addEventListener('click', () => launch(resumeKey()));

  function refresh() {
    const games = getState().games || {};
    const record = (key) => (games[key] && typeof games[key] === 'object' ? games[key] : {});
    for (const element of root.querySelectorAll('[data-game-progress]')) {
      setText(element, gameProgressLine(element.dataset.gameProgress, record(element.dataset.gameProgress)));
    }
    setText(root.querySelector('#pong-best'), pad(storedCount(record('arcade').best), 3));
    setText(root.querySelector('#expedition-count'), `${completedChapters(record('expedition')).length}/8`);

    let sessions = 0;
    let seconds = 0;
    for (const key of Object.keys(meta)) {
      sessions += storedCount(record(key).sessions);
      seconds += storedCount(record(key).seconds);
    }
    setText(root.querySelector('#play-sessions'), pad(sessions, 2));
    setText(root.querySelector('#play-minutes'), pad(Math.floor(seconds / 60), 2));

    if (resume) {
      const shown = resumeKey();
      setText(root.querySelector('#resume-game-name'), meta[shown].title);
      setText(root.querySelector('#resume-game-detail'), gameProgressLine(shown, record(shown)));
      resume.classList.toggle('has-progress', sessions > 0);
      resume.hidden = !available(shown);
    }
  }

  return refresh;
}

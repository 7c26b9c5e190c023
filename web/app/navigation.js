// Switching between the seven page sections, with the location hash as the bookmark.
import { $, $$ } from './services.js';

export const PAGE_KEYS = Object.freeze(['home', 'collection', 'duel', 'reference', 'notes', 'color', 'tools']);

/** Installs `showPage`, `currentPage`, `onPageShown` and `showInitialPage` on the app. */
export function installNavigation(app) {
  const hooks = new Map(PAGE_KEYS.map((key) => [key, []]));
  let current = 'home';

  function showPage(key) {
    if (!PAGE_KEYS.includes(key)) return;
    app.stopListening();
    for (const section of $$('section.page')) section.classList.toggle('active', section.id === `page-${key}`);
    for (const button of $$('.nav-button')) {
      const active = button.dataset.page === key;
      button.classList.toggle('active', active);
      if (active) button.setAttribute('aria-current', 'page');
      else button.removeAttribute('aria-current');
    }
    current = key;
    for (const hook of hooks.get(key)) hook();
    if (window.location.hash.slice(1) !== key) window.location.hash = key;
  }

  for (const button of $$('.nav-button')) {
    button.addEventListener('click', () => showPage(button.dataset.page));
  }
  $('.brand').addEventListener('click', (event) => {
    event.preventDefault();
    showPage('home');
  });
  $('#launch-duel').addEventListener('click', () => showPage('duel'));
  $('#open-notes').addEventListener('click', () => showPage('notes'));
  $('#open-tools').addEventListener('click', () => showPage('tools'));
  // Back and forward in a standalone browser move between pages too.
  window.addEventListener('hashchange', () => {
    const key = window.location.hash.slice(1);
    if (PAGE_KEYS.includes(key) && key !== current) showPage(key);
  });

  app.showPage = showPage;
  app.currentPage = () => current;
  app.onPageShown = (key, hook) => hooks.get(key).push(hook);
  app.showInitialPage = () => {
    const key = window.location.hash.slice(1);
    if (PAGE_KEYS.includes(key)) showPage(key);
  };
}

// The example shelf under the sound collection: twelve synthetic sounds to audition, star,
// export, list in a manifest or add to the collection. Favourites live in the shared game
// progress (`games.expedition.collection`), so stars follow the user across projects.
import { EXPEDITION_SOUNDS, expeditionPCM, expeditionWav } from '../expedition-sounds.js';
import { $, element, writeText } from './services.js';
import { SHARED_KEY } from './persistence.js';

const RATE = 44100;
const MANIFEST_NAME = 'Kibbo-Sound-Collection.json';
const FILTERS = Object.freeze({
  all: () => true,
  impact: (sound) => sound.type === 'impact',
  sustain: (sound) => sound.type === 'sustain',
  noise: (sound) => sound.type === 'noise',
});

/** Installs the shelf and `auditionExample(id)` on the app. */
export function installExampleShelf(app) {
  const shelf = $('[data-example-shelf]');
  const summary = $('#collection-summary');
  const filter = $('#collection-filter');
  const grid = $('#collection-grid');
  const manifestButton = $('#collection-manifest');
  const buffers = new Map();
  if (!shelf || !grid) return;
  shelf.hidden = false;

  function favourites() {
    const expedition = app.profile.games.expedition;
    const map = expedition.collection;
    return map && typeof map === 'object' && !Array.isArray(map) ? map : {};
  }

  const isFavourite = (id) => {
    const record = favourites()[id];
    return Boolean(record && typeof record === 'object' && record.favorite === true);
  };

  function toggleFavourite(id) {
    const expedition = app.profile.games.expedition;
    if (!expedition.collection || typeof expedition.collection !== 'object' || Array.isArray(expedition.collection)) {
      expedition.collection = {};
    }
    const record = expedition.collection[id];
    expedition.collection[id] = { ...(record && typeof record === 'object' ? record : {}), favorite: !isFavourite(id) };
    app.persist(true);
    render();
  }

  function bufferOf(id) {
    if (!buffers.has(id)) {
      const context = app.getAudio();
      const pcm = expeditionPCM(id, RATE);
      const buffer = context.createBuffer(1, pcm.length, RATE);
      buffer.copyToChannel(pcm, 0);
      buffers.set(id, buffer);
    }
    return buffers.get(id);
  }

  function audition(id) {
    try {
      app.playSample({ buffer: bufferOf(id) }, false);
    } catch {
      app.stopAudition();
      app.toast('声音试听未能启动，请再试一次。');
    }
  }

  function exportBytes(name, bytes, type) {
    if (app.hosted) app.native('exportSample', { name, data: app.bufferToBase64(bytes) });
    else app.download(name, new Blob([bytes], { type }), type);
  }

  async function addToCollection(sound) {
    if (typeof app.addToCollection !== 'function') return;
    try {
      await app.addToCollection(new Blob([expeditionWav(sound.id, RATE)], { type: 'audio/wav' }), {
        name: `${sound.label}.wav`,
        source: 'example',
      });
    } catch (error) {
      app.toast(error && error.message ? error.message : String(error));
    }
  }

  function exportManifest() {
    const manifest = {
      product: 'Kibbo Games',
      format: 'mono PCM WAV / 44100 Hz / 16-bit',
      sounds: EXPEDITION_SOUNDS.map((sound) => ({ ...sound, file: `${sound.name}.wav`, favorite: isFavourite(sound.id) })),
    };
    const bytes = new TextEncoder().encode(JSON.stringify(manifest, null, 2));
    exportBytes(MANIFEST_NAME, bytes, 'application/json');
  }

  function card(sound) {
    const item = element('article', `sound-card ${sound.type}`);
    item.append(
      element('strong', 'sound-name', sound.name),
      element('span', 'sound-label', sound.label),
      element('span', 'sound-tags', sound.tags.join(' · ')),
    );
    const actions = element('div', 'sound-actions');
    const play = element('button', 'button small', '▶ 试听');
    play.type = 'button';
    play.addEventListener('click', () => audition(sound.id));
    const wav = element('button', 'button ghost small', 'WAV ↗');
    wav.type = 'button';
    wav.addEventListener('click', () => exportBytes(`${sound.name}.wav`, expeditionWav(sound.id, RATE), 'audio/wav'));
    const add = element('button', 'button ghost small', '＋ 候选箱');
    add.type = 'button';
    add.addEventListener('click', () => addToCollection(sound));
    const starred = isFavourite(sound.id);
    const star = element('button', `star-button${starred ? ' on' : ''}`, starred ? '★' : '☆');
    star.type = 'button';
    star.setAttribute('aria-label', `标星 ${sound.label}`);
    star.setAttribute('aria-pressed', String(starred));
    star.addEventListener('click', () => toggleFavourite(sound.id));
    actions.append(play, wav, add, star);
    item.append(actions);
    return item;
  }

  function render() {
    if (app.collection && typeof app.collection.refresh === 'function') app.collection.refresh();
    writeText(summary, '示例可试听、标星或加入候选箱');
    const key = filter.value;
    const keep = key === 'favorite' ? (sound) => isFavourite(sound.id) : FILTERS[key] || FILTERS.all;
    const shown = EXPEDITION_SOUNDS.filter(keep);
    if (shown.length === 0) {
      const empty = element('div', 'shelf-empty');
      empty.append(element('span', 'shelf-empty-mark', '☆'), element('strong', '', '留下喜欢的声音。'),
        element('p', '', '在全部声音中点击星标，即可收藏到这里。'));
      grid.replaceChildren(empty);
      return;
    }
    grid.replaceChildren(...shown.map(card));
  }

  filter.addEventListener('change', render);
  manifestButton.addEventListener('click', exportManifest);
  app.onPageShown('collection', render);
  const refreshIfShown = () => {
    if (app.currentPage() === 'collection') render();
  };
  app.afterRestore.push(refreshIfShown);
  // Stars set in another window arrive with the shared progress, which the page merges in its
  // own listener of the same notice; the shelf is drawn again once that has run.
  window.addEventListener('storage', (event) => {
    if (event.key === SHARED_KEY && !app.gameDialogOpen()) setTimeout(refreshIfShown, 0);
  });

  app.auditionExample = (id) => {
    if (EXPEDITION_SOUNDS.some((sound) => sound.id === id)) audition(id);
  };
  app.onAudition = app.auditionExample;
  app.onAbility = (id) => {
    if (app.profile.sound) app.auditionExample(id);
  };
  app.onCollection = () => app.toast('回收成功，声音已收入跨工程收藏。');
}

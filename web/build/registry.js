// The page's modules in registration order. A module may import only modules listed before it,
// so this order is also the dependency order; `app` is always last because its body is the
// page's start-up. Paths are relative to web/ and carry no extension.
export const REGISTRY = Object.freeze([
  'sample-processing',
  'tools/sample-lab',
  'library-engine',
  'library-store',
  'tools/sound-library',
  'tools/track-color',
  'engine',
  'profile',
  'games/arcade',
  'games/fishing',
  'games/puzzles',
  'games/courtyard-engine',
  'games/courtyard-solver',
  'games/court-events',
  'games/courtyard',
  'games/crisp-canvas',
  'games/perennial-engine',
  'games/perennial-garden',
  'games/greenhouse-engine',
  'games/first-play',
  'games/greenhouse',
  'games/blocks-engine',
  'games/sky-engine',
  'games/studio-arcade',
  'game-room',
  'expedition-sounds',
  'court-audio',
  'court-sfx',
  'compare-audio',
  'tools/worklog',
  'tools/tempo-workbench',
  'tools/reference-engine',
  'tools/reference-compare',
  'app',
]);

// Every symbol the markup and the scripts refer to with <use href="#…">.
export const ICON_IDS = Object.freeze([
  'i-grid', 'i-play', 'i-note', 'i-wave', 'i-clock', 'i-arrow', 'i-volume',
  'i-mute', 'i-settings', 'i-star', 'i-pause', 'i-reset', 'i-paw',
]);

/** The key a module is registered and imported under, e.g. "file:///kibbo/web/engine.js". */
export function moduleKey(name) {
  return `file:///kibbo/web/${name}.js`;
}

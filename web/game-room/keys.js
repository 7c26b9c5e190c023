// Which key presses reach a game. Only the keys some game uses get through (and lose their
// default action); everything else keeps working for the page. Keys that act once per press
// (space, Enter, the flag key, digits) are delivered once while held, and the two turn-based
// games get every key once.

const LETTERS = 'acdefghlqrsuwxyz';
const PASSED = new Set([
  'Shift', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', ' ', 'Enter',
  '1', '2', '3', '4', '5', '6', '7', '8',
  ...LETTERS, ...LETTERS.toUpperCase(),
]);
const ONCE_PER_PRESS = new Set([' ', 'Enter', 'f', 'F', '1', '2', '3', '4', '5', '6', '7', '8']);
const NO_REPEAT_GAMES = new Set(['expedition', 'greenhouse']);

/**
 * What the room does with a key-down while a game has input: 'game' (deliver it), 'drop' (a held
 * key's repeat: swallow it without delivering) or 'page' (not a game key: leave it alone).
 */
export function keyRoute(gameKey, key, repeat) {
  if (!PASSED.has(key)) return 'page';
  if (repeat && (NO_REPEAT_GAMES.has(gameKey) || ONCE_PER_PRESS.has(key))) return 'drop';
  return 'game';
}

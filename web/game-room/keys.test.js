import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyRoute } from './keys.js';

test('keys: only the game keys pass, once-per-press keys and the turn-based games drop repeats', () => {
  const cases = [
    // game, key, repeat, route
    ['merge', 'ArrowLeft', false, 'game'], ['merge', 'ArrowLeft', true, 'game'],
    ['expedition', 'ArrowLeft', true, 'drop'], ['greenhouse', 'ArrowUp', true, 'drop'], ['greenhouse', 'ArrowUp', false, 'game'],
    ['fishing', ' ', false, 'game'], ['fishing', ' ', true, 'drop'], ['sky', 'Enter', true, 'drop'],
    ['mines', 'f', true, 'drop'], ['mines', 'F', true, 'drop'], ['mines', 'g', true, 'game'],
    ['fishing', '3', true, 'drop'], ['blocks', '9', false, 'page'], ['blocks', '0', false, 'page'],
    ['sky', 'Shift', true, 'game'], ['merge', 'W', false, 'game'], ['merge', 'b', false, 'page'], ['merge', 'B', false, 'page'],
    ['merge', 'Tab', false, 'page'], ['merge', 'Escape', false, 'page'], ['merge', 'Control', false, 'page'],
  ];
  for (const [game, key, repeat, route] of cases) assert.equal(keyRoute(game, key, repeat), route, `${game} ${JSON.stringify(key)} ${repeat}`);
  for (const letter of 'acdefghlqrsuwxyz') {
    assert.equal(keyRoute('merge', letter, false), 'game');
    assert.equal(keyRoute('merge', letter.toUpperCase(), false), 'game');
  }
  for (const letter of 'bijkmnoptv') assert.equal(keyRoute('merge', letter, false), 'page');
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PROFILE_CHARACTER_LIMIT, oversizeMessage } from './save-limit.js';

function sized(profile) {
  return { profile, text: JSON.stringify(profile) };
}

test('a profile within the plug-in limit passes, one beyond it names its largest part', () => {
  const small = sized({ notes: [{ text: 'x' }], worklog: {} });
  assert.equal(oversizeMessage(small.profile, small.text), '');

  const notes = sized({ notes: [{ text: 'n'.repeat(PROFILE_CHARACTER_LIMIT) }], worklog: { entries: [] }, games: {} });
  assert.match(oversizeMessage(notes.profile, notes.text),
    /^未能保存到 DAW 工程：工程数据 \d+ 字符，超过插件 1048576 字符的上限；其中便签占 \d+ 字符，请先导出再删减。$/);

  const games = sized({ notes: [], games: { arcade: { log: 'g'.repeat(PROFILE_CHARACTER_LIMIT) } } });
  assert.match(oversizeMessage(games.profile, games.text), /其中游戏进度占/);
});

test('characters are counted as the plug-in counts them: one per code point', () => {
  // 600,000 emoji are 1,200,000 UTF-16 units but only 600,000 characters.
  const emoji = sized({ notes: [{ text: '🎵'.repeat(600000) }] });
  assert.ok(emoji.text.length > PROFILE_CHARACTER_LIMIT);
  assert.equal(oversizeMessage(emoji.profile, emoji.text), '');
  const more = sized({ notes: [{ text: '🎵'.repeat(1100000) }] });
  assert.match(oversizeMessage(more.profile, more.text), /工程数据 1100\d{3} 字符/);
});

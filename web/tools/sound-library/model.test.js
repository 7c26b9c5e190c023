import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  originLabel, rowMeta, rowNote, sortEntries, visibleEntries, clipName, formatLine, cleanProjectName, cut,
  newRecord, typedEdit, pressedEdge, moveEdge, keyEdit,
} from './model.js';
import { normalizeEdit } from '../../library-engine.js';

const R = 48000;

test('origin labels, with anything unknown as a local sound', () => {
  const cases = [
    ['duel', '采样对决'], ['garden', '口袋温室'], ['import', '本机导入'], ['example', '示例素材'], ['render', '处理后的素材'],
    ['', '本机素材'], ['toString', '本机素材'], ['__proto__', '本机素材'], [undefined, '本机素材'],
  ];
  for (const [source, label] of cases) assert.equal(originLabel(source), label, String(source));
});

test('list rows: star, origin and length; then use, note, project or the default project name', () => {
  assert.equal(rowMeta({ favorite: true, source: 'duel', audio: { duration: 1.234 } }), '★ · 采样对决 · 1.23 s');
  assert.equal(rowMeta({ favorite: 'yes', source: 'x', audio: { duration: NaN } }), '本机素材 · 0.00 s');
  const cases = [
    [{ use: 'Intro', note: 'n', projectName: 'p' }, 'Intro'],
    [{ use: '', note: 'n', projectName: 'p' }, 'n'],
    [{ projectName: 'p' }, 'p'],
    [{ use: 5 }, '未命名工程'],
  ];
  for (const [entry, line] of cases) assert.equal(rowNote(entry), line);
});

test('sorting is newest first and drops what is not a record', () => {
  const list = [{ id: 'a', created: 1 }, null, { id: 'b', created: 3 }, { id: 'c' }, 'x', { created: 9 }];
  assert.deepEqual(sortEntries(list).map((e) => e.id), ['b', 'a', 'c']);
});

test('visible rows: the tab first, then the search over name, use and note', () => {
  const entries = [
    { id: '1', name: 'Kick Deep.wav', use: '', note: '', projectId: 'p', favorite: false },
    { id: '2', name: 'snare.wav', use: 'Chorus fill', note: '', projectId: 'q', favorite: true },
    { id: '3', name: 'pad.wav', use: '', note: 'from the DUEL', projectId: 'p', favorite: true, projectName: 'kick project' },
  ];
  const ids = (options) => visibleEntries(entries, { projectId: 'p', query: '', ...options }).map((e) => e.id);
  assert.deepEqual(ids({ filter: 'project' }), ['1', '3']);
  assert.deepEqual(ids({ filter: 'all' }), ['1', '2', '3']);
  assert.deepEqual(ids({ filter: 'favorite' }), ['2', '3']);
  assert.deepEqual(ids({ filter: 'all', query: 'kick' }), ['1'], 'the project name is not searched');
  assert.deepEqual(ids({ filter: 'all', query: 'chorus' }), ['2']);
  assert.deepEqual(ids({ filter: 'all', query: 'duel' }), ['3']);
  assert.deepEqual(ids({ filter: 'all', query: '  ' }), ['1', '2', '3']);
  assert.deepEqual(ids({ filter: 'favorite', query: 'snare' }), ['2']);
});

test('clip names drop only the last extension and name the mode', () => {
  const cases = [
    ['kick.final.wav', 'process', 'kick.final-处理.wav'],
    ['cloud.mp3', 'granular', 'cloud-粒子.wav'],
    ['take', 'source', 'take-clip.wav'],
    ['.hidden', 'magic', '.hidden-clip.wav'],
  ];
  for (const [name, mode, clip] of cases) assert.equal(clipName(name, mode), clip);
});

test('format line, project names and cutting by characters', () => {
  assert.equal(formatLine({ numberOfChannels: 2, sampleRate: 44100, duration: 1.2345 }), '立体声 · 44.1 kHz · 1.23 秒');
  assert.equal(formatLine({ numberOfChannels: 1, sampleRate: 48000, duration: 0.5 }), '单声道 · 48.0 kHz · 0.50 秒');
  assert.equal(cleanProjectName('  Album  '), 'Album');
  assert.equal(cleanProjectName('   '), '未命名工程');
  assert.equal(cleanProjectName('😀'.repeat(90)), '😀'.repeat(80), 'characters, not UTF-16 units');
  assert.equal(cut('abc', 2), 'ab');
  assert.equal(cut(7, 2), '');
});

test('a new record: names fall back from metadata to file to a default; recipes only when given', () => {
  const facts = { duration: 2, sampleRate: R, channels: 2 };
  const project = { id: 'proj', name: '' };
  const base = { id: 'id', now: 5, facts, project };
  const record = newRecord({ ...base, fileName: 'kick.wav', type: '' });
  assert.deepEqual(record, {
    id: 'id', name: 'kick.wav', source: 'import', created: 5, updated: 5, projectId: 'proj', projectName: '未命名工程',
    use: '', note: '', favorite: false, type: 'audio/wav', audio: facts, edit: normalizeEdit({}, 2, R),
    processing: { mode: 'source', gainDb: 0, pitch: 0, reverse: false, normalize: false, highpass: 0, lowpass: 0, drive: 0, width: 1 },
    granular: { size: 100, density: 20, position: 0.5, spray: 0.2, pitch: 0, jitter: 3, spread: 0.5, freeze: true, seed: 1741 },
  });
  const named = newRecord({ ...base, fileName: 'file.wav', type: 'audio/mpeg', meta: { name: 'x'.repeat(200), source: 'duel', note: 'n', recipe: { a: 1 } } });
  assert.equal(named.name.length, 160);
  assert.deepEqual([named.source, named.note, named.type, named.recipe, 'renderRecipe' in named], ['duel', 'n', 'audio/mpeg', { a: 1 }, false]);
  assert.equal(newRecord({ ...base }).name, '未命名声音');
});

test('typing a trim: seconds and milliseconds, a start past the end takes the end along', () => {
  const edit = normalizeEdit({ start: 0, end: 2 }, 3, R);
  const cases = [
    ['start 5 on a 3 s sound ending at 2 s', ['start', '5'], { start: 143999 / R, end: 3 }],
    ['start at the end moves the end one second on', ['start', '2'], { start: 2, end: 3 }],
    ['start before the end keeps the end', ['start', '0.5'], { start: 0.5, end: 2 }],
    ['fade in milliseconds', ['fadeIn', '250'], { fadeIn: 0.25 }],
    ['fade over half the selection', ['fadeOut', '1000'], { fadeOut: 1 }],
    ['end', ['end', '1.5'], { end: 1.5 }],
  ];
  for (const [name, [field, value], expected] of cases) {
    const next = typedEdit(edit, field, value, 3, R);
    for (const [key, v] of Object.entries(expected)) assert.equal(next[key], v, `${name}: ${key}`);
  }
  assert.equal(typedEdit(edit, 'start', '', 3, R), null);
  assert.equal(typedEdit(edit, 'start', '1e', 3, R), null);
});

test('pointer edits: the nearer edge (ties to the end), never shorter than one sample', () => {
  const edit = { start: 1, end: 2, fadeIn: 0.003, fadeOut: 0.003 };
  assert.equal(pressedEdge(edit, 1.4, undefined), 'start');
  assert.equal(pressedEdge(edit, 1.5, undefined), 'end');
  assert.equal(pressedEdge(edit, 0.2, 'end'), 'end');
  const pinched = moveEdge(edit, 'end', 0, 3, R);
  assert.equal(pinched.end, 1 + 1 / R);
  assert.equal(pinched.fadeIn, 0.5 / R, 'fades shrink to half the selection');
  assert.equal(moveEdge(edit, 'start', 5, 3, R).start, 2 - 1 / R);
  assert.equal(moveEdge(edit, 'end', 9, 3, R).end, 3);
  assert.equal(moveEdge(edit, 'start', -1, 3, R).start, 0);
});

test('arrow keys move the start by 10 ms, with Shift the end', () => {
  const edit = { start: 1, end: 2, fadeIn: 0.003, fadeOut: 0.003 };
  assert.equal(keyEdit(edit, 'ArrowRight', false, 3, R).start, 1.01);
  assert.equal(keyEdit(edit, 'ArrowLeft', true, 3, R).end, 1.99);
  assert.equal(keyEdit({ ...edit, start: 0 }, 'ArrowLeft', false, 3, R).start, 0);
  assert.equal(keyEdit(edit, 'ArrowUp', false, 3, R), null);
});

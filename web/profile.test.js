import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newProfile, normalizeProfile, mergeProjectAndShared } from './profile.js';

const GAME_KEYS = ['arcade', 'fishing', 'merge', 'mines', 'expedition', 'greenhouse', 'blocks', 'sky'];
const VALID_ID = '0f8e2c4a-1b2d-4e6f-8a9b-0c1d2e3f4a5b';

test('a new profile holds the defaults', () => {
  const before = Date.now();
  const profile = newProfile();
  assert.deepEqual(Object.keys(profile), [
    'schemaVersion', 'bpm', 'sound', 'reduceMotion', 'pongBest', 'fishBest', 'libraryProject',
    'games', 'lastGame', 'notes', 'worklog', 'reference', 'tempoTool',
  ]);
  assert.equal(profile.schemaVersion, 3);
  assert.equal(profile.bpm, 120);
  assert.equal(profile.sound, false);
  assert.equal(profile.reduceMotion, false);
  assert.equal(profile.lastGame, 'expedition');
  assert.deepEqual(Object.keys(profile.games), GAME_KEYS);
  for (const key of GAME_KEYS) assert.deepEqual(profile.games[key], {});
  assert.match(profile.libraryProject.id, /^[0-9a-f-]{36}$/);
  assert.equal(profile.libraryProject.name, '未命名工程');
  assert.deepEqual(profile.notes.map((n) => [n.id, n.text, n.done]), [
    ['welcome', '（示例）副歌前留半拍空白，\n试试更干一点的军鼓。', false],
    ['next-session', '（示例）下次开工：\n听一遍整体，再决定要改什么。', false],
  ]);
  for (const note of profile.notes) assert.ok(note.date >= before && note.date <= Date.now());
  assert.deepEqual(profile.worklog, { version: 1, entries: [], session: null, lastSession: null });
  assert.deepEqual(profile.reference, { version: 1, decisions: [], settings: { length: 8, match: true, volume: 0.8 } });
  assert.deepEqual(profile.tempoTool, { a4: 440, sampleRate: 48000, beatsPerBar: 4, beatUnit: 4 });
  assert.equal(newProfile(true).reduceMotion, true);
  assert.notEqual(newProfile().libraryProject.id, newProfile().libraryProject.id);
});

test('tempo is taken only as a number from 20 to 400', () => {
  const cases = [
    [19.9, 120], [400.5, 120], ['120', 120], [20, 20], [400, 400], [133.5, 133.5],
    [Number.NaN, 120], [Infinity, 120], [null, 120], [true, 120], [-120, 120],
  ];
  for (const [stored, expected] of cases) {
    assert.equal(normalizeProfile({ bpm: stored }).bpm, expected, `bpm ${String(stored)}`);
  }
});

test('switches, scores and the last game follow their rules', () => {
  const cases = [
    [{ sound: true }, 'sound', true],
    [{ sound: 'yes' }, 'sound', false],
    [{ reduceMotion: false }, 'reduceMotion', false],
    [{ pongBest: 12.9 }, 'pongBest', 12],
    [{ pongBest: -4 }, 'pongBest', 0],
    [{ pongBest: '40' }, 'pongBest', 0],
    [{ fishBest: 7.2 }, 'fishBest', 7],
    [{ fishBest: Infinity }, 'fishBest', 0],
    [{ lastGame: 'mines' }, 'lastGame', 'mines'],
    [{ lastGame: 'chess' }, 'lastGame', 'expedition'],
    [{ schemaVersion: 1 }, 'schemaVersion', 3],
  ];
  for (const [stored, field, expected] of cases) {
    assert.equal(normalizeProfile(stored)[field], expected, JSON.stringify(stored));
  }
});

test('reduced motion defaults to the caller’s answer when the stored value is not boolean', () => {
  assert.equal(normalizeProfile({}, true).reduceMotion, true);
  assert.equal(normalizeProfile({ reduceMotion: 'on' }, true).reduceMotion, true);
  assert.equal(normalizeProfile({ reduceMotion: false }, true).reduceMotion, false);
  assert.equal(normalizeProfile(null, true).reduceMotion, true);
});

test('the collection project identity is checked', () => {
  const upper = VALID_ID.toUpperCase();
  const cases = [
    [{ id: VALID_ID, name: 'Album' }, { id: VALID_ID, name: 'Album' }],
    [{ id: VALID_ID, name: 'x'.repeat(100) }, { id: VALID_ID, name: 'x'.repeat(80) }],
    [{ id: VALID_ID, name: '' }, { id: VALID_ID, name: '未命名工程' }],
    [{ id: VALID_ID }, { id: VALID_ID, name: '未命名工程' }],
    [{ id: VALID_ID, name: 42 }, { id: VALID_ID, name: '42' }],
  ];
  for (const [stored, expected] of cases) {
    assert.deepEqual(normalizeProfile({ libraryProject: stored }).libraryProject, expected, JSON.stringify(stored));
  }
  for (const stored of [{ id: upper }, { id: VALID_ID.slice(1) }, { id: `${VALID_ID}0` }, { id: 'g'.repeat(36) }, 'text', null, [VALID_ID]]) {
    const project = normalizeProfile({ libraryProject: stored }).libraryProject;
    assert.notEqual(project.id, VALID_ID.slice(1));
    assert.notEqual(project.id, upper);
    assert.match(project.id, /^[0-9a-f-]{36}$/);
    assert.equal(project.name, '未命名工程');
  }
});

test('notes are kept, cut and repaired', () => {
  const many = Array.from({ length: 250 }, (_, i) => ({ id: `n${i}`, text: `note ${i}`, done: false, date: 1000 + i }));
  const loaded = normalizeProfile({ notes: many }).notes;
  assert.equal(loaded.length, 200);
  assert.equal(loaded[0].id, 'n0');
  assert.equal(loaded[199].id, 'n199');

  const before = Date.now();
  const repaired = normalizeProfile({
    notes: [
      'not a note', { id: 7, text: 5, done: 'yes' }, null, [1], { id: 'a', text: 'y'.repeat(50010), done: true, date: 5 },
      { date: -1 }, { date: Number.NaN },
    ],
  }).notes;
  assert.equal(repaired.length, 4);
  assert.deepEqual([repaired[0].id, repaired[0].text, repaired[0].done], ['restored-0', '', false]);
  assert.ok(repaired[0].date >= before);
  assert.deepEqual([repaired[1].id, repaired[1].text.length, repaired[1].done, repaired[1].date], ['a', 50000, true, 5]);
  assert.equal(repaired[2].id, 'restored-2');
  assert.ok(repaired[2].date >= before && repaired[3].date >= before);

  assert.deepEqual(normalizeProfile({ notes: [] }).notes, []);
  assert.deepEqual(normalizeProfile({ notes: 'x' }).notes.map((n) => n.id), ['welcome', 'next-session']);
});

test('games keep the eight known objects as copies', () => {
  const stored = { games: { arcade: { best: 9 }, sky: [1, 2], chess: { x: 1 }, merge: 'board', mines: null } };
  const games = normalizeProfile(stored).games;
  assert.deepEqual(Object.keys(games).sort(), [...GAME_KEYS].sort());
  assert.deepEqual(games.arcade, { best: 9 });
  assert.notEqual(games.arcade, stored.games.arcade);
  assert.deepEqual(games.sky, {});
  assert.deepEqual(games.merge, {});
  assert.deepEqual(games.mines, {});
  assert.deepEqual(normalizeProfile({ games: [] }).games.arcade, {});
});

test('tool slices are taken as they are, when they are objects', () => {
  const worklog = { version: 9, entries: ['anything'] };
  const profile = normalizeProfile({ worklog, reference: [], tempoTool: 'x', other: 1 });
  assert.equal(profile.worklog, worklog);
  assert.deepEqual(profile.reference.settings, { length: 8, match: true, volume: 0.8 });
  assert.equal(profile.tempoTool.a4, 440);
  assert.equal('other' in profile, false);
});

test('values that are not objects give the full default profile', () => {
  for (const raw of [null, undefined, 0, 42, 'profile', true, [], [{ bpm: 90 }], () => ({ bpm: 90 })]) {
    const profile = normalizeProfile(raw);
    assert.equal(profile.bpm, 120);
    assert.equal(profile.notes.length, 2);
    assert.equal(profile.lastGame, 'expedition');
  }
});

test('normalising never changes its input', () => {
  const raw = { bpm: 500, notes: [{ id: 'a', text: 'keep', done: 'yes' }], games: { arcade: { best: 1 } } };
  const copy = structuredClone(raw);
  normalizeProfile(raw);
  mergeProjectAndShared(raw, { games: { arcade: { best: 2 } }, lastGame: 'sky' });
  assert.deepEqual(raw, copy);
});

test('hostile values never throw', () => {
  const throwing = new Proxy({}, { get() { throw new Error('get'); }, ownKeys() { throw new Error('keys'); } });
  const revocable = Proxy.revocable({}, {});
  revocable.revoke();
  const badName = { toString() { throw new Error('name'); } };
  const hostile = [
    throwing,
    revocable.proxy,
    { notes: throwing },
    { notes: [throwing, { id: 'ok' }] },
    { notes: new Proxy([], { get(target, key) { if (key === 'length') return 5; throw new Error('item'); } }) },
    { games: throwing },
    { games: { arcade: throwing } },
    { libraryProject: { id: VALID_ID, name: badName } },
    { libraryProject: { id: VALID_ID, name: Symbol('s') } },
    { libraryProject: throwing },
    { bpm: 10n, pongBest: 5n, notes: [{ date: 5n, text: Symbol('t') }] },
    Object.create(null),
    Object.assign(Object.create(null), { bpm: 90 }),
    { get bpm() { throw new Error('bpm'); } },
  ];
  for (const raw of hostile) {
    assert.doesNotThrow(() => normalizeProfile(raw));
    assert.doesNotThrow(() => mergeProjectAndShared(raw, raw));
    assert.doesNotThrow(() => mergeProjectAndShared({}, { games: raw }));
  }
  assert.equal(normalizeProfile({ libraryProject: { id: VALID_ID, name: badName } }).libraryProject.name, '未命名工程');
  assert.equal(normalizeProfile(Object.assign(Object.create(null), { bpm: 90 })).bpm, 90);
});

test('merging takes game progress from the shared entry only', () => {
  const project = { bpm: 90, notes: [{ id: 'p', text: 'project note' }], games: { arcade: { best: 1 } }, lastGame: 'merge' };
  const cases = [
    {
      shared: { games: { arcade: { best: 5 } }, lastGame: 'sky', bpm: 200, notes: [] },
      games: { best: 5 }, lastGame: 'sky',
    },
    { shared: { games: { sky: { best: 3 } } }, games: {}, lastGame: 'expedition' },
    { shared: { games: { arcade: { best: 5 } }, lastGame: 'nope' }, games: { best: 5 }, lastGame: 'expedition' },
    { shared: null, games: { best: 1 }, lastGame: 'merge' },
    { shared: undefined, games: { best: 1 }, lastGame: 'merge' },
    { shared: { lastGame: 'sky' }, games: { best: 1 }, lastGame: 'merge' },
    { shared: { games: [{ best: 9 }], lastGame: 'sky' }, games: { best: 1 }, lastGame: 'merge' },
    { shared: { games: 'x', lastGame: 'sky' }, games: { best: 1 }, lastGame: 'merge' },
  ];
  for (const { shared, games, lastGame } of cases) {
    const merged = mergeProjectAndShared(project, shared);
    assert.deepEqual(merged.games.arcade, games, JSON.stringify(shared));
    assert.equal(merged.lastGame, lastGame, JSON.stringify(shared));
    assert.equal(merged.bpm, 90);
    assert.deepEqual(merged.notes.map((n) => n.text), ['project note']);
  }
  assert.equal(mergeProjectAndShared({}, { games: {} }, true).reduceMotion, true);
});

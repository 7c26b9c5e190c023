import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLibraryStore } from './library-store.js';

/** A bridge object that records what is emitted and lets the test answer. */
function fakeBackend() {
  const sent = [];
  const listeners = new Map();
  return {
    sent,
    emitEvent: (name, payload) => sent.push({ name, payload }),
    addEventListener(name, handler) {
      listeners.set(name, [...(listeners.get(name) || []), handler]);
    },
    answer(payload) {
      for (const handler of listeners.get('libraryResult') || []) handler(payload);
    },
    listenerCount: (name) => (listeners.get(name) || []).length,
    last: () => sent.at(-1),
  };
}

test('hosted requests carry action, a fresh request id and the payload; answers settle them', async () => {
  const backend = fakeBackend();
  const store = createLibraryStore(backend);
  assert.equal(store.hosted, true);
  assert.equal(backend.listenerCount('libraryResult'), 1, 'one listener for every request');

  const listed = store.list();
  const patched = store.patch('id-1', { favorite: true });
  const [list, patch] = backend.sent;
  assert.equal(list.name, 'libraryRequest');
  assert.equal(list.payload.action, 'list');
  assert.match(list.payload.requestId, /^[0-9a-f-]{36}$/);
  assert.notEqual(list.payload.requestId, patch.payload.requestId);
  assert.deepEqual({ ...patch.payload, requestId: 'x' }, { action: 'patch', requestId: 'x', id: 'id-1', patch: { favorite: true } });

  // Answers may come in any order; each finds its own request.
  backend.answer({ requestId: patch.payload.requestId, error: '修改未能保存，请重试。' });
  backend.answer({ requestId: list.payload.requestId, value: [{ id: 'a' }] });
  assert.deepEqual(await listed, [{ id: 'a' }]);
  await assert.rejects(patched, { message: '修改未能保存，请重试。' });
});

test('an empty error counts as success; an unknown or repeated answer is ignored', async () => {
  const backend = fakeBackend();
  const store = createLibraryStore(backend);
  const result = store.patch('x', {});
  const { requestId } = backend.last().payload;
  backend.answer({ requestId: 'someone-else', value: 'not mine' });
  backend.answer(null);
  backend.answer({ requestId, error: '', value: { id: 'x' } });
  backend.answer({ requestId, error: 'too late' });
  assert.deepEqual(await result, { id: 'x' });
});

test('a request with no answer in 30 s times out, and its late answer is ignored', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const backend = fakeBackend();
  const store = createLibraryStore(backend);
  const result = store.list();
  const { requestId } = backend.last().payload;
  t.mock.timers.tick(29999);
  let settled = false;
  result.then(() => { settled = true; }, () => { settled = true; });
  await Promise.resolve();
  assert.equal(settled, false);
  t.mock.timers.tick(1);
  await assert.rejects(result, { message: '素材库响应超时，请重试。' });
  backend.answer({ requestId, value: [] });
});

test('bytes travel as Base64: add, replace and prepare; load gives a typed blob', async () => {
  const backend = fakeBackend();
  const store = createLibraryStore(backend);
  const audio = new Blob([Uint8Array.from([82, 73, 70, 70, 0, 255])], { type: 'audio/wav' });

  const added = store.add({ id: 'e', name: 'kick' }, audio);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(backend.last().payload.entry, { id: 'e', name: 'kick' });
  assert.equal(backend.last().payload.data, 'UklGRgD/');
  backend.answer({ requestId: backend.last().payload.requestId, value: { id: 'e', created: 5 } });
  assert.deepEqual(await added, { id: 'e', created: 5 });

  const replaced = store.replace('e', audio);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual({ ...backend.last().payload, requestId: '' }, { action: 'replace', requestId: '', id: 'e', data: 'UklGRgD/', type: 'audio/wav' });
  backend.answer({ requestId: backend.last().payload.requestId, value: true });
  assert.equal(await replaced, true);

  const prepared = store.prepare(Uint8Array.from([1, 2, 3]), 'kick-clip.wav');
  assert.deepEqual({ ...backend.last().payload, requestId: '' }, { action: 'prepare', requestId: '', data: 'AQID', name: 'kick-clip.wav' });
  backend.answer({ requestId: backend.last().payload.requestId, value: 'token-1' });
  assert.equal(await prepared, 'token-1');

  const loaded = store.load('e');
  backend.answer({ requestId: backend.last().payload.requestId, value: { data: 'UklGRgD/', type: 'audio/mpeg' } });
  const blob = await loaded;
  assert.equal(blob.type, 'audio/mpeg');
  assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), Uint8Array.from([82, 73, 70, 70, 0, 255]));
});

test('drag and save are one-way events with the token', () => {
  const backend = fakeBackend();
  const store = createLibraryStore(backend);
  store.drag('tok');
  store.save('tok');
  assert.deepEqual(backend.sent, [{ name: 'libraryDrag', payload: { token: 'tok' } }, { name: 'librarySave', payload: { token: 'tok' } }]);
});

test('standalone without IndexedDB refuses storage but still prepares and saves clips', async () => {
  const downloads = [];
  const store = createLibraryStore(null, { indexedDB: null, download: (name, blob) => downloads.push([name, blob.type, blob.size]) });
  assert.equal(store.hosted, false);
  await assert.rejects(store.list(), { message: '无法打开本机素材库。' });
  const bytes = Uint8Array.from([1, 2, 3, 4]);
  const token = await store.prepare(bytes, 'a.wav');
  assert.deepEqual(token, { data: bytes, name: 'a.wav' });
  store.save(token);
  store.drag(token);
  assert.deepEqual(downloads, [['a.wav', 'audio/wav', 4]]);
});

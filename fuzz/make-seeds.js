// Writes the committed seed corpora of the fuzz targets (fuzz/corpus/<target>/seed-*): small,
// valid inputs of every shape each decoder accepts, plus a few near misses, so the fuzzer starts
// from the formats instead of discovering "VC2!" or a masked WebSocket frame by chance.
// Inputs found by fuzzing (crashes included) sit beside them under other names and are kept.
//
//   node fuzz/make-seeds.js
//
// Deterministic: the same files every run. The MPEG-2 and MPEG-2.5 seeds come from Debian's
// `lame`; the MPEG-1 seeds are frames of the project's own soundscape.mp3.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { checkMp3Stream, readFrameHeader } from '../tools/assets/mp3-stream-check.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const CORPUS = join(ROOT, 'fuzz', 'corpus');

function write(target, name, content) {
  const folder = join(CORPUS, target);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `seed-${name}`), content);
}

function clearSeeds(target) {
  const folder = join(CORPUS, target);
  mkdirSync(folder, { recursive: true });
  for (const file of readdirSync(folder)) {
    if (file.startsWith('seed-')) rmSync(join(folder, file));
  }
}

const json = (value) => Buffer.from(JSON.stringify(value), 'utf8');

// ---------------------------------------------------------------------------------------------
// PCM over the bridge

function float32Base64(samples) {
  const bytes = Buffer.alloc(samples.length * 4);
  samples.forEach((v, i) => bytes.writeFloatLE(v, i * 4));
  return bytes.toString('base64');
}

function int16Base64(samples) {
  const bytes = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => bytes.writeInt16LE(v, i * 2));
  return bytes.toString('base64');
}

function previewSeeds() {
  const t = 'preview_payload';
  clearSeeds(t);
  write(t, 'mono', json({ data: float32Base64([0, 0.5, -0.5, 1]), frames: 4, channels: 1, sampleRate: 44100 }));
  write(t, 'stereo-beat-loop', json({
    data: float32Base64([0.1, -0.1, 0.2, -0.2, 0.3, -0.3]), frames: 3, channels: 2, sampleRate: 22050, loop: true, bpm: 120,
  }));
  write(t, 'clip-loop', json({
    data: float32Base64([0.25, 0.5, 0.75]), frames: 3, channels: 1, sampleRate: 8000, loop: true, loopMode: 'clip', bpm: 400,
  }));
  write(t, 'nan-and-loud', json({
    data: float32Base64([Number.NaN, Infinity, -Infinity, 7, -7, 0]), frames: 3, channels: 2, sampleRate: 192000,
  }));
  // Refused: the decoded length is one byte short of frames × channels × 4.
  write(t, 'one-byte-short', json({
    data: Buffer.alloc(15).toString('base64'), frames: 4, channels: 1, sampleRate: 48000,
  }));
  write(t, 'padding-inside', json({ data: 'AAAA=AAAAAAAAAAAAAAAAAA', frames: 4, channels: 1, sampleRate: 48000 }));
}

function compareSeeds() {
  const t = 'compare_payload';
  clearSeeds(t);
  const slotA = { data: int16Base64([0, 1000, -1000, 32767, -32768, 0, 12, -12]), frames: 8, channels: 1, sampleRate: 44100 };
  const slotB = { data: int16Base64([100, -100, 200, -200, 300, -300]), frames: 3, channels: 2, sampleRate: 48000 };
  write(t, 'pair', json({ duration: 0.25, slots: [slotA, slotB] }));
  write(t, 'long-loop', json({ duration: 30, slots: [slotB, slotA] }));
  write(t, 'three-slots', json({ duration: 1, slots: [slotA, slotB, slotA] }));
  write(t, 'one-byte-long', json({
    duration: 1, slots: [slotA, { ...slotB, data: Buffer.alloc(13).toString('base64') }],
  }));
}

// ---------------------------------------------------------------------------------------------
// MP3

/** The ID3v2 tag and the first `count` frames of an MP3 file. */
function mp3Head(bytes, count) {
  let offset = 0;
  while (bytes.subarray(offset, offset + 3).toString('latin1') === 'ID3') {
    const size = ((bytes[offset + 6] & 0x7f) << 21) | ((bytes[offset + 7] & 0x7f) << 14)
      | ((bytes[offset + 8] & 0x7f) << 7) | (bytes[offset + 9] & 0x7f);
    offset += 10 + size;
  }
  const tagEnd = offset;
  for (let i = 0; i < count; i += 1) {
    const header = readFrameHeader(bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]);
    if (header.error) throw new Error(`no frame at ${offset}: ${header.error}`);
    offset += header.frameBytes;
  }
  return { tag: bytes.subarray(0, tagEnd), frames: bytes.subarray(tagEnd, offset), all: bytes.subarray(0, offset) };
}

function lameMp3(rate, seconds) {
  const folder = mkdtempSync(join(tmpdir(), 'kibbo-seeds-'));
  try {
    const frames = Math.round(rate * seconds);
    const wav = Buffer.alloc(44 + frames * 2);
    wav.write('RIFF', 0, 'latin1'); wav.writeUInt32LE(36 + frames * 2, 4); wav.write('WAVEfmt ', 8, 'latin1');
    wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22); wav.writeUInt32LE(rate, 24);
    wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34);
    wav.write('data', 36, 'latin1'); wav.writeUInt32LE(frames * 2, 40);
    for (let i = 0; i < frames; i += 1) wav.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
    writeFileSync(join(folder, 'in.wav'), wav);
    execFileSync('lame', ['--quiet', '-m', 'm', '-b', '32', '--noreplaygain', '-t', join(folder, 'in.wav'), join(folder, 'out.mp3')]);
    return readFileSync(join(folder, 'out.mp3'));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function id3v24WithFooter(body) {
  const size = body.length;
  const synchsafe = [(size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f, size & 0x7f];
  const header = Buffer.from([0x49, 0x44, 0x33, 4, 0, 0x10, ...synchsafe]);
  const footer = Buffer.from([0x33, 0x44, 0x49, 4, 0, 0x10, ...synchsafe]);
  return Buffer.concat([header, body, footer]);
}

function mp3Seeds() {
  const soundscape = readFileSync(join(ROOT, 'native', 'resources', 'soundscape.mp3'));
  const head = mp3Head(soundscape, 3);
  const mpeg2 = lameMp3(16000, 0.15);
  const mpeg25 = lameMp3(8000, 0.3);
  const id3v1 = Buffer.concat([Buffer.from('TAG', 'latin1'), Buffer.alloc(125)]);
  const tagged24 = Buffer.concat([id3v24WithFooter(Buffer.from('TIT2\0\0\0\x05\0\0kibbo', 'latin1')), head.frames]);

  const seeds = {
    'mpeg1-stereo-tagged': head.all,
    'mpeg1-frames': head.frames,
    'mpeg1-id3v1': Buffer.concat([head.frames, id3v1]),
    'id3v24-footer': tagged24,
    'mpeg2-mono': mpeg2,
    'mpeg25-mono': mpeg25,
  };
  for (const [name, bytes] of Object.entries(seeds)) {
    if (!checkMp3Stream(bytes).valid) throw new Error(`MP3 seed ${name} fails the stream check`);
  }
  // A near miss: the last frame cut short.
  seeds['truncated-frame'] = head.frames.subarray(0, head.frames.length - 1);

  const t = 'mp3_stream_check';
  clearSeeds(t);
  for (const [name, bytes] of Object.entries(seeds)) write(t, name, bytes);
  return { head, mpeg2 };
}

// ---------------------------------------------------------------------------------------------
// Page state

const PROFILE = {
  version: 1,
  notes: [{ id: 'note-5b0c2f44-3e55-4f2a-9d4c-7b0f1c2a9e11', text: '副歌前留两拍空白', created: 1714000000000 }],
  worklog: { entries: [{ id: 'entry-0f6b8b1e-1d2c-4a7e-8f3b-2c9d4e5f6a7b', title: '人声混音', minutes: 25 }] },
  games: { merge: { best: 2048, plays: 3 } },
};

function uiJsonSeeds() {
  const t = 'ui_json';
  clearSeeds(t);
  write(t, 'profile', json(PROFILE));
  write(t, 'empty-notes', Buffer.from('{"notes":[]}'));
  write(t, 'notes-not-array', Buffer.from('{"notes":{}}'));
  write(t, 'deep', Buffer.from(`{"notes":[],"x":${'['.repeat(250)}${']'.repeat(250)}}`));
  write(t, 'escapes', Buffer.from('{"notes":["\\u4e2d\\u6587 \\ud83c\\udfb5 \\"quoted\\" \\\\ \\/"]}'));
}

/** The plug-in's state blob as the framework's copyXmlToBinary writes it. */
function stateBlob(xml) {
  const text = Buffer.from(`<?xml version="1.0" encoding="UTF-8"?> ${xml}`, 'utf8');
  const blob = Buffer.alloc(8 + text.length + 1);
  blob.write('VC2!', 0, 'latin1');
  blob.writeUInt32LE(text.length + 1, 4);
  text.copy(blob, 8);
  return blob;
}

function xmlAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function colorXml(values, ui) {
  const params = Object.entries(values).map(([id, value]) => `<PARAM id="${id}" value="${value}"/>`).join('');
  const uiAttribute = ui === undefined ? '' : ` ui="${xmlAttribute(ui)}"`;
  return `<COLOR${uiAttribute}>${params}</COLOR>`;
}

const DEFAULTS = {
  colorEnabled: '0.0', colorDrive: '0.0', colorTone: '0.0', colorCutoff: '20000.0', colorMix: '1.0',
  colorOutput: '0.0', colorStyle: '0.0', colorQuality: '1.0', colorMatch: '0.0',
};

function stateSeeds() {
  const t = 'state_blob';
  clearSeeds(t);
  write(t, 'defaults', stateBlob(colorXml(DEFAULTS, JSON.stringify(PROFILE))));
  write(t, 'colour-on', stateBlob(colorXml({
    ...DEFAULTS, colorEnabled: '1.0', colorDrive: '12.5', colorTone: '-3.0', colorCutoff: '6500.0', colorMix: '0.75',
    colorOutput: '-4.5', colorStyle: '3.0', colorQuality: '1.0', colorMatch: '1.0',
  }, '{"notes":[]}')));
  write(t, 'no-ui', stateBlob(colorXml(DEFAULTS)));
  write(t, 'legacy-json', json(PROFILE));
  write(t, 'wrong-root', stateBlob('<PRESET ui="{&quot;notes&quot;:[]}"/>'));
  const short = stateBlob(colorXml(DEFAULTS, '{"notes":[]}'));
  short.writeUInt32LE(short.length * 2, 4);
  write(t, 'length-past-end', short);
}

// ---------------------------------------------------------------------------------------------
// Sound collection

const ENTRY_ID = '3f2a8c1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b';
const OTHER_ID = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';

function tinyWav(frames = 4, channels = 1, rate = 44100) {
  const dataBytes = frames * channels * 2;
  const wav = Buffer.alloc(44 + dataBytes);
  wav.write('RIFF', 0, 'latin1'); wav.writeUInt32LE(36 + dataBytes, 4); wav.write('WAVEfmt ', 8, 'latin1');
  wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(channels, 22); wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * channels * 2, 28); wav.writeUInt16LE(channels * 2, 32); wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'latin1'); wav.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < frames * channels; i += 1) wav.writeInt16LE((i * 1234) % 30000, 44 + i * 2);
  return wav;
}

function manifest(records) {
  return Buffer.from(JSON.stringify(records, null, 2).replace(/\n/g, '\r\n'), 'utf8');
}

function record(id, extra = {}) {
  return {
    name: '鼓组 loop', source: 'import', projectId: 'project-1', projectName: '新歌', use: '', note: '', type: 'audio/wav',
    favorite: false, audio: { duration: 0.0001, sampleRate: 44100, channels: 1 },
    edit: { start: 0, end: 0.0001, fadeIn: 0, fadeOut: 0 }, id, created: 1714000000000, updated: 1714000000000, ...extra,
  };
}

function librarySeeds(mp3) {
  const t = 'library_request';
  clearSeeds(t);
  const withManifest = (request, records) => Buffer.concat([json(request), Buffer.from([0]), manifest(records)]);
  const records = [record(ENTRY_ID), record(OTHER_ID, { favorite: true, source: 'duel' })];

  write(t, 'list-fresh', json({ action: 'list', requestId: 'r-1' }));
  write(t, 'list', withManifest({ action: 'list', requestId: 'r-2' }, records));
  write(t, 'add-wav', json({
    action: 'add', requestId: 'r-3', entry: record(ENTRY_ID, { foo: 1, created: 0 }), data: tinyWav().toString('base64'),
  }));
  write(t, 'add-mp3', withManifest({
    action: 'add', requestId: 'r-4', entry: record('0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e', { type: 'audio/mpeg' }),
    data: mp3.toString('base64'),
  }, records));
  write(t, 'patch', withManifest({
    action: 'patch', requestId: 'r-5', id: ENTRY_ID, patch: { favorite: true, note: '换成这个', edit: { start: 0, end: 0.0001 } },
  }, records));
  write(t, 'load', withManifest({ action: 'load', requestId: 'r-6', id: ENTRY_ID }, records));
  write(t, 'replace', withManifest({
    action: 'replace', requestId: 'r-7', id: ENTRY_ID, data: tinyWav(3, 2, 48000).toString('base64'), type: 'audio/wav',
  }, records));
  write(t, 'prepare', json({ action: 'prepare', requestId: 'r-8', data: tinyWav(8).toString('base64'), name: '片段 A.wav' }));
  write(t, 'unknown-action', withManifest({ action: 'remove', requestId: 'r-9', id: OTHER_ID }, records));
  write(t, 'unreadable-index', Buffer.concat([json({ action: 'list', requestId: 'r-10' }), Buffer.from([0]), Buffer.from('{}')]));
}

// ---------------------------------------------------------------------------------------------
// Bridge

const TOKEN = '00112233445566778899aabbccddeeff';   // the token the fuzz targets treat as registered
const HOST = '127.0.0.1:41234';

function httpRequest(lines) {
  return Buffer.from(`${lines.join('\r\n')}\r\n\r\n`, 'latin1');
}

function httpSeeds() {
  const t = 'bridge_http';
  clearSeeds(t);
  write(t, 'document', httpRequest([`GET /?t=${TOKEN} HTTP/1.1`, `Host: ${HOST}`, 'Accept: text/html']));
  write(t, 'index', httpRequest([`GET /index.html?t=${TOKEN}&x=1 HTTP/1.1`, `Host: ${HOST}`, `Origin: http://${HOST}`]));
  write(t, 'upgrade', httpRequest([
    `GET /?t=${TOKEN} HTTP/1.1`, `Host: ${HOST}`, `Origin: http://${HOST}`, 'Upgrade: websocket', 'Connection: Upgrade',
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Version: 13',
  ]));
  write(t, 'foreign-origin', httpRequest([
    `GET /?t=${TOKEN} HTTP/1.1`, `Host: ${HOST}`, 'Origin: http://evil.example', 'Upgrade: websocket', 'Connection: Upgrade',
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Version: 13',
  ]));
  write(t, 'wrong-host', httpRequest([`GET /?t=${TOKEN} HTTP/1.1`, 'Host: localhost:41234']));
  write(t, 'post', Buffer.from(`POST /?t=${TOKEN} HTTP/1.1\r\nHost: ${HOST}\r\nContent-Length: 5\r\n\r\nhello`, 'latin1'));
  write(t, 'chunked', Buffer.from(`GET /?t=${TOKEN} HTTP/1.1\r\nHost: ${HOST}\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n`, 'latin1'));
  write(t, 'not-found', httpRequest([`GET /favicon.ico?t=${TOKEN} HTTP/1.0`, `Host: ${HOST}`]));
}

/** One client-to-server WebSocket frame (clients always mask). */
function wsFrame(opcode, payload, fin = true, mask = [0x37, 0xfa, 0x21, 0x3d]) {
  const bytes = Buffer.from(payload);
  const head = [(fin ? 0x80 : 0) | opcode];
  if (bytes.length < 126) head.push(0x80 | bytes.length);
  else if (bytes.length < 65536) head.push(0x80 | 126, bytes.length >> 8, bytes.length & 0xff);
  else throw new Error('seed frame too long');
  const masked = Buffer.from(bytes.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([Buffer.from(head), Buffer.from(mask), masked]);
}

const EVENTS = {
  uiReady: { event: 'uiReady', payload: {} },
  saveState: { event: 'saveState', payload: { json: JSON.stringify(PROFILE) } },
  colorParam: { event: 'colorParam', payload: { id: 'colorDrive', value: 6.5, gesture: 'set' } },
  previewSample: {
    event: 'previewSample',
    payload: { data: float32Base64([0, 0.5, -0.5, 1]), frames: 4, channels: 1, sampleRate: 44100, loop: true, bpm: 120 },
  },
  storageSet: { storage: { op: 'set', key: 'kibbo-games-shared-v3', value: '{"progress":{}}' } },
  storageRemove: { storage: { op: 'remove', key: 'kibbo-color-presets-v1' } },
  storageClear: { storage: { op: 'clear' } },
};

function websocketSeeds() {
  const t = 'bridge_websocket';
  clearSeeds(t);
  const text = (value) => JSON.stringify(value);
  write(t, 'events', Buffer.concat([wsFrame(1, text(EVENTS.uiReady)), wsFrame(1, text(EVENTS.colorParam))]));
  const long = text(EVENTS.saveState);
  write(t, 'fragmented', Buffer.concat([
    wsFrame(1, long.slice(0, 40), false), wsFrame(9, 'ping'), wsFrame(0, long.slice(40), true),
  ]));
  write(t, 'storage-and-close', Buffer.concat([
    wsFrame(1, text(EVENTS.storageSet)), wsFrame(2, Buffer.from([1, 2, 3])), wsFrame(8, Buffer.from([0x03, 0xe8])),
  ]));
  write(t, 'preview', wsFrame(1, text(EVENTS.previewSample)));
  write(t, 'unmasked', Buffer.from([0x81, 0x02, 0x7b, 0x7d]));
}

function pageMessageSeeds() {
  const t = 'page_message';
  clearSeeds(t);
  for (const [name, message] of Object.entries(EVENTS)) write(t, name, json(message));
  write(t, 'no-payload', json({ event: 'stopPreview' }));
  write(t, 'not-object', Buffer.from('["event","uiReady"]'));
}

function storageFileSeeds() {
  const t = 'storage_file';
  clearSeeds(t);
  write(t, 'items', Buffer.from(JSON.stringify({
    'kibbo-games-shared-v3': JSON.stringify({ progress: { merge: { best: 512 } } }),
    'kibbo-color-presets-v1': JSON.stringify([{ name: '温暖人声', drive: 6 }]),
  }, null, 2), 'utf8'));
  write(t, 'empty', Buffer.from('{}'));
  write(t, 'not-object', Buffer.from('["a","b"]'));
  write(t, 'bom', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"k":"值"}', 'utf8')]));
}

// ---------------------------------------------------------------------------------------------

previewSeeds();
compareSeeds();
const { head } = mp3Seeds();
uiJsonSeeds();
stateSeeds();
librarySeeds(head.frames);
httpSeeds();
websocketSeeds();
pageMessageSeeds();
storageFileSeeds();
console.log(`seeds written under ${CORPUS}`);

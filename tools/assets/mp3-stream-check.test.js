import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkMp3Stream } from './mp3-stream-check.js';

// Layer III frame header bytes. `version`: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved.
// `layer`: 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved. `mode` 3 is mono.
function header({
  version = 3, layer = 1, bitrate = 9, rate = 0, padding = 0, mode = 1, emphasis = 0,
} = {}) {
  return [0xff, 0xe0 | (version << 3) | (layer << 1) | 1, (bitrate << 4) | (rate << 2) | (padding << 1), (mode << 6) | emphasis];
}

// Frame lengths worked out by hand from the standard tables, so the test does not borrow the
// module's own arithmetic.
const MPEG1_128K_44K = { bytes: 417 };
const MPEG1_128K_44K_PADDED = { padding: 1, bytes: 418 };
const MPEG1_320K_44K = { bitrate: 14, bytes: 1044 };
const MPEG1_32K_32K = { bitrate: 1, rate: 2, bytes: 144 };
const MPEG2_64K_22K = { version: 2, bitrate: 8, bytes: 208 };
const MPEG25_8K_8K = { version: 0, bitrate: 1, rate: 2, bytes: 72 };

function frame({ bytes, ...fields } = MPEG1_128K_44K) {
  const out = new Uint8Array(bytes);
  out.set(header(fields));
  return out;
}

function frames(count, shape = MPEG1_128K_44K) {
  return Array.from({ length: count }, () => frame(shape));
}

function synchsafe(size) {
  return [(size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f, size & 0x7f];
}

function id3v2({ version = 3, revision = 0, flags = 0, size = 20, sizeBytes = synchsafe(size), body = size } = {}) {
  return Uint8Array.from([0x49, 0x44, 0x33, version, revision, flags, ...sizeBytes, ...new Array(body).fill(0)]);
}

function footer({ version = 4, revision = 0, flags = 0x10, size = 20, id = '3DI' } = {}) {
  return Uint8Array.from([...Buffer.from(id, 'latin1'), version, revision, flags, ...synchsafe(size)]);
}

function id3v1(length = 128, id = 'TAG') {
  const out = new Uint8Array(length);
  out.set(Buffer.from(id, 'latin1'));
  return out;
}

function join(...parts) {
  const flat = parts.flat();
  const out = new Uint8Array(flat.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of flat) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

test('well-formed streams are accepted with their rate, channels and length', () => {
  const cases = [
    ['one MPEG-1 frame after an ID3v2.3 tag', join(id3v2(), frame()), { sampleRate: 44100, channels: 2, totalSamples: 1152 }],
    ['no tag at all', join(frames(3)), { sampleRate: 44100, channels: 2, totalSamples: 3456 }],
    ['bitrates and padding may change from frame to frame',
      join(frame(), frame(MPEG1_128K_44K_PADDED), frame(MPEG1_320K_44K), frame()), { sampleRate: 44100, totalSamples: 4608 }],
    ['joint stereo and plain stereo frames mix', join(frame(), frame({ mode: 0, bytes: 417 }), frame({ mode: 2, bytes: 417 })),
      { channels: 2, totalSamples: 3456 }],
    ['mono', join(frame({ mode: 3, bytes: 417 }), frame({ mode: 3, bytes: 417 })), { channels: 1, totalSamples: 2304 }],
    ['MPEG-1 at 32 kHz', join(frames(2, MPEG1_32K_32K)), { sampleRate: 32000, totalSamples: 2304 }],
    ['MPEG-2 at 22.05 kHz counts 576 samples a frame', join(frames(3, MPEG2_64K_22K)), { sampleRate: 22050, totalSamples: 1728 }],
    ['MPEG-2.5 at 8 kHz', join(frames(2, MPEG25_8K_8K)), { sampleRate: 8000, totalSamples: 1152 }],
    ['emphasis 50/15 and CCITT are allowed', join(frame({ emphasis: 1, bytes: 417 }), frame({ emphasis: 3, bytes: 417 })), { totalSamples: 2304 }],
    ['a trailing 128-byte ID3v1 tag', join(frames(2), id3v1()), { totalSamples: 2304, id3v1: true }],
    ['two ID3v2 tags in a row', join(id3v2(), id3v2({ version: 4 }), frame()), { totalSamples: 1152, id3v2Tags: 2 }],
    ['ID3v2.2 with its two flags', join(id3v2({ version: 2, flags: 0xc0 }), frame()), { totalSamples: 1152 }],
    ['ID3v2.3 with its three flags', join(id3v2({ version: 3, flags: 0xe0 }), frame()), { totalSamples: 1152 }],
    ['ID3v2.4 with a footer', join(id3v2({ version: 4, flags: 0x10 }), footer(), frame()), { totalSamples: 1152, audioOffset: 40 }],
    ['ID3v2.4 with all four flags and its footer', join(id3v2({ version: 4, flags: 0xf0 }), footer({ flags: 0xf0 }), frame()),
      { totalSamples: 1152 }],
    ['an empty ID3v2 tag and revision 254', join(id3v2({ size: 0, revision: 254 }), frame()), { totalSamples: 1152 }],
    ['a tag size spread over two synchsafe bytes', join(id3v2({ size: 200, body: 200 }), frame()),
      { audioOffset: 210 }],
    ['just under ten minutes (8,333 frames at 8 kHz)', join(frames(8333, MPEG25_8K_8K)), { totalSamples: 8333 * 576 }],
  ];
  for (const [name, bytes, expected] of cases) {
    const result = checkMp3Stream(bytes);
    assert.equal(result.valid, true, `${name}: ${result.reason}`);
    for (const [key, value] of Object.entries(expected)) assert.equal(result[key], value, `${name}: ${key}`);
  }
});

test('streams that break a rule are refused, for the right reason', () => {
  const corrupt = (bytes, offset, value) => {
    const copy = Uint8Array.from(bytes);
    copy[offset] = value;
    return copy;
  };
  const cases = [
    ['nothing', new Uint8Array(0), 'too short'],
    ['three bytes', Uint8Array.from(header().slice(0, 3)), 'too short'],
    ['a tag and no frames', id3v2(), 'no audio frames'],
    ['a tag and only an ID3v1 tag', join(id3v2(), id3v1()), 'no audio frames'],
    // Frame headers.
    ['first sync byte wrong', corrupt(join(frames(2)), 0, 0xfe), 'lost frame sync'],
    ['second sync byte wrong', corrupt(join(frames(2)), 1, 0xdb), 'lost frame sync'],
    ['sync lost on the second frame', corrupt(join(frames(2)), 417, 0x00), 'lost frame sync'],
    ['reserved MPEG version', join(frame({ version: 1, bytes: 417 })), 'reserved MPEG version'],
    ['Layer II', join(frame({ layer: 2, bytes: 417 })), 'not Layer III'],
    ['Layer I', join(frame({ layer: 3, bytes: 417 })), 'not Layer III'],
    ['reserved layer', join(frame({ layer: 0, bytes: 417 })), 'not Layer III'],
    ['free-format bitrate', join(frame({ bitrate: 0, bytes: 417 })), 'bad bitrate index'],
    ['bitrate index 15', join(frame({ bitrate: 15, bytes: 417 })), 'bad bitrate index'],
    ['reserved sample rate', join(frame({ rate: 3, bytes: 417 })), 'reserved sample rate'],
    ['reserved emphasis', join(frame({ emphasis: 2, bytes: 417 })), 'reserved emphasis'],
    ['last frame cut short', join(frame(), frame().subarray(0, 416)), 'last frame is cut short'],
    ['padding bit claims a byte the frame lacks', join(frame({ padding: 1, bytes: 417 })), 'last frame is cut short'],
    // Frames that disagree.
    ['second frame at another rate', join(frame(), frame({ rate: 1, bytes: 384 })), 'frame differs in version, rate or channels'],
    ['second frame of another version', join(frames(2, MPEG2_64K_22K), frame({ version: 0, bitrate: 8, bytes: 417 })),
      'frame differs in version, rate or channels'],
    ['mono after stereo', join(frame(), frame({ mode: 3, bytes: 417 })), 'frame differs in version, rate or channels'],
    // Whatever follows the last frame.
    ['three stray bytes', join(frames(2), Uint8Array.of(0, 0, 0)), 'trailing bytes after the last frame'],
    ['a run of zeros', join(frames(2), new Uint8Array(64)), 'lost frame sync'],
    ['an ID3v1 tag one byte short', join(frames(2), id3v1(127)), 'lost frame sync'],
    ['an ID3v1 tag one byte long', join(frames(2), id3v1(129)), 'lost frame sync'],
    ['128 bytes that are not a TAG', join(frames(2), id3v1(128, 'TAX')), 'lost frame sync'],
    ['an ID3v1 tag between frames', join(frame(), id3v1(), frame()), 'lost frame sync'],
    ['a second ID3v2 tag after audio', join(frame(), id3v2()), 'lost frame sync'],
    // ID3v2 tags.
    ['a tag header cut short', Uint8Array.of(0x49, 0x44, 0x33, 3, 0, 0), 'ID3v2 header is cut short'],
    ['a tag larger than the file', join(id3v2({ size: 500, body: 20 }), frame().subarray(0, 100)), 'ID3v2 tag runs past the end'],
    ['ID3v2 version 5', join(id3v2({ version: 5 }), frame()), 'unknown ID3v2 version'],
    ['ID3v2 version 1', join(id3v2({ version: 1 }), frame()), 'unknown ID3v2 version'],
    ['revision 255', join(id3v2({ revision: 255 }), frame()), 'bad ID3v2 revision'],
    ['ID3v2.2 with a third flag', join(id3v2({ version: 2, flags: 0x20 }), frame()), 'unknown ID3v2 flags'],
    ['ID3v2.3 with the footer flag', join(id3v2({ version: 3, flags: 0x10 }), frame()), 'unknown ID3v2 flags'],
    ['ID3v2.4 with an undefined flag', join(id3v2({ version: 4, flags: 0x08 }), frame()), 'unknown ID3v2 flags'],
    ['a size byte with its top bit set', join(id3v2({ sizeBytes: [0, 0, 0, 0x94], body: 20 }), frame()),
      'ID3v2 size is not synchsafe'],
    ['a footer flag and no footer', join(id3v2({ version: 4, flags: 0x10 }), frame()), 'ID3v2.4 footer missing'],
    ['a footer cut short', join(id3v2({ version: 4, flags: 0x10 }), footer().subarray(0, 6)), 'ID3v2.4 footer missing'],
    ['a footer with the header identifier', join(id3v2({ version: 4, flags: 0x10 }), footer({ id: 'ID3' }), frame()),
      'ID3v2.4 footer missing'],
    ['a footer whose size differs', join(id3v2({ version: 4, flags: 0x10 }), footer({ size: 21 }), frame()),
      'ID3v2.4 footer does not match its header'],
    ['a footer whose revision differs', join(id3v2({ version: 4, flags: 0x10 }), footer({ revision: 1 }), frame()),
      'ID3v2.4 footer does not match its header'],
    // Length.
    ['over ten minutes (8,334 frames at 8 kHz)', join(frames(8334, MPEG25_8K_8K)), 'longer than ten minutes'],
  ];
  for (const [name, bytes, reason] of cases) {
    const result = checkMp3Stream(bytes);
    assert.equal(result.valid, false, `${name} was accepted`);
    assert.equal(result.reason, reason, name);
    assert.equal(result.totalSamples, 0, `${name}: no samples reported for a refused stream`);
  }
});

test('the check reads a Buffer as well as a Uint8Array and never changes its input', () => {
  const bytes = join(id3v2(), frames(2), id3v1());
  const before = Buffer.from(bytes);
  const result = checkMp3Stream(Buffer.from(bytes));
  assert.equal(result.valid, true);
  assert.equal(result.totalSamples, 2304);
  checkMp3Stream(bytes);
  assert.deepEqual(Buffer.from(bytes), before);
});

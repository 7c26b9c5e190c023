import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readAudioHeader, wavPcmSource } from './audio-header.js';
import { preflightAudioBytes, trimSegment, describeDecodedAudio } from '../reference-engine.js';

// Byte writers for small container fixtures.
const ascii = (text) => Buffer.from(text, 'latin1');
const le16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16LE(v); return b; };
const le32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };
const be16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16BE(v); return b; };
const be32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32BE(v); return b; };
const le64 = (v) => { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(v)); return b; };
const cat = (...parts) => Buffer.concat(parts);

function wav({ code = 1, channels = 2, rate = 44100, bits = 16, frames = 100, dataSize, extra = [] }) {
  const align = (channels * bits) / 8;
  const size = dataSize ?? frames * align;
  const fmt = cat(ascii('fmt '), le32(16), le16(code), le16(channels), le32(rate), le32(rate * align), le16(align), le16(bits));
  const data = cat(ascii('data'), le32(size), Buffer.alloc(Math.min(size, frames * align)));
  const body = cat(ascii('WAVE'), fmt, ...extra, data);
  return cat(ascii('RIFF'), le32(body.length), body);
}

function aiff({ channels = 2, frames = 44100, rate = 44100 }) {
  // 80-bit extended: 44100 = 0xAC44 × 2^0 → exponent 16383 + 15, mantissa shifted to the top bit.
  const exponent = 16383 + Math.floor(Math.log2(rate));
  const mantissa = BigInt(rate) << BigInt(63 - Math.floor(Math.log2(rate)));
  const ext = Buffer.alloc(10);
  ext.writeUInt16BE(exponent, 0);
  ext.writeBigUInt64BE(mantissa, 2);
  const comm = cat(ascii('COMM'), be32(18), be16(channels), be32(frames), be16(16), ext);
  const body = cat(ascii('AIFF'), comm);
  return cat(ascii('FORM'), be32(body.length), body);
}

function flac({ rate = 48000, channels = 2, total = 480000 }) {
  const info = Buffer.alloc(34);
  info[10] = (rate >> 12) & 0xff;
  info[11] = (rate >> 4) & 0xff;
  info[12] = ((rate & 0x0f) << 4) | ((channels - 1) << 1);
  info[13] = (15 << 4) | Math.floor(total / 2 ** 32);
  info.writeUInt32BE(total % 2 ** 32, 14);
  return cat(ascii('fLaC'), Buffer.from([0x80, 0, 0, 34]), info);
}

/** MPEG-1 layer III, 128 kb/s, 44.1 kHz frames of 417 bytes; `xing` puts a frame count in the first. */
function mp3({ frames = 20, mono = false, xing = null, id3 = 0 }) {
  const head = Buffer.from([0xff, 0xfb, 0x90, mono ? 0xc4 : 0x44]);
  const frame = () => cat(head, Buffer.alloc(413));
  const list = Array.from({ length: frames }, frame);
  if (xing !== null) {
    const at = 4 + (mono ? 17 : 32);
    ascii('Xing').copy(list[0], at);
    be32(1).copy(list[0], at + 4);
    be32(xing).copy(list[0], at + 8);
  }
  const tag = id3 ? cat(ascii('ID3'), Buffer.from([3, 0, 0, 0, 0, (id3 >> 7) & 0x7f, id3 & 0x7f]), Buffer.alloc(id3)) : Buffer.alloc(0);
  return cat(tag, ...list);
}

function oggPage(serial, granule, payload) {
  const head = cat(ascii('OggS'), Buffer.from([0, 0]), le64(granule), le32(serial), le32(0), le32(0), Buffer.from([1, payload.length]));
  return cat(head, payload);
}

function vorbis({ rate = 44100, channels = 2, granule = 441000 }) {
  const id = cat(Buffer.from([1]), ascii('vorbis'), le32(0), Buffer.from([channels]), le32(rate), Buffer.alloc(13));
  return cat(oggPage(7, 0, id), oggPage(7, 1000, Buffer.alloc(30)), oggPage(9, 99999999, Buffer.alloc(10)),
    oggPage(7, granule, Buffer.alloc(30)), oggPage(7, '18446744073709551615', Buffer.alloc(5)));
}

function opus({ channels = 2, granule = 48000 * 5 + 312, preskip = 312 }) {
  const id = cat(ascii('OpusHead'), Buffer.from([1, channels]), le16(preskip), le32(44100), Buffer.alloc(3));
  return cat(oggPage(3, 0, id), oggPage(3, granule, Buffer.alloc(20)));
}

const box = (type, ...children) => {
  const body = cat(...children);
  return cat(be32(body.length + 8), ascii(type), body);
};

function mp4({ rate = 44100, channels = 2, timescale = 44100, duration = 44100 * 10, codec = 'mp4a', v1 = false, moovLast = false }) {
  const mdhd = v1
    ? box('mdhd', Buffer.from([1, 0, 0, 0]), Buffer.alloc(16), be32(timescale), Buffer.alloc(4), be32(duration), Buffer.alloc(4))
    : box('mdhd', Buffer.alloc(12), be32(timescale), be32(duration), Buffer.alloc(4));
  const hdlr = box('hdlr', Buffer.alloc(8), ascii('soun'), Buffer.alloc(12));
  const entry = box(codec, Buffer.alloc(6), be16(1), Buffer.alloc(8), be16(channels), be16(16), Buffer.alloc(4), be16(rate), be16(0));
  const stsd = box('stsd', Buffer.alloc(4), be32(1), entry);
  const video = box('trak', box('mdia', box('hdlr', Buffer.alloc(8), ascii('vide'), Buffer.alloc(12))));
  const moov = box('moov', box('mvhd', Buffer.alloc(100)), video,
    box('trak', box('mdia', mdhd, hdlr, box('minf', box('stbl', stsd)))));
  const ftyp = box('ftyp', ascii('M4A '), be32(0));
  const mdat = box('mdat', Buffer.alloc(64));
  return moovLast ? cat(ftyp, mdat, moov) : cat(ftyp, moov, mdat);
}

function adts({ rateIndex = 4, channels = 2, frames = 10 }) {
  const frame = () => {
    const length = 7 + 20;
    return cat(Buffer.from([
      0xff, 0xf1, (1 << 6) | (rateIndex << 2) | (channels >> 2), ((channels & 3) << 6) | (length >> 11),
      (length >> 3) & 0xff, ((length & 7) << 5) | 0x1f, 0xfc,
    ]), Buffer.alloc(20));
  };
  return cat(...Array.from({ length: frames }, frame));
}

test('headers: rate, channels and frames from each container', () => {
  const cases = [
    ['wav 16-bit', wav({ frames: 1000 }), { format: 'wav', sampleRate: 44100, channelCount: 2, frames: 1000 }],
    ['wav float mono', wav({ code: 3, channels: 1, bits: 32, rate: 96000, frames: 50 }), { format: 'wav', sampleRate: 96000, channelCount: 1, frames: 50 }],
    ['wav six channels', wav({ channels: 6, frames: 10 }), { format: 'wav', sampleRate: 44100, channelCount: 6, frames: 10 }],
    ['wav streamed size', wav({ frames: 30, dataSize: 0xffffffff }), { format: 'wav', sampleRate: 44100, channelCount: 2, frames: 30 }],
    ['wav with a list chunk first', wav({ frames: 8, extra: [cat(ascii('LIST'), le32(3), Buffer.alloc(4))] }), { format: 'wav', sampleRate: 44100, channelCount: 2, frames: 8 }],
    ['wav compressed with fact', wav({ code: 0x11, frames: 4, extra: [cat(ascii('fact'), le32(4), le32(777))] }), { format: 'wav', sampleRate: 44100, channelCount: 2, frames: 777 }],
    ['wav compressed, no fact', wav({ code: 0x11, frames: 4 }), { format: 'wav', sampleRate: 44100, channelCount: 2, frames: null }],
    ['aiff', aiff({ channels: 1, frames: 22050, rate: 44100 }), { format: 'aiff', sampleRate: 44100, channelCount: 1, frames: 22050 }],
    ['flac', flac({ rate: 96000, channels: 2, total: 96000 * 400 }), { format: 'flac', sampleRate: 96000, channelCount: 2, frames: 96000 * 400 }],
    ['flac without total', flac({ total: 0 }), { format: 'flac', sampleRate: 48000, channelCount: 2, frames: null }],
    ['mp3 scanned', mp3({ frames: 20 }), { format: 'mp3', sampleRate: 44100, channelCount: 2, frames: 20 * 1152 }],
    ['mp3 behind a tag', mp3({ frames: 5, mono: true, id3: 300 }), { format: 'mp3', sampleRate: 44100, channelCount: 1, frames: 5 * 1152 }],
    ['mp3 with Xing', mp3({ frames: 3, xing: 100000 }), { format: 'mp3', sampleRate: 44100, channelCount: 2, frames: 100000 * 1152 }],
    ['ogg vorbis', vorbis({}), { format: 'vorbis', sampleRate: 44100, channelCount: 2, frames: 441000 }],
    ['ogg opus', opus({}), { format: 'opus', sampleRate: 48000, channelCount: 2, frames: 240000 }],
    ['m4a', mp4({}), { format: 'mp4', sampleRate: 44100, channelCount: 2, frames: 441000 }],
    ['m4a, moov last, version 1', mp4({ v1: true, moovLast: true, timescale: 1000, duration: 2500 }), { format: 'mp4', sampleRate: 44100, channelCount: 2, frames: 110250 }],
    // A low-rate AAC stream may decode with band replication at twice its rate.
    ['m4a at 22.05 kHz', mp4({ rate: 22050, timescale: 22050, duration: 22050 * 4 }), { format: 'mp4', sampleRate: 44100, channelCount: 2, frames: 176400 }],
    ['adts', adts({ frames: 10 }), { format: 'aac', sampleRate: 44100, channelCount: 2, frames: 10240 }],
  ];
  for (const [name, bytes, expected] of cases) {
    assert.deepEqual(readAudioHeader(new Uint8Array(bytes)), expected, name);
  }
});

test('headers: unknown, short and damaged input give null, never an exception', () => {
  const broken = [
    undefined, 'text', new Uint8Array(0), new Uint8Array(11), ascii('RIFF\0\0\0\0WAVEjunkjunkjunk'),
    ascii('not audio at all, just a long enough text'), wav({}).subarray(0, 30), ascii('fLaC\0\0\0\0'),
    cat(ascii('OggS'), Buffer.alloc(40)), mp4({}).subarray(0, 40),
  ];
  for (const input of broken) assert.equal(readAudioHeader(input), null, String(input && input.length));
  // Any view over the bytes will do.
  const bytes = new Uint8Array(wav({ frames: 10 }));
  const expected = { format: 'wav', sampleRate: 44100, channelCount: 2, frames: 10 };
  assert.deepEqual(readAudioHeader(bytes.buffer), expected);
  assert.deepEqual(readAudioHeader(new DataView(bytes.buffer)), expected);
});

test('preflight refuses before decoding what would be refused after it', () => {
  const cases = [
    // A 40-minute MP3 fits in 40 MB but would decode to about a gigabyte of floats.
    [mp3({ frames: 3, xing: 90000 }), 'source-too-long', '这段音频约 2351 秒，超过本版 300 秒的源音频解码上限，请先裁剪文件。'],
    [wav({ channels: 6, frames: 10 }), 'too-many-channels', '本版只比较单声道或立体声音频，当前文件有 6 个声道。'],
    [wav({ rate: 4000, frames: 10 }), 'invalid-sample-rate', '采样率需在 8000–192000 Hz 之间。'],
    [flac({ rate: 384000, total: 0 }), 'invalid-sample-rate', '采样率需在 8000–192000 Hz 之间。'],
  ];
  for (const [bytes, code, message] of cases) {
    const result = preflightAudioBytes(new Uint8Array(bytes));
    assert.deepEqual([result.ok, result.code, result.message], [false, code, message], message);
  }
  const fine = preflightAudioBytes(new Uint8Array(mp3({ frames: 20 })));
  assert.deepEqual(fine, { ok: true, header: { format: 'mp3', sampleRate: 44100, channelCount: 2, frames: 23040 } });
  assert.deepEqual(preflightAudioBytes(new Uint8Array(64)), { ok: true, header: null });
});

/** A WAV of the given container holding `values` (one channel after another, interleaved). */
function pcmWav({ code = 1, bits, channels = 1, rate = 8000, values, extensible = false }) {
  const size = bits / 8;
  const data = Buffer.alloc(values.length * size);
  values.forEach((value, i) => {
    const at = i * size;
    if (code === 3 && bits === 32) data.writeFloatLE(value, at);
    else if (code === 3) data.writeDoubleLE(value, at);
    else if (bits === 8) data.writeUInt8(value, at);
    else if (bits === 16) data.writeInt16LE(value, at);
    else if (bits === 24) data.writeIntLE(value, at, 3);
    else data.writeInt32LE(value, at);
  });
  const fmtBody = cat(le16(extensible ? 0xfffe : code), le16(channels), le32(rate), le32(rate * channels * size),
    le16(channels * size), le16(bits), ...(extensible ? [le16(22), le16(bits), le32(0), le16(code), Buffer.alloc(14)] : []));
  const body = cat(ascii('WAVE'), ascii('fmt '), le32(fmtBody.length), fmtBody, ascii('data'), le32(data.length), data);
  return new Uint8Array(cat(ascii('RIFF'), le32(body.length), body));
}

test('plain WAV files read in place: every container, ranges on demand', () => {
  const cases = [
    [{ bits: 8, values: [0, 64, 128, 255] }, [-1, -0.5, 0, 127 / 128]],
    [{ bits: 16, values: [-32768, -16384, 0, 32767] }, [-1, -0.5, 0, 32767 / 32768]],
    [{ bits: 24, values: [-8388608, 4194304, 0, 8388607] }, [-1, 0.5, 0, 8388607 / 8388608]],
    [{ bits: 32, values: [-2147483648, 1073741824, 0, 2147483647] }, [-1, 0.5, 0, 1]],
    [{ code: 3, bits: 32, values: [-1, 0.25, Number.NaN, 2] }, [-1, 0.25, Number.NaN, 2]],
    [{ code: 3, bits: 64, values: [0.125, -0.75, 0, 1] }, [0.125, -0.75, 0, 1]],
    [{ bits: 16, values: [-32768, -16384, 0, 32767], extensible: true }, [-1, -0.5, 0, 32767 / 32768]],
  ];
  for (const [layout, expected] of cases) {
    const source = wavPcmSource(pcmWav(layout));
    assert.deepEqual([source.numberOfChannels, source.length, source.sampleRate], [1, 4, 8000], JSON.stringify(layout));
    assert.deepEqual(Array.from(source.getChannelData(0)), expected.map(Math.fround), JSON.stringify(layout));
  }
  // Stereo, a range from the middle; past the end the destination is left as it was.
  const stereo = wavPcmSource(pcmWav({ bits: 16, channels: 2, values: [1, -1, 2, -2, 3, -3] }));
  const right = new Float32Array(3).fill(9);
  stereo.copyFromChannel(right, 1, 1);
  assert.deepEqual(Array.from(right), [-2 / 32768, -3 / 32768, 9].map(Math.fround));
  assert.throws(() => stereo.copyFromChannel(right, 2, 0), RangeError);
  // Compressed WAV files and other formats are left to the browser's decoder.
  assert.equal(wavPcmSource(new Uint8Array(wav({ code: 0x11, frames: 4, extra: [cat(ascii('fact'), le32(4), le32(4))] }))), null);
  assert.equal(wavPcmSource(new Uint8Array(flac({}))), null);
  assert.equal(wavPcmSource(new Uint8Array(10)), null);
});

test('a cut from a WAV read in place converts only its range and zeroes what is not finite', () => {
  const values = Array.from({ length: 16000 }, (_, i) => (i === 4001 ? Number.NaN : i / 16000));
  const source = wavPcmSource(pcmWav({ code: 3, bits: 32, values }));
  assert.deepEqual(describeDecodedAudio(source), {
    ok: true, frames: 16000, sampleRate: 8000, channelCount: 1, duration: 2, estimatedBytes: 64000,
  });
  const cut = trimSegment(source, { start: 0.5, duration: 0.25 });
  assert.equal(cut.segment.frames, 2000);
  assert.equal(cut.nonFinite, 1);
  assert.equal(cut.segment.channels[0][0], Math.fround(4000 / 16000));
  assert.equal(cut.segment.channels[0][1], 0);
  assert.equal(cut.segment.channels[0][1999], Math.fround(5999 / 16000));
});

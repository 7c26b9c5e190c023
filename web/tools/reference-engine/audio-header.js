// What an encoded audio file declares about itself, read from its bytes before anything decodes
// it: sample rate, channels and length in frames, and the rate a decoder will produce. Covers the
// containers the file chooser offers (WAV, AIFF, MP3, FLAC, Ogg Vorbis and Opus, MP4/M4A and ADTS
// AAC). Pure; unknown or damaged headers give null, never an exception.

const ASCII = (bytes, offset, length) => {
  let text = '';
  for (let i = 0; i < length && offset + i < bytes.length; i += 1) text += String.fromCharCode(bytes[offset + i]);
  return text;
};

const u16le = (b, o) => b[o] | (b[o + 1] << 8);
const u32le = (b, o) => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16)) + b[o + 3] * 0x1000000;
const u16be = (b, o) => (b[o] << 8) | b[o + 1];
const u32be = (b, o) => b[o] * 0x1000000 + ((b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]);
const u64le = (b, o) => u32le(b, o) + u32le(b, o + 4) * 0x100000000;
const u64be = (b, o) => u32be(b, o) * 0x100000000 + u32be(b, o + 4);

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  return null;
}

/** `sampleRate` is the rate a decoder produces and `frames` are counted at it. */
function header(format, sampleRate, channelCount, frames) {
  if (!(sampleRate > 0) || !(channelCount > 0)) return null;
  return {
    format,
    sampleRate,
    channelCount,
    frames: Number.isFinite(frames) && frames >= 0 ? Math.round(frames) : null,
  };
}

/** Bytes taken by an ID3v2 tag at `offset` (0 when there is none). */
function id3Size(bytes, offset) {
  if (ASCII(bytes, offset, 3) !== 'ID3' || bytes.length < offset + 10) return 0;
  const size = (bytes[offset + 6] << 21) | (bytes[offset + 7] << 14) | (bytes[offset + 8] << 7) | bytes[offset + 9];
  return 10 + size + (bytes[offset + 5] & 0x10 ? 10 : 0);
}

// --- WAV (RIFF, RF64) ------------------------------------------------------------------------

const WAV_PCM = 1;
const WAV_FLOAT = 3;
const WAV_EXTENSIBLE = 0xfffe;

/**
 * The chunks of a WAV file that matter here: its format (code, channels, rate, block size and,
 * for the extensible form, the real code), where its samples start, how many bytes they take,
 * and the frame count of a `fact` chunk. Null when it is not a WAV file.
 */
function wavChunks(bytes) {
  const kind = ASCII(bytes, 0, 4);
  if ((kind !== 'RIFF' && kind !== 'RF64' && kind !== 'BW64') || ASCII(bytes, 8, 4) !== 'WAVE') return null;
  let format = null;
  let dataOffset = null;
  let dataBytes = null;
  let factFrames = null;
  let ds64Data = null;
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const id = ASCII(bytes, offset, 4);
    const size = u32le(bytes, offset + 4);
    const body = offset + 8;
    if (id === 'fmt ' && body + 16 <= bytes.length) {
      const code = u16le(bytes, body);
      format = {
        code: code === WAV_EXTENSIBLE && size >= 40 && body + 26 <= bytes.length ? u16le(bytes, body + 24) : code,
        channels: u16le(bytes, body + 2),
        rate: u32le(bytes, body + 4),
        blockAlign: u16le(bytes, body + 12),
        bits: u16le(bytes, body + 14),
      };
    } else if (id === 'ds64' && body + 24 <= bytes.length) {
      ds64Data = u64le(bytes, body + 8);
    } else if (id === 'fact' && body + 4 <= bytes.length) {
      factFrames = u32le(bytes, body);
    } else if (id === 'data') {
      // Streamed files leave the size open (0 or all ones); then the data runs to the end.
      const available = bytes.length - body;
      dataOffset = body;
      dataBytes = size === 0xffffffff && ds64Data !== null ? ds64Data : size;
      if (dataBytes === 0 || dataBytes === 0xffffffff || dataBytes > available) dataBytes = available;
      break;
    }
    offset = body + size + (size & 1);
  }
  return format ? { format, dataOffset, dataBytes, factFrames } : null;
}

/** Bytes per sample of a plain PCM or float layout this page reads itself, else 0. */
function pcmSampleBytes({ code, channels, blockAlign, bits }) {
  if (channels < 1 || blockAlign % channels !== 0) return 0;
  const size = blockAlign / channels;
  if (code === WAV_PCM && size >= 1 && size <= 4 && bits <= size * 8) return size;
  if (code === WAV_FLOAT && (size === 4 || size === 8) && bits === size * 8) return size;
  return 0;
}

function readWav(bytes) {
  const chunks = wavChunks(bytes);
  if (!chunks) return null;
  const { format, dataBytes, factFrames } = chunks;
  let frames = null;
  if (pcmSampleBytes(format) && dataBytes !== null) frames = Math.floor(dataBytes / format.blockAlign);
  else if (factFrames !== null) frames = factFrames;
  return header('wav', format.rate, format.channels, frames);
}

/** One sample reader per container: the value at a byte offset, as a float in -1..1. */
function sampleReader(view, size, float) {
  if (float) return size === 4 ? (at) => view.getFloat32(at, true) : (at) => view.getFloat64(at, true);
  if (size === 1) return (at) => (view.getUint8(at) - 128) / 128;
  if (size === 2) return (at) => view.getInt16(at, true) / 32768;
  if (size === 3) return (at) => (((view.getUint16(at, true) | (view.getUint8(at + 2) << 16)) << 8) >> 8) / 8388608;
  return (at) => view.getInt32(at, true) / 2147483648;
}

/**
 * A plain PCM or float WAV file read in place, shaped like a decoded audio buffer: the samples
 * are converted only when asked for, a range at a time with `copyFromChannel`, so cutting a few
 * seconds out of a long file costs those seconds, not a decode of the whole file. Null for
 * anything else (compressed WAV included); those go to the browser's decoder.
 */
export function wavPcmSource(input) {
  const bytes = asBytes(input);
  if (!bytes || bytes.length < 12) return null;
  const chunks = wavChunks(bytes);
  if (!chunks || chunks.dataOffset === null) return null;
  const { format, dataOffset, dataBytes } = chunks;
  const size = pcmSampleBytes(format);
  if (!size || !(format.rate > 0)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const read = sampleReader(view, size, format.code === WAV_FLOAT);
  const frames = Math.floor(dataBytes / format.blockAlign);
  const converted = [];

  function copyFromChannel(destination, channel, start = 0) {
    if (!(channel >= 0 && channel < format.channels)) throw new RangeError('channel out of range');
    const count = Math.max(0, Math.min(destination.length, frames - start));
    let at = dataOffset + start * format.blockAlign + channel * size;
    for (let i = 0; i < count; i += 1, at += format.blockAlign) destination[i] = read(at);
  }

  return {
    numberOfChannels: format.channels,
    length: frames,
    sampleRate: format.rate,
    duration: frames / format.rate,
    copyFromChannel,
    getChannelData(channel) {
      if (!converted[channel]) {
        const data = new Float32Array(frames);
        copyFromChannel(data, channel, 0);
        converted[channel] = data;
      }
      return converted[channel];
    },
  };
}

// --- AIFF ------------------------------------------------------------------------------------

/** The 80-bit IEEE extended number AIFF stores its rate in. */
function extended(bytes, offset) {
  const exponent = ((bytes[offset] & 0x7f) << 8) | bytes[offset + 1];
  const mantissa = u32be(bytes, offset + 2) * 0x100000000 + u32be(bytes, offset + 6);
  if (exponent === 0 && mantissa === 0) return 0;
  return mantissa * 2 ** (exponent - 16383 - 63);
}

function readAiff(bytes) {
  const kind = ASCII(bytes, 8, 4);
  if (ASCII(bytes, 0, 4) !== 'FORM' || (kind !== 'AIFF' && kind !== 'AIFC')) return null;
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const size = u32be(bytes, offset + 4);
    if (ASCII(bytes, offset, 4) === 'COMM' && offset + 26 <= bytes.length) {
      const rate = Math.round(extended(bytes, offset + 16));
      return header('aiff', rate, u16be(bytes, offset + 8), u32be(bytes, offset + 10));
    }
    offset += 8 + size + (size & 1);
  }
  return null;
}

// --- FLAC ------------------------------------------------------------------------------------

/** STREAMINFO's rate, channels and total samples (0 = unknown) at `offset`. */
function streamInfo(bytes, offset, format) {
  if (offset + 18 > bytes.length) return null;
  const o = offset + 10;
  const rate = (bytes[o] << 12) | (bytes[o + 1] << 4) | (bytes[o + 2] >> 4);
  const channels = ((bytes[o + 2] >> 1) & 7) + 1;
  const total = (bytes[o + 3] & 0x0f) * 0x100000000 + u32be(bytes, o + 4);
  return header(format, rate, channels, total > 0 ? total : null);
}

function readFlac(bytes) {
  const start = id3Size(bytes, 0);
  if (ASCII(bytes, start, 4) !== 'fLaC') return null;
  // STREAMINFO is always the first metadata block.
  if ((bytes[start + 4] & 0x7f) !== 0) return null;
  return streamInfo(bytes, start + 8, 'flac');
}

// --- MP3 -------------------------------------------------------------------------------------

const MPEG_RATES = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };
const BITRATES = {
  v1l1: [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
  v1l2: [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
  v1l3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  v2l1: [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
  v2l23: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};

/** One MPEG audio frame header at `offset`, or null. */
function mpegFrame(bytes, offset) {
  if (offset + 4 > bytes.length || bytes[offset] !== 0xff || (bytes[offset + 1] & 0xe0) !== 0xe0) return null;
  const version = (bytes[offset + 1] >> 3) & 3;   // 3 = MPEG 1, 2 = MPEG 2, 0 = MPEG 2.5
  const layer = 4 - ((bytes[offset + 1] >> 1) & 3); // 1, 2 or 3
  const bitrateIndex = bytes[offset + 2] >> 4;
  const rateIndex = (bytes[offset + 2] >> 2) & 3;
  if (version === 1 || layer === 4 || bitrateIndex === 0 || bitrateIndex === 15 || rateIndex === 3) return null;
  const v1 = version === 3;
  const table = v1 ? BITRATES[`v1l${layer}`] : BITRATES[layer === 1 ? 'v2l1' : 'v2l23'];
  const bitrate = table[bitrateIndex] * 1000;
  const rate = MPEG_RATES[version][rateIndex];
  const padding = (bytes[offset + 2] >> 1) & 1;
  const channels = (bytes[offset + 3] >> 6) === 3 ? 1 : 2;
  let length;
  let samples;
  if (layer === 1) {
    length = (Math.floor((12 * bitrate) / rate) + padding) * 4;
    samples = 384;
  } else {
    const perFrame = layer === 3 && !v1 ? 72 : 144;
    length = Math.floor((perFrame * bitrate) / rate) + padding;
    samples = layer === 3 && !v1 ? 576 : 1152;
  }
  return { v1, layer, rate, channels, length, samples };
}

/** Frame count from a Xing/Info or VBRI header in the first frame, or null. */
function vbrFrames(bytes, offset, frame) {
  const sideInfo = frame.v1 ? (frame.channels === 1 ? 17 : 32) : (frame.channels === 1 ? 9 : 17);
  const xing = offset + 4 + sideInfo;
  const tag = ASCII(bytes, xing, 4);
  if ((tag === 'Xing' || tag === 'Info') && (u32be(bytes, xing + 4) & 1)) return u32be(bytes, xing + 8);
  if (ASCII(bytes, offset + 36, 4) === 'VBRI') return u32be(bytes, offset + 36 + 14);
  return null;
}

function readMp3(bytes) {
  let offset = id3Size(bytes, 0);
  // The first frame is where two frame headers follow each other; a lone 0xFFE in a tag's
  // leftovers is not one.
  const searchEnd = Math.min(bytes.length, offset + 65536);
  let first = null;
  for (; offset < searchEnd; offset += 1) {
    const frame = mpegFrame(bytes, offset);
    if (frame && frame.length > 0 && mpegFrame(bytes, offset + frame.length)) {
      first = frame;
      break;
    }
  }
  if (!first) return null;
  const declared = vbrFrames(bytes, offset, first);
  let frameCount = declared;
  if (frameCount === null) {
    frameCount = 0;
    for (let at = offset; at < bytes.length;) {
      const frame = mpegFrame(bytes, at);
      if (!frame || frame.length <= 0) break;
      frameCount += 1;
      at += frame.length;
    }
  }
  return header('mp3', first.rate, first.channels, frameCount * first.samples);
}

// --- Ogg -------------------------------------------------------------------------------------

function readOgg(bytes) {
  if (ASCII(bytes, 0, 4) !== 'OggS' || bytes.length < 28) return null;
  const serial = u32le(bytes, 14);
  const segments = bytes[26];
  const packet = 27 + segments;
  let info = null;
  if (ASCII(bytes, packet, 7) === '\x01vorbis' && packet + 16 <= bytes.length) {
    const rate = u32le(bytes, packet + 12);
    info = { format: 'vorbis', rate, channels: bytes[packet + 11], skip: 0 };
  } else if (ASCII(bytes, packet, 8) === 'OpusHead' && packet + 12 <= bytes.length) {
    // Opus always decodes at 48 kHz and counts its granules there.
    info = { format: 'opus', rate: 48000, channels: bytes[packet + 9], skip: u16le(bytes, packet + 10) };
  } else {
    return null;
  }
  // The last page of the stream carries the total in its granule position.
  let granule = null;
  for (let at = bytes.length - 27; at >= 0 && granule === null; at -= 1) {
    if (bytes[at] !== 0x4f || ASCII(bytes, at, 4) !== 'OggS' || u32le(bytes, at + 14) !== serial) continue;
    const position = u64le(bytes, at + 6);
    // All ones: no packet ends on this page.
    if (!(u32le(bytes, at + 6) === 0xffffffff && u32le(bytes, at + 10) === 0xffffffff)) granule = position;
  }
  const frames = granule === null ? null : Math.max(0, granule - info.skip);
  return header(info.format, info.rate, info.channels, frames);
}

// --- AAC (MP4 and ADTS) ----------------------------------------------------------------------

const AAC_RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350];

/**
 * A decoder may add spectral band replication to a low-rate AAC stream without the container
 * saying so and then produces twice the core rate. Decoding such a stream at the core rate would
 * cut its top octave, so low core rates are decoded at double rate (upsampling costs nothing).
 */
function aacDecodeRate(coreRate) {
  return coreRate <= 24000 ? coreRate * 2 : coreRate;
}

function readAdts(bytes) {
  let offset = id3Size(bytes, 0);
  if (bytes[offset] !== 0xff || (bytes[offset + 1] & 0xf6) !== 0xf0) return null;
  const first = bytes.subarray(offset);
  const rate = AAC_RATES[(first[2] >> 2) & 0x0f];
  const channels = ((first[2] & 1) << 2) | (first[3] >> 6);
  if (!rate) return null;
  let frameCount = 0;
  while (offset + 7 <= bytes.length && bytes[offset] === 0xff && (bytes[offset + 1] & 0xf6) === 0xf0) {
    const length = ((bytes[offset + 3] & 3) << 11) | (bytes[offset + 4] << 3) | (bytes[offset + 5] >> 5);
    if (length < 7) break;
    frameCount += (bytes[offset + 6] & 3) + 1;
    offset += length;
  }
  // Channel configuration 0 leaves the layout to the stream; assume stereo for the checks.
  const decodeRate = aacDecodeRate(rate);
  return header('aac', decodeRate, channels || 2, frameCount * 1024 * (decodeRate / rate));
}

/** The child boxes of an MP4 box body as { type, start, end } (body bounds). */
function boxes(bytes, start, end) {
  const list = [];
  for (let offset = start; offset + 8 <= end;) {
    let size = u32be(bytes, offset);
    const type = ASCII(bytes, offset + 4, 4);
    let body = offset + 8;
    if (size === 1) {
      size = u64be(bytes, offset + 8);
      body = offset + 16;
    } else if (size === 0) {
      size = end - offset;
    }
    if (size < body - offset || offset + size > end) break;
    list.push({ type, start: body, end: offset + size });
    offset += size;
  }
  return list;
}

const child = (bytes, box, type) => boxes(bytes, box.start, box.end).find((entry) => entry.type === type);

function readMp4(bytes) {
  if (ASCII(bytes, 4, 4) !== 'ftyp') return null;
  const moov = boxes(bytes, 0, bytes.length).find((entry) => entry.type === 'moov');
  if (!moov) return null;
  for (const trak of boxes(bytes, moov.start, moov.end).filter((entry) => entry.type === 'trak')) {
    const mdia = child(bytes, trak, 'mdia');
    const hdlr = mdia && child(bytes, mdia, 'hdlr');
    if (!hdlr || ASCII(bytes, hdlr.start + 8, 4) !== 'soun') continue;
    const mdhd = child(bytes, mdia, 'mdhd');
    const stsd = ['minf', 'stbl', 'stsd'].reduce((box, type) => box && child(bytes, box, type), mdia);
    if (!mdhd || !stsd || stsd.start + 8 + 36 > stsd.end) return null;
    const v1 = bytes[mdhd.start] === 1;
    const timescale = u32be(bytes, mdhd.start + (v1 ? 20 : 12));
    const duration = v1 ? u64be(bytes, mdhd.start + 24) : u32be(bytes, mdhd.start + 16);
    // First sample entry: 8 bytes of box head after the entry count, then the audio entry fields.
    const entry = stsd.start + 8;
    const codec = ASCII(bytes, entry + 4, 4);
    const channels = u16be(bytes, entry + 8 + 16);
    // The entry's 16.16 rate cannot hold rates above 65535; the track's time scale then stands in.
    const rate = u16be(bytes, entry + 8 + 24) || timescale;
    const seconds = timescale > 0 ? duration / timescale : null;
    const decodeRate = codec === 'mp4a' ? aacDecodeRate(rate) : rate;
    return header('mp4', decodeRate, channels, seconds === null ? null : seconds * decodeRate);
  }
  return null;
}

/**
 * The container's description of an encoded audio file: `format`, `sampleRate` (the rate a
 * decoder produces), `channelCount` and `frames` at that rate (null when the header does not
 * say). Null for formats it does not know or headers it cannot read.
 */
export function readAudioHeader(input) {
  const bytes = asBytes(input);
  if (!bytes || bytes.length < 12) return null;
  for (const reader of [readWav, readAiff, readFlac, readOgg, readMp4, readMp3, readAdts]) {
    let found = null;
    try {
      found = reader(bytes);
    } catch {
      found = null;
    }
    if (found) return found;
  }
  return null;
}

// Structural check of an MPEG Layer III stream, the same rules the plug-in applies to its embedded
// soundscape before handing it to a decoder: optional ID3v2 tags in front, then nothing but
// well-formed Layer III frames of one version, rate and channel count, optionally closed by a
// 128-byte ID3v1 tag. Anything else (junk, other layers, a broken tag) makes the stream invalid,
// so a damaged asset is caught here rather than half-decoded.

const LAYER3_KBPS_MPEG1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const LAYER3_KBPS_MPEG2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160];
const MPEG1_RATES = [44100, 48000, 32000];

// Flag bits an ID3v2 header may use, by major version.
const ID3_ALLOWED_FLAGS = { 2: 0xc0, 3: 0xe0, 4: 0xf0 };
const ID3V24_FOOTER_FLAG = 0x10;
const ID3V1_BYTES = 128;
const MAX_SECONDS = 600;

const VERSION_NAMES = { 3: 'MPEG-1', 2: 'MPEG-2', 0: 'MPEG-2.5' };

function startsWith(bytes, offset, text) {
  if (bytes.length - offset < text.length) return false;
  for (let i = 0; i < text.length; i += 1) {
    if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

function invalid(reason, offset) {
  return { valid: false, reason, offset, sampleRate: 0, channels: 0, totalSamples: 0, frames: 0 };
}

/**
 * Skips the ID3v2 tags at the front. Returns the offset of the first byte after them, or an
 * invalid result.
 */
function skipId3v2Tags(bytes) {
  let offset = 0;
  let tags = 0;
  while (startsWith(bytes, offset, 'ID3')) {
    const remaining = bytes.length - offset;
    if (remaining < 10) return invalid('ID3v2 header is cut short', offset);
    const version = bytes[offset + 3];
    const revision = bytes[offset + 4];
    const flags = bytes[offset + 5];
    if (version !== 2 && version !== 3 && version !== 4) return invalid('unknown ID3v2 version', offset);
    if (revision === 255) return invalid('bad ID3v2 revision', offset);
    if ((flags & ~ID3_ALLOWED_FLAGS[version] & 0xff) !== 0) return invalid('unknown ID3v2 flags', offset);
    let size = 0;
    for (let i = 6; i < 10; i += 1) {
      const part = bytes[offset + i];
      if (part >= 128) return invalid('ID3v2 size is not synchsafe', offset);
      size = size * 128 + part;
    }
    if (remaining - 10 < size) return invalid('ID3v2 tag runs past the end', offset);
    const header = offset;
    offset += 10 + size;
    if (version === 4 && (flags & ID3V24_FOOTER_FLAG) !== 0) {
      if (bytes.length - offset < 10 || !startsWith(bytes, offset, '3DI')) {
        return invalid('ID3v2.4 footer missing', offset);
      }
      for (let i = 3; i < 10; i += 1) {
        if (bytes[offset + i] !== bytes[header + i]) return invalid('ID3v2.4 footer does not match its header', offset);
      }
      offset += 10;
    }
    tags += 1;
  }
  return { offset, tags };
}

/**
 * Decodes one 4-byte Layer III frame header, or returns a reason why it is not one.
 */
export function readFrameHeader(b0, b1, b2, b3) {
  if (b0 !== 0xff || b1 < 0xe0) return { error: 'lost frame sync' };
  const versionBits = (b1 >> 3) & 3;
  if (versionBits === 1) return { error: 'reserved MPEG version' };
  if (((b1 >> 1) & 3) !== 1) return { error: 'not Layer III' };
  const bitrateIndex = (b2 >> 4) & 15;
  if (bitrateIndex < 1 || bitrateIndex > 14) return { error: 'bad bitrate index' };
  const rateIndex = (b2 >> 2) & 3;
  if (rateIndex === 3) return { error: 'reserved sample rate' };
  if ((b3 & 3) === 2) return { error: 'reserved emphasis' };
  const mpeg1 = versionBits === 3;
  const sampleRate = MPEG1_RATES[rateIndex] / (mpeg1 ? 1 : versionBits === 2 ? 2 : 4);
  const kbps = (mpeg1 ? LAYER3_KBPS_MPEG1 : LAYER3_KBPS_MPEG2)[bitrateIndex];
  const padding = (b2 >> 1) & 1;
  return {
    version: versionBits,
    sampleRate,
    kbps,
    channels: (b3 >> 6) === 3 ? 1 : 2,
    frameBytes: Math.floor(((mpeg1 ? 144000 : 72000) * kbps) / sampleRate) + padding,
    samplesPerFrame: mpeg1 ? 1152 : 576,
  };
}

/**
 * Checks a whole stream.
 * @param {Uint8Array} bytes
 * @returns {{ valid: boolean, reason?: string, offset?: number, sampleRate: number, channels: number,
 *   totalSamples: number, frames: number, version?: string, id3v2Tags?: number, audioOffset?: number,
 *   id3v1?: boolean }}
 */
export function checkMp3Stream(bytes) {
  if (bytes.length < 4) return invalid('too short', 0);
  const tags = skipId3v2Tags(bytes);
  if (tags.valid === false) return tags;
  const audioOffset = tags.offset;
  let offset = audioOffset;
  let first = null;
  let totalSamples = 0;
  let frames = 0;
  let id3v1 = false;
  while (offset < bytes.length) {
    const remaining = bytes.length - offset;
    if (remaining === ID3V1_BYTES && startsWith(bytes, offset, 'TAG')) {
      id3v1 = true;
      break;
    }
    if (remaining < 4) return invalid('trailing bytes after the last frame', offset);
    const header = readFrameHeader(bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]);
    if (header.error) return invalid(header.error, offset);
    if (header.frameBytes > remaining) return invalid('last frame is cut short', offset);
    if (first === null) {
      first = header;
    } else if (header.version !== first.version || header.sampleRate !== first.sampleRate
      || header.channels !== first.channels) {
      return invalid('frame differs in version, rate or channels', offset);
    }
    if (totalSamples + header.samplesPerFrame > first.sampleRate * MAX_SECONDS) {
      return invalid('longer than ten minutes', offset);
    }
    totalSamples += header.samplesPerFrame;
    frames += 1;
    offset += header.frameBytes;
  }
  if (totalSamples <= 0) return invalid('no audio frames', offset);
  return {
    valid: true,
    sampleRate: first.sampleRate,
    channels: first.channels,
    totalSamples,
    frames,
    version: VERSION_NAMES[first.version],
    id3v2Tags: tags.tags,
    audioOffset,
    id3v1,
  };
}

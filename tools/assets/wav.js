// 16-bit PCM WAV in its plain 44-byte form: a RIFF header, one "fmt " chunk (PCM, format 1) and
// one "data" chunk. The plug-in's decoder needs nothing more, and extra chunks would only make
// the embedded files larger.

export const WAV_HEADER_BYTES = 44;

/**
 * Converts one sample in -1..1 to a 16-bit integer, limiting it first so nothing wraps. Halves
 * round away from zero, so a waveform and its inverse quantise to mirror images.
 */
export function toInt16(value) {
  const limited = value > 1 ? 1 : value < -1 ? -1 : value;
  const scaled = Math.round(Math.abs(limited) * 32767);
  return limited < 0 ? -scaled : scaled;
}

/**
 * Builds a WAV file from one array of samples per channel (all the same length).
 * @param {{ sampleRate: number, channels: ArrayLike<number>[] }} audio
 * @returns {Buffer}
 */
export function encodeWav16({ sampleRate, channels }) {
  const channelCount = channels.length;
  const frames = channels[0].length;
  if (channels.some((channel) => channel.length !== frames)) {
    throw new Error('every channel needs the same number of frames');
  }
  const blockAlign = channelCount * 2;
  const dataBytes = frames * blockAlign;
  const buffer = Buffer.alloc(WAV_HEADER_BYTES + dataBytes);
  buffer.write('RIFF', 0, 'ascii');
  buffer.writeUInt32LE(36 + dataBytes, 4);
  buffer.write('WAVE', 8, 'ascii');
  buffer.write('fmt ', 12, 'ascii');
  buffer.writeUInt32LE(16, 16);
  buffer.writeUInt16LE(1, 20);
  buffer.writeUInt16LE(channelCount, 22);
  buffer.writeUInt32LE(sampleRate, 24);
  buffer.writeUInt32LE(sampleRate * blockAlign, 28);
  buffer.writeUInt16LE(blockAlign, 32);
  buffer.writeUInt16LE(16, 34);
  buffer.write('data', 36, 'ascii');
  buffer.writeUInt32LE(dataBytes, 40);
  let offset = WAV_HEADER_BYTES;
  for (let frame = 0; frame < frames; frame += 1) {
    for (let channel = 0; channel < channelCount; channel += 1) {
      const value = channels[channel][frame];
      // A synthesis fault must not end up in a committed file as silence or noise.
      if (!Number.isFinite(value)) throw new Error(`sample ${frame} of channel ${channel} is not a number`);
      buffer.writeInt16LE(toInt16(value), offset);
      offset += 2;
    }
  }
  return buffer;
}

/**
 * Reads back a WAV written in the plain form above. Returns the header fields as found and the
 * samples as one Int16Array per channel; throws when the file is not that form.
 */
export function parseWav16(bytes) {
  const buffer = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (buffer.length < WAV_HEADER_BYTES) throw new Error('shorter than a WAV header');
  const tag = (offset) => buffer.toString('ascii', offset, offset + 4);
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE' || tag(12) !== 'fmt ' || tag(36) !== 'data') {
    throw new Error('not a plain RIFF/WAVE file');
  }
  const header = {
    riffSize: buffer.readUInt32LE(4),
    fmtSize: buffer.readUInt32LE(16),
    format: buffer.readUInt16LE(20),
    channelCount: buffer.readUInt16LE(22),
    sampleRate: buffer.readUInt32LE(24),
    byteRate: buffer.readUInt32LE(28),
    blockAlign: buffer.readUInt16LE(32),
    bitsPerSample: buffer.readUInt16LE(34),
    dataSize: buffer.readUInt32LE(40),
  };
  if (header.format !== 1 || header.bitsPerSample !== 16 || header.channelCount < 1) {
    throw new Error('not 16-bit PCM');
  }
  if (header.dataSize > buffer.length - WAV_HEADER_BYTES) throw new Error('data chunk runs past the end');
  const frames = Math.floor(header.dataSize / (2 * header.channelCount));
  const channels = [];
  for (let channel = 0; channel < header.channelCount; channel += 1) {
    channels.push(new Int16Array(frames));
  }
  let offset = WAV_HEADER_BYTES;
  for (let frame = 0; frame < frames; frame += 1) {
    for (let channel = 0; channel < header.channelCount; channel += 1) {
      channels[channel][frame] = buffer.readInt16LE(offset);
      offset += 2;
    }
  }
  return { ...header, frames, channels };
}

// Encoding the courtyard with Debian's lame. The committed soundscape was made with lame 3.100;
// another version encodes the same input to different bytes, so the generator says so.

import { spawnSync } from 'node:child_process';

export const LAME_VERSION = '3.100';
export const SOUNDSCAPE_TITLE = 'Kibbo Courtyard';
export const SOUNDSCAPE_ARTIST = 'Kibbo Studio';

/**
 * Constant 192 kbit/s, lame's high-quality search, joint stereo; an ID3v2.3 tag with our title
 * and artist in front and no ID3v1 tag behind (the plug-in's stream check accepts one, but it
 * is 128 bytes of nothing for us). The Info frame stays: the decoder reads the stream length
 * from it.
 */
export function lameArguments(inputWav, outputMp3) {
  return [
    '--quiet', '--cbr', '-b', '192', '-q', '2', '-m', 'j', '--noreplaygain',
    '--id3v2-only', '--id3v2-latin1', '--tt', SOUNDSCAPE_TITLE, '--ta', SOUNDSCAPE_ARTIST,
    inputWav, outputMp3,
  ];
}

/** The first line of `lame --version`, or null when lame cannot be run. */
export function lameVersionLine(command = 'lame') {
  const result = spawnSync(command, ['--version'], { encoding: 'utf8' });
  if (result.error || result.status !== 0) return null;
  return result.stdout.split('\n').find((line) => line.trim() !== '') ?? '';
}

export function encodeMp3(inputWav, outputMp3, command = 'lame') {
  const result = spawnSync(command, lameArguments(inputWav, outputMp3), { encoding: 'utf8' });
  if (result.error) {
    throw new Error(`cannot run ${command} (install the Debian package "lame"): ${result.error.message}`);
  }
  if (result.status !== 0) {
    throw new Error(`${command} failed with status ${result.status}: ${result.stderr.trim()}`);
  }
}

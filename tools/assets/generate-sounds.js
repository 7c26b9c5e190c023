#!/usr/bin/env node
// Makes the plug-in's six embedded sounds from nothing but seeds:
//
//   node tools/assets/generate-sounds.js [outDir]      (default: native/resources)
//
// Five effect WAVs (16-bit stereo, 44.1 kHz) and "soundscape.mp3" (the courtyard ambience,
// encoded with lame). The same seeds and the same lame give the same bytes on every run, so the
// committed files can always be checked against this script.

import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { fadeEdges } from './dsp.js';
import { EFFECTS, EFFECT_RATE, renderEffect } from './effects.js';
import { LAME_VERSION, encodeMp3, lameVersionLine } from './lame.js';
import { checkMp3Stream } from './mp3-stream-check.js';
import {
  SOUNDSCAPE_AUDIO_FRAMES, SOUNDSCAPE_RATE, renderCourtyard,
} from './soundscape.js';
import { encodeWav16 } from './wav.js';

const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const DEFAULT_OUT_DIR = join(REPO_ROOT, 'native', 'resources');
export const SOUNDSCAPE_FILE = 'soundscape.mp3';
const SOUNDSCAPE_SEED = 0xc0a7a2d;
// The stream's very first and last samples ease in and out; the loop's cross-fade hides both.
const SOUNDSCAPE_EDGE_FADE = Math.round(SOUNDSCAPE_RATE * 0.01);

/** Writes beside the target and moves it over, so a failed run never leaves half a file. */
function replaceFile(path, bytes) {
  const temporary = `${path}.tmp-${process.pid}`;
  writeFileSync(temporary, bytes);
  renameSync(temporary, path);
}

export function writeEffects(outDir) {
  return EFFECTS.map((effect) => {
    const channels = renderEffect(effect);
    const bytes = encodeWav16({ sampleRate: EFFECT_RATE, channels });
    replaceFile(join(outDir, effect.file), bytes);
    return { file: effect.file, bytes: bytes.length, frames: channels[0].length };
  });
}

export function writeSoundscape(outDir, { lame = 'lame' } = {}) {
  const channels = renderCourtyard({ seed: SOUNDSCAPE_SEED });
  fadeEdges(channels, SOUNDSCAPE_EDGE_FADE, SOUNDSCAPE_EDGE_FADE);
  const workDir = mkdtempSync(join(tmpdir(), 'kibbo-soundscape-'));
  const target = join(outDir, SOUNDSCAPE_FILE);
  const encoded = `${target}.tmp-${process.pid}`;
  try {
    const wavPath = join(workDir, 'courtyard.wav');
    writeFileSync(wavPath, encodeWav16({ sampleRate: SOUNDSCAPE_RATE, channels }));
    encodeMp3(wavPath, encoded, lame);
    const bytes = readFileSync(encoded);
    const stream = checkMp3Stream(bytes);
    if (!stream.valid) throw new Error(`lame wrote a stream that fails the check: ${stream.reason}`);
    // The loop length was worked out for this many frames (the Info frame is one more).
    if (stream.frames !== SOUNDSCAPE_AUDIO_FRAMES + 1 || stream.id3v1 || stream.sampleRate !== SOUNDSCAPE_RATE
      || stream.channels !== 2) {
      throw new Error(`unexpected stream from lame: ${JSON.stringify(stream)}`);
    }
    renameSync(encoded, target);
    return {
      file: SOUNDSCAPE_FILE,
      bytes: bytes.length,
      inputFrames: channels[0].length,
      mp3Frames: stream.frames,
      totalSamples: stream.totalSamples,
    };
  } finally {
    rmSync(workDir, { recursive: true, force: true });
    rmSync(encoded, { force: true });
  }
}

export function generateSounds(outDir = DEFAULT_OUT_DIR, options = {}) {
  mkdirSync(outDir, { recursive: true });
  return { effects: writeEffects(outDir), soundscape: writeSoundscape(outDir, options) };
}

function main() {
  const outDir = process.argv[2] ? resolve(process.argv[2]) : DEFAULT_OUT_DIR;
  const version = lameVersionLine();
  if (version === null) {
    console.error('lame is not installed (Debian package "lame"); it encodes soundscape.mp3.');
    process.exit(1);
  }
  if (!version.includes(LAME_VERSION)) {
    console.error(`warning: ${version.trim()} is not lame ${LAME_VERSION}; soundscape.mp3 will differ from the committed one.`);
  }
  const started = process.hrtime.bigint();
  const result = generateSounds(outDir);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  for (const effect of result.effects) {
    console.log(`${effect.file.padEnd(16)} ${String(effect.bytes).padStart(9)} bytes  ${effect.frames} frames`);
  }
  const scape = result.soundscape;
  console.log(`${scape.file.padEnd(16)} ${String(scape.bytes).padStart(9)} bytes  ${scape.mp3Frames} MP3 frames, `
    + `${scape.totalSamples} samples (${(scape.totalSamples / SOUNDSCAPE_RATE).toFixed(2)} s)`);
  console.log(`written to ${outDir} in ${seconds.toFixed(1)} s`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main();
}

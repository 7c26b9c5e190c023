// Rebuilds every sound into a scratch folder and compares it with the committed file byte for
// byte. Needs lame (Debian package "lame", in the project's system packages).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LAME_VERSION, lameVersionLine } from './lame.js';

const HERE = dirname(fileURLToPath(import.meta.url));
const RESOURCES = resolve(HERE, '..', '..', 'native', 'resources');
const FILES = ['bell-one.wav', 'bell-two.wav', 'footstep.wav', 'soundscape.mp3', 'turn-orange.wav', 'turn-red.wav'];

test('the generator reproduces the committed sounds byte for byte', () => {
  const version = lameVersionLine();
  assert.ok(version !== null, 'lame is not installed (Debian package "lame")');
  assert.ok(version.includes(LAME_VERSION), `the committed soundscape was encoded by lame ${LAME_VERSION}, found: ${version}`);
  const outDir = mkdtempSync(join(tmpdir(), 'kibbo-sounds-'));
  try {
    const run = spawnSync(process.execPath, [join(HERE, 'generate-sounds.js'), outDir], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, /soundscape\.mp3 +\d+ bytes/);
    assert.deepEqual(readdirSync(outDir).sort(), FILES, 'exactly the six files, no leftovers');
    for (const file of FILES) {
      const made = readFileSync(join(outDir, file));
      const committed = readFileSync(join(RESOURCES, file));
      assert.equal(made.length, committed.length, `${file}: size`);
      assert.ok(made.equals(committed), `${file}: bytes differ from the committed file`);
    }
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
});

test('the generator refuses to run without lame instead of leaving a partial set', () => {
  const outDir = mkdtempSync(join(tmpdir(), 'kibbo-sounds-'));
  try {
    const run = spawnSync(process.execPath, [join(HERE, 'generate-sounds.js'), outDir], {
      encoding: 'utf8',
      env: { ...process.env, PATH: '/nonexistent' },
    });
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /lame/);
    assert.deepEqual(readdirSync(outDir), []);
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
});

// The LV2 build in a real LV2 host: Ardour's headless session tool records a take, the plug-in
// goes on the track with a state saved by the VST3 build, the session is saved, and Ardour's
// export tool reopens it and renders it. The render must be what the VST3 build made of the same
// take with the same state, and the state Ardour saved must hold the parameters that were set.
//
//   node --test tests/lv2/ardour.test.js      (KIBBO_BUILD_DIR names the build; needs Ardour 7)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');
const build = process.env.KIBBO_BUILD_DIR || path.join(root, 'build');
const artefacts = path.join(build, 'native/Kibbo_artefacts/Release');
const vst3 = path.join(artefacts, 'VST3/Kibbo Games.vst3');
const lv2Folder = path.join(artefacts, 'LV2');
const host = path.join(build, 'tools/host/kibbo-host_artefacts/Release/kibbo-host');
const uri = fs.readFileSync(path.join(lv2Folder, 'Kibbo Games.lv2/manifest.ttl'), 'utf8').match(/<([^>]+)>\s+a lv2:Plugin/)[1];

/** The samples of a WAV file, one Float32Array per channel (16/24/32-bit integer or 32-bit float). */
function readWav(file) {
  const bytes = fs.readFileSync(file);
  let format = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      format = { tag: bytes.readUInt16LE(body), channels: bytes.readUInt16LE(body + 2), bits: bytes.readUInt16LE(body + 14) };
      if (format.tag === 0xfffe) format.tag = bytes.readUInt16LE(body + 24);
    } else if (id === 'data') {
      const { tag, channels, bits } = format;
      const width = bits / 8;
      const frames = Math.floor(size / (width * channels));
      const out = Array.from({ length: channels }, () => new Float32Array(frames));
      for (let i = 0; i < frames; i += 1) {
        for (let c = 0; c < channels; c += 1) {
          const p = body + (i * channels + c) * width;
          out[c][i] = tag === 3 ? bytes.readFloatLE(p) : bytes.readIntLE(p, width) / 2 ** (bits - 1);
        }
      }
      return out;
    }
    at = body + size + (size % 2);
  }
  throw new Error(`${file}: no audio data`);
}

/** A 32-bit float WAV of the given channels. */
function writeFloatWav(file, channels, sampleRate) {
  const frames = channels[0].length;
  const data = Buffer.alloc(frames * channels.length * 4);
  for (let i = 0; i < frames; i += 1) {
    channels.forEach((samples, c) => data.writeFloatLE(samples[i], (i * channels.length + c) * 4));
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);
  header.writeUInt16LE(channels.length, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * channels.length * 4, 28);
  header.writeUInt16LE(channels.length * 4, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([header, data]));
}

/** Ardour's session tool on one step of tests/lv2/ardour-session.lua. */
function ardour(env, step, extra = {}) {
  const result = spawnSync('ardour7-lua', [path.join(root, 'tests/lv2/ardour-session.lua')], {
    env: { ...env, KIBBO_STEP: step, ...extra }, encoding: 'utf8', timeout: 120000,
  });
  const output = `${result.stdout}\n${result.stderr}`;
  assert.match(output, new RegExp(`DONE ${step}`), `ardour7-lua ${step}:\n${output}`);
  return output;
}

test('Ardour renders the LV2 build with a VST3 state as the VST3 build renders it, and keeps that state across save and reopen', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-ardour-'));
  try {
    // Ardour's settings and the preset go in a home of the test's own; the built bundle is found
    // by LV2_PATH, never an installed copy.
    const home = path.join(work, 'home');
    const presets = path.join(work, 'presets');
    fs.mkdirSync(home);
    // The framework's message thread in the plug-in opens an X display as it starts, ":0.0" when
    // DISPLAY is unset; on this machine that can be another test's Xvfb, whose end then ends
    // Ardour with it. A display nobody serves keeps the plug-in headless, as on a render server.
    const env = {
      ...process.env, HOME: home, LV2_PATH: `${presets}:${lv2Folder}`, DISPLAY: ':64999',
      KIBBO_SESSION_DIR: path.join(work, 'session'), KIBBO_SESSION: 'kibbo', KIBBO_PLUGIN_URI: uri,
    };

    ardour(env, 'record');
    // One mono file a side, in the session's interchange folder.
    const files = fs.readdirSync(path.join(work, 'session/interchange'), { recursive: true });
    const [left, right] = ['L', 'R'].map((side) => {
      const file = files.find((name) => name.endsWith(`%${side}.wav`));
      assert.ok(file, `no ${side} take among ${files.join(', ')}`);
      return readWav(path.join(work, 'session/interchange', file))[0];
    });
    assert.ok(left.length > 48000, `a take of ${left.length} samples`);
    const take = path.join(work, 'take.wav');
    writeFloatWav(take, [left, right], 48000);

    // The VST3 build renders the take and says what it saved for these settings.
    const settings = ['colorEnabled=1', 'colorStyle=Tape', 'colorDrive=9', 'colorMix=0.8', 'colorCutoff=12000'];
    const vst3Render = path.join(work, 'vst3.wav');
    const stateFile = path.join(work, 'state.txt');
    execFileSync(host, ['process', vst3, take, vst3Render, ...settings.flatMap((s) => ['--set', s]), '--state-out', stateFile]);
    const state = fs.readFileSync(stateFile, 'utf8').trim();

    // That state as an LV2 preset: the form an LV2 host saves the plug-in's state in.
    const bundle = path.join(presets, 'kibbo-vst3-state.lv2');
    fs.mkdirSync(bundle, { recursive: true });
    const prefixes = '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
      + '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n';
    fs.writeFileSync(path.join(bundle, 'manifest.ttl'), `${prefixes}<urn:kibbo-test:vst3-state>\n\ta pset:Preset ;\n`
      + `\tlv2:appliesTo <${uri}> ;\n\trdfs:seeAlso <preset.ttl> .\n`);
    fs.writeFileSync(path.join(bundle, 'preset.ttl'), `${prefixes}<urn:kibbo-test:vst3-state>\n\ta pset:Preset ;\n`
      + `\tlv2:appliesTo <${uri}> ;\n\trdfs:label "VST3 state" ;\n\tstate:state [\n\t\t<${uri}:StateString> "${state}"\n\t] .\n`);

    ardour(env, 'add-plugin', { KIBBO_PRESET: 'VST3 state' });

    // What Ardour saved for the plug-in carries the VST3 build's state as it was.
    const savedStates = execFileSync('find', [path.join(work, 'session/plugins'), '-name', 'state.ttl'], { encoding: 'utf8' }).trim().split('\n');
    assert.equal(savedStates.length, 1, 'one saved plug-in state');
    assert.ok(fs.readFileSync(savedStates[0], 'utf8').includes(`"${state}"`), 'the saved state is the one loaded');

    // Ardour's export tool opens the saved session afresh and renders it. In two CI runs (of
    // dozens of runs) it stalled after "Writing" and never rendered a block, both times while
    // other tests loaded the plug-in beside it; the cause is not known. A stalled export is
    // started once more and says so; one that stalls twice, or fails, fails the test.
    const exported = path.join(work, 'ardour.wav');
    const exportSession = () => spawnSync('ardour7-export', ['-b', 'float', '-o', exported, path.join(work, 'session'), 'kibbo'], {
      env, encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL',
    });
    let exportRun = exportSession();
    if (exportRun.status === null) {
      console.log(`ardour7-export stalled; its output so far:\n${exportRun.stdout}\n${exportRun.stderr}\nstarting it once more`);
      exportRun = exportSession();
    }
    assert.equal(exportRun.status, 0, `${exportRun.stdout}\n${exportRun.stderr}`);

    // Ardour starts the freshly loaded plug-in at the export's first sample, where the VST3 render
    // ran it on silence first, so their first moments differ while the controls settle (about
    // 0.16 s here); from a quarter of a second on, the two must give the same samples.
    const expected = readWav(vst3Render);
    const rendered = readWav(exported);
    assert.equal(rendered.length, 2);
    assert.equal(rendered[0].length, expected[0].length, 'Ardour rendered the whole take');
    const settled = 12000;
    let worst = 0;
    let coloured = 0;
    for (let c = 0; c < 2; c += 1) {
      for (let i = settled; i < expected[c].length; i += 1) {
        worst = Math.max(worst, Math.abs(rendered[c][i] - expected[c][i]));
        coloured = Math.max(coloured, Math.abs(expected[c][i] - (c === 0 ? left : right)[i]));
      }
    }
    assert.ok(coloured > 0.01, 'the state colours the sound (the render is not the take)');
    assert.ok(worst <= 1e-6, `Ardour's render differs from the VST3 build's by up to ${worst}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

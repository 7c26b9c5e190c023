import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { buildPage, parseModule, BuildError } from './build-page.js';
import { REGISTRY, ICON_IDS } from './registry.js';

const SCRIPT = fileURLToPath(new URL('./build-page.js', import.meta.url));
const REAL_WEB = fileURLToPath(new URL('..', import.meta.url));

const SKELETON = '<!doctype html>\n<html><head><!-- build:styles --></head>\n<body><!-- build:icons -->\n<main></main>\n<!-- build:modules -->\n</body></html>\n';
const ICONS = `<svg>${ICON_IDS.map((id) => `<symbol id="${id}"></symbol>`).join('')}</svg>`;

function makeTree(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-build-'));
  const all = { 'document.html': SKELETON, 'icons.svg': ICONS, ...files };
  for (const [name, text] of Object.entries(all)) {
    if (text === null) continue;
    const file = path.join(dir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
  }
  return dir;
}

function scriptOf(html) {
  const match = /<script type="module">\n([\s\S]*)<\/script>/.exec(html);
  assert.ok(match, 'module script present');
  return match[1];
}

// Runs the built registry as a plain script and hands back its export objects.
function runRegistry(html, globals = {}) {
  const context = vm.createContext({ ...globals });
  vm.runInContext(`${scriptOf(html)}\nglobalThis.__out = __modules;`, context);
  return context.__out;
}

function buildError(files) {
  const dir = makeTree(files);
  try {
    buildPage({ webDir: dir });
  } catch (error) {
    assert.ok(error instanceof BuildError, `a BuildError, got ${error}`);
    return error.message;
  }
  assert.fail('the build should have failed');
  return '';
}

test('the registry lists the 34 modules with the application last', () => {
  assert.equal(REGISTRY.length, 34);
  assert.equal(new Set(REGISTRY).size, 34);
  assert.equal(REGISTRY[REGISTRY.length - 1], 'app');
  assert.deepEqual(REGISTRY.slice(5, 8), ['tools/track-color', 'engine', 'profile']);
});

test('present modules are registered in registry order and absent ones are left out', () => {
  const dir = makeTree({
    'app.js': "import { twice } from './engine.js';\nimport { label } from './profile.js';\nexport const result = label(twice(21));\n",
    'profile.js': "import { twice } from './engine.js';\nexport function label(n) { return `#${twice(n) / 2}`; }\n",
    'engine.js': 'export function twice(n) { return n * 2; }\n',
    'tools/track-color.js': 'export const COLOR = "acid";\n',
  });
  const { html, modules } = buildPage({ webDir: dir });
  assert.deepEqual(modules, ['tools/track-color', 'engine', 'profile', 'app']);
  const keys = [...scriptOf(html).matchAll(/^__modules\["([^"]+)"\] = /gm)].map((m) => m[1]);
  assert.deepEqual(keys, [
    'file:///kibbo/web/tools/track-color.js', 'file:///kibbo/web/engine.js',
    'file:///kibbo/web/profile.js', 'file:///kibbo/web/app.js',
  ]);
  assert.ok(scriptOf(html).startsWith('const __modules = Object.create(null);\n'));
  const registry = runRegistry(html);
  assert.equal(registry['file:///kibbo/web/app.js'].result, '#42');
  assert.equal(Object.getPrototypeOf(registry), null);
});

test('imports become destructuring reads and exports the returned object', () => {
  const dir = makeTree({
    'engine.js': [
      'const hidden = 1;',
      'export const a = 1, b = [2, 3].map((x) => x + hidden), c = { d: 4 };',
      'export async function later() { return a; }',
      'export function* counter() { yield a; }',
      'export class Box {}',
      'function inner() { return "inner"; }',
      'export { inner, inner as alias };',
      '',
    ].join('\n'),
    'app.js': "import {\n  a,\n  b as bee,\n  alias,\n} from './engine.js';\nexport const total = a + bee[0] + bee[1] + alias().length;\n",
  });
  const { html } = buildPage({ webDir: dir });
  const script = scriptOf(html);
  assert.match(script, /const \{ a, b: bee, alias \} = __modules\["file:\/\/\/kibbo\/web\/engine.js"\];/);
  assert.match(script, /return \{ a, b, c, later, counter, Box, inner, alias: inner \};/);
  assert.doesNotMatch(script, /\bexport\b/);
  assert.doesNotMatch(script, /\bimport\b/);
  const registry = runRegistry(html);
  const engine = registry['file:///kibbo/web/engine.js'];
  assert.deepEqual(Object.keys(engine), ['a', 'b', 'c', 'later', 'counter', 'Box', 'inner', 'alias']);
  assert.equal(registry['file:///kibbo/web/app.js'].total, 1 + 3 + 4 + 5);
});

test('parts of the application are joined into its one entry', () => {
  const dir = makeTree({
    'engine.js': 'export const base = 10;\n',
    'app.js': "import { fromA } from './app/a.js';\nimport { fromB } from './app/b.js';\nexport const sum = fromA + fromB;\n",
    'app/a.js': "import { base } from '../engine.js';\nimport { shared } from './shared.js';\nexport const fromA = base + shared;\n",
    'app/b.js': "import { shared } from './shared.js';\nexport const fromB = shared * 2;\n",
    'app/shared.js': 'export const shared = 1;\n',
    'app/unused.js': 'export const neverImported = 1;\n',
  });
  const { html } = buildPage({ webDir: dir });
  const script = scriptOf(html);
  assert.equal((script.match(/^__modules\[/gm) || []).length, 2);
  const parts = [...script.matchAll(/^__parts\["([^"]+)"\] = /gm)].map((m) => m[1]);
  assert.deepEqual(parts, ['app/shared.js', 'app/a.js', 'app/b.js']);
  assert.doesNotMatch(script, /neverImported/);
  assert.equal(runRegistry(html)['file:///kibbo/web/app.js'].sum, 11 + 2);
});

test('style sheets come in file-name order, then per module in registry order', () => {
  const dir = makeTree({
    'styles/b.css': '.b {}\n',
    'styles/a.css': '.a {}\n',
    'engine.js': 'export const x = 1;\n',
    'engine.css': '.engine {}\n',
    'tools/track-color.js': 'export const y = 1;\n',
    'tools/track-color.css': '.color {}\n',
    'app.js': "import { z } from './app/part.js';\nexport { z };\n",
    'app/part.js': 'export const z = 1;\n',
    'app/z.css': '.app-z {}\n',
    'app/m.css': '.app-m {}\n',
    'profile.css': '.orphan-without-module {}\n',
  });
  const { html } = buildPage({ webDir: dir });
  const order = [...html.matchAll(/^\.([a-z-]+) \{\}$/gm)].map((m) => m[1]);
  assert.deepEqual(order, ['a', 'b', 'color', 'engine', 'app-m', 'app-z']);
  assert.equal((html.match(/<style>/g) || []).length, 1);
});

test('lexing is not fooled by strings, templates, comments and regular expressions', () => {
  const source = [
    "const s = \"import { x } from './nope.js'\";",
    "const t = `export default ${ { a: '}' }.a } import('x')`;",
    '// export default 1',
    '/* import * as all from "./x.js" */',
    'const r = /export default [/]\\//g;',
    'const q = 4 / 2 / 1;',
    'const o = { import: 1, export: 2 };',
    'class Loader { import(files) { return files; } }',
    'const n = o.import + o.export;',
    'export const ok = [s, t, r, q, n, new Loader().import(5)];',
    '',
  ].join('\n');
  const parsed = parseModule(source, 'web/engine.js');
  assert.deepEqual(parsed.imports, []);
  assert.deepEqual(parsed.exports, [{ exported: 'ok', local: 'ok' }]);
  const html = buildPage({ webDir: makeTree({ 'engine.js': source }) }).html;
  const ok = runRegistry(html)['file:///kibbo/web/engine.js'].ok;
  assert.equal(ok[0], "import { x } from './nope.js'");
  assert.equal(ok[1], "export default } import('x')");
  assert.equal(ok[3], 2);
  assert.equal(ok[5], 5);
});

test('unsupported module syntax is refused with the file and line', () => {
  const cases = [
    ['export default function () {}', /engine\.js:2: default exports/],
    ['export { x as default };', /engine\.js:2: default exports/],
    ['import * as all from "./sample-processing.js";', /engine\.js:2: import \*/],
    ['import thing from "./sample-processing.js";', /engine\.js:2: default imports/],
    ['import "./sample-processing.js";', /engine\.js:2: side-effect imports/],
    ['const m = import("./sample-processing.js");', /engine\.js:2: dynamic import/],
    ['function f() { return import("./x.js"); }', /engine\.js:2: dynamic import/],
    ['const u = import.meta.url;', /engine\.js:2: import\.meta/],
    ['export * from "./sample-processing.js";', /engine\.js:2: export \*/],
    ['export { x } from "./sample-processing.js";', /engine\.js:2: re-exports/],
    ['export const { a, b } = { a: 1, b: 2 };', /engine\.js:2: destructuring exports/],
    ['const data = await Promise.resolve(1);', /engine\.js:2: top-level await/],
    ['import { x } from "https://example.com/x.js";', /must be a relative path/],
    ['import { x } from "./sample-processing";', /must name a \.js file/],
    ['import { x } from "../outside.js";', /lies outside web/],
    ['export const x = 1;\nexport { x };', /"x" is exported twice/],
    ['const s = "never closed;', /engine\.js:2: unterminated string/],
  ];
  for (const [line, pattern] of cases) {
    const message = buildError({ 'sample-processing.js': 'export const x = 1;\n', 'engine.js': `// engine\n${line}\n` });
    assert.match(message, pattern, line);
  }
  // An async arrow at the top level may await; that is not a top-level await.
  assert.doesNotThrow(() => parseModule('export const f = async () => await 1;\n'));
});

test('imports must point at modules registered earlier and present', () => {
  const cases = [
    [{ 'engine.js': "import { x } from './profile.js';\nexport const y = x;\n", 'profile.js': 'export const x = 1;\n' },
      /web\/engine\.js:1: imports web\/profile\.js, which is registered after web\/engine\.js/],
    [{ 'engine.js': "import { x } from './tools/track-color.js';\nexport const y = x;\n" },
      /imports web\/tools\/track-color\.js, which is not present/],
    [{ 'engine.js': "import { x } from './helpers.js';\nexport const y = x;\n", 'helpers.js': 'export const x = 1;\n' },
      /neither a registry module nor a part of web\/engine\.js/],
    [{ 'engine.js': "import { x } from './app/part.js';\nexport const y = x;\n", 'app/part.js': 'export const x = 1;\n' },
      /neither a registry module nor a part of web\/engine\.js/],
    [{ 'engine.js': "import { nope } from './tools/track-color.js';\n", 'tools/track-color.js': 'export const x = 1;\n' },
      /web\/tools\/track-color\.js does not export "nope"/],
    [{ 'app.js': "import { x } from './app/missing.js';\n" }, /missing file web\/app\/missing\.js/],
    [{ 'app.js': "import { x } from './app/a.js';\n", 'app/a.js': "import { y } from './b.js';\nexport const x = 1;\n", 'app/b.js': "import { x } from './a.js';\nexport const y = 1;\n" },
      /circular import of web\/app\/a\.js/],
    [{ 'app.js': "import { x } from './app/a.js';\n", 'app/a.js': "import { y } from '../app.js';\nexport const x = 1;\n" },
      /imports its own module web\/app\.js/],
  ];
  for (const [files, pattern] of cases) assert.match(buildError(files), pattern);
});

test('a missing skeleton, icon library or marker stops the build', () => {
  assert.match(buildError({ 'document.html': null }), /missing file web\/document\.html/);
  assert.match(buildError({ 'icons.svg': null }), /missing file web\/icons\.svg/);
  assert.match(buildError({ 'icons.svg': '<svg><symbol id="i-grid"></symbol></svg>' }), /"i-play" is missing/);
  assert.match(buildError({ 'document.html': '<html><!-- build:styles --><!-- build:icons --></html>' }), /<!-- build:modules --> exactly once, found 0/);
  assert.match(buildError({ 'document.html': `${SKELETON}<!-- build:icons -->` }), /<!-- build:icons --> exactly once, found 2/);
  assert.match(buildError({ 'engine.js': 'export const tag = "</script>";\n' }), /<\/script/);
  assert.match(buildError({ 'styles/a.css': '/* </style> */\n' }), /<\/style/);
});

test('the command writes byte-identical output and fails loudly', () => {
  const dir = makeTree({
    'engine.js': 'export const x = 1;\n',
    'app.js': "import { x } from './engine.js';\nexport const y = x;\n",
    'styles/base.css': 'body { color: red; }\r\n',
  });
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-out-'));
  const first = path.join(out, 'one', 'index.html');
  const second = path.join(out, 'two', 'index.html');
  const depfile = path.join(out, 'index.d');
  for (const [file, extra] of [[first, ['--depfile', depfile]], [second, []]]) {
    const run = spawnSync(process.execPath, [SCRIPT, file, '--web', dir, ...extra], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
  }
  assert.ok(fs.readFileSync(first).equals(fs.readFileSync(second)));
  assert.doesNotMatch(fs.readFileSync(first, 'utf8'), /\r/);
  const deps = fs.readFileSync(depfile, 'utf8');
  for (const name of ['engine.js', 'app.js', 'base.css', 'document.html', 'icons.svg', 'build-page.js', 'registry.js']) {
    assert.ok(deps.includes(name), `depfile names ${name}`);
  }

  fs.writeFileSync(path.join(dir, 'engine.js'), 'export default 1;\n');
  const failing = spawnSync(process.execPath, [SCRIPT, path.join(out, 'bad.html'), '--web', dir], { encoding: 'utf8' });
  assert.equal(failing.status, 1);
  assert.match(failing.stderr, /^build-page: web\/engine\.js:1: default exports/);
  assert.equal(fs.existsSync(path.join(out, 'bad.html')), false);

  const usage = spawnSync(process.execPath, [SCRIPT], { encoding: 'utf8' });
  assert.equal(usage.status, 1);
  assert.match(usage.stderr, /usage: node web\/build\/build-page\.js <output\.html>/);
});

test('the repository page builds and its registry follows the order', () => {
  const first = buildPage({ webDir: REAL_WEB });
  const second = buildPage({ webDir: REAL_WEB });
  assert.equal(first.html, second.html);
  const indexes = first.modules.map((name) => REGISTRY.indexOf(name));
  assert.deepEqual(indexes, [...indexes].sort((a, b) => a - b));
  assert.match(first.html, /^<!doctype html>/i);
  assert.equal((first.html.match(/<script\b/g) || []).length, 1);
  assert.equal((first.html.match(/<style\b/g) || []).length, 1);
});

#!/usr/bin/env node
// Builds the one self-contained index.html from the page sources in web/:
//
//   node web/build/build-page.js <output.html> [--depfile <file.d>] [--web <dir>]
//
// The skeleton web/document.html gets one style element (web/styles/*.css by name, then each
// present module's sibling style sheet and its parts' style sheets in registry order), the icon
// library web/icons.svg, and one module script holding the `__modules` registry. Each ES module
// becomes one immediately run function: its imports turn into destructuring reads of earlier
// registry entries, `export` keywords are stripped and the function returns the exports. A module
// split into parts (web/app.js with web/app/*.js) is joined into its single registry entry.
//
// The same sources always give byte-identical output. Anything the registry cannot express
// (default exports, `import *`, dynamic import, a module imported before it is registered, a
// missing file) stops the build with a message naming the file and line.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { REGISTRY, ICON_IDS, moduleKey } from './registry.js';

export class BuildError extends Error {}

const MARKERS = Object.freeze({
  styles: '<!-- build:styles -->',
  icons: '<!-- build:icons -->',
  modules: '<!-- build:modules -->',
});

// ---------------------------------------------------------------------------------------------
// Tokenizer: just enough JavaScript lexing to find import and export statements at the top level
// without being fooled by strings, template literals, comments or regular expressions.

const PUNCTUATORS = [
  '>>>=', '...', '===', '!==', '**=', '<<=', '>>=', '>>>', '&&=', '||=', '??=',
  '=>', '==', '!=', '<=', '>=', '&&', '||', '??', '?.', '++', '--', '+=', '-=', '*=', '/=',
  '%=', '&=', '|=', '^=', '<<', '>>', '**',
];
const REGEX_AFTER_WORDS = new Set([
  'return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void', 'throw', 'case', 'do',
  'else', 'yield', 'await',
]);
const OPERATOR_WORDS = new Set(['in', 'instanceof', 'of', 'as', 'typeof', 'void', 'delete', 'new']);
const CLOSERS = { '}': '{', ')': '(', ']': '[' };

function lineAt(source, offset) {
  let line = 1;
  for (let i = 0; i < offset && i < source.length; i += 1) {
    if (source.charCodeAt(i) === 10) line += 1;
  }
  return line;
}

function isIdentStart(ch) {
  return /[A-Za-z_$#\\]/.test(ch) || ch.charCodeAt(0) >= 0x80;
}

function isIdentPart(ch) {
  return /[A-Za-z0-9_$\\]/.test(ch) || ch.charCodeAt(0) >= 0x80;
}

/**
 * Splits JavaScript source into tokens { type, value, start, end, nl, depth }. `depth` counts the
 * brackets, braces, parentheses and template substitutions around the token (0 = top level); `nl`
 * says whether a line break precedes it. Comments are skipped.
 */
export function tokenize(source, file = '<source>') {
  const tokens = [];
  const stack = [];
  let i = 0;
  let nl = false;
  const fail = (message, at) => {
    throw new BuildError(`${file}:${lineAt(source, at)}: ${message}`);
  };
  const push = (type, value, start, end, depth = stack.length) => {
    const previous = tokens[tokens.length - 1];
    tokens.push({
      type, value, start, end, nl, depth,
      afterDot: Boolean(previous && previous.type === 'punct' && (previous.value === '.' || previous.value === '?.')),
    });
    nl = false;
  };
  const regexAllowed = () => {
    const previous = tokens[tokens.length - 1];
    if (!previous) return true;
    if (previous.type === 'punct') return previous.value !== ')' && previous.value !== ']';
    if (previous.type === 'name') return REGEX_AFTER_WORDS.has(previous.value) && !previous.afterDot;
    return false;
  };
  // Reads template characters from `from` up to the closing backtick or the next `${`.
  const scanTemplate = (from, tokenStart) => {
    let j = from;
    while (j < source.length) {
      const ch = source[j];
      if (ch === '\\') { j += 2; continue; }
      if (ch === '`') {
        push('template', source.slice(tokenStart, j + 1), tokenStart, j + 1);
        return j + 1;
      }
      if (ch === '$' && source[j + 1] === '{') {
        push('template', source.slice(tokenStart, j + 2), tokenStart, j + 2);
        stack.push('${');
        return j + 2;
      }
      j += 1;
    }
    return fail('unterminated template literal', tokenStart);
  };

  while (i < source.length) {
    const ch = source[i];
    const code = source.charCodeAt(i);
    if (ch === '\n' || ch === '\r' || code === 0x2028 || code === 0x2029) { nl = true; i += 1; continue; }
    if (ch === ' ' || ch === '\t' || ch === '\v' || ch === '\f' || code === 0xa0 || code === 0xfeff) { i += 1; continue; }
    if (ch === '/' && source[i + 1] === '/') {
      while (i < source.length && source[i] !== '\n' && source[i] !== '\r') i += 1;
      continue;
    }
    if (ch === '/' && source[i + 1] === '*') {
      const close = source.indexOf('*/', i + 2);
      if (close < 0) fail('unterminated comment', i);
      if (/[\n\r\u2028\u2029]/.test(source.slice(i, close))) nl = true;
      i = close + 2;
      continue;
    }
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      while (j < source.length && source[j] !== ch) {
        if (source[j] === '\\') j += 1;
        else if (source[j] === '\n') fail('unterminated string', i);
        j += 1;
      }
      if (j >= source.length) fail('unterminated string', i);
      push('string', source.slice(i, j + 1), i, j + 1);
      i = j + 1;
      continue;
    }
    if (ch === '`') {
      i = scanTemplate(i + 1, i);
      continue;
    }
    if (/[0-9]/.test(ch) || (ch === '.' && /[0-9]/.test(source[i + 1] ?? ''))) {
      const match = /^(?:0[xXoObB][0-9a-fA-F_]+n?|(?:[0-9][0-9_]*\.?[0-9_]*|\.[0-9][0-9_]*)(?:[eE][+-]?[0-9_]+)?n?)/.exec(source.slice(i, i + 64));
      const end = i + match[0].length;
      push('number', source.slice(i, end), i, end);
      i = end;
      continue;
    }
    if (isIdentStart(ch)) {
      let j = i + 1;
      while (j < source.length && isIdentPart(source[j])) j += 1;
      push('name', source.slice(i, j), i, j);
      i = j;
      continue;
    }
    if (ch === '/' && regexAllowed()) {
      let j = i + 1;
      let inClass = false;
      while (j < source.length) {
        const c = source[j];
        if (c === '\\') { j += 2; continue; }
        if (c === '\n' || c === '\r') fail('unterminated regular expression', i);
        if (c === '[') inClass = true;
        else if (c === ']') inClass = false;
        else if (c === '/' && !inClass) break;
        j += 1;
      }
      if (j >= source.length) fail('unterminated regular expression', i);
      j += 1;
      while (j < source.length && /[a-z]/.test(source[j])) j += 1;
      push('regex', source.slice(i, j), i, j);
      i = j;
      continue;
    }
    if (ch === '}' && stack[stack.length - 1] === '${') {
      stack.pop();
      i = scanTemplate(i + 1, i);
      continue;
    }
    if (ch === '{' || ch === '(' || ch === '[') {
      push('punct', ch, i, i + 1);
      stack.push(ch);
      i += 1;
      continue;
    }
    if (ch === '}' || ch === ')' || ch === ']') {
      if (stack[stack.length - 1] !== CLOSERS[ch]) fail(`unbalanced "${ch}"`, i);
      stack.pop();
      push('punct', ch, i, i + 1);
      i += 1;
      continue;
    }
    const long = PUNCTUATORS.find((p) => source.startsWith(p, i));
    const value = long ?? ch;
    push('punct', value, i, i + value.length);
    i += value.length;
  }
  if (stack.length > 0) fail(`unclosed "${stack[stack.length - 1]}"`, source.length);
  return tokens;
}

// ---------------------------------------------------------------------------------------------
// Module parsing: imports, exports, and the edits that turn the module into a function body.

function canEndExpression(token) {
  if (!token) return false;
  if (token.type === 'name') return !OPERATOR_WORDS.has(token.value) && !REGEX_AFTER_WORDS.has(token.value);
  if (token.type === 'punct') return [')', ']', '}', '++', '--'].includes(token.value);
  if (token.type === 'template') return token.value.endsWith('`');
  return true;
}

function startsStatement(token) {
  if (token.type === 'name') return !OPERATOR_WORDS.has(token.value);
  return token.type === 'string' || token.type === 'number' || token.type === 'template';
}

function stringValue(token, fail) {
  const inner = token.value.slice(1, -1);
  if (inner.includes('\\')) fail('import paths must not contain escapes', token.start);
  return inner;
}

/**
 * Finds a module's imports and exports. Returns { imports, exports, edits }: imports as
 * { specifier, names: [{ imported, local }], start }, exports as { exported, local }, and the
 * source ranges to cut (the import statements, `export` keywords and export lists).
 */
export function parseModule(source, file = '<module>') {
  const tokens = tokenize(source, file);
  const fail = (message, at) => {
    throw new BuildError(`${file}:${lineAt(source, at)}: ${message}`);
  };
  const imports = [];
  const exports = [];
  const edits = [];
  const is = (token, type, value) => Boolean(token) && token.type === type && (value === undefined || token.value === value);
  const expect = (k, type, value, what) => {
    const token = tokens[k];
    if (!is(token, type, value)) fail(`expected ${what}`, token ? token.start : source.length);
    return token;
  };
  // Cuts a statement together with the spaces and the one line break that follow it.
  const cutStatement = (start, end) => {
    let stop = end;
    while (stop < source.length && (source[stop] === ' ' || source[stop] === '\t')) stop += 1;
    if (source[stop] === '\n') stop += 1;
    edits.push({ start, end: stop, text: '' });
  };
  // Reads `{ a, b as c }` from index k (at "{"); returns [list, index after "}"].
  const readSpecifierList = (k, keyword) => {
    const list = [];
    let j = k + 1;
    while (!is(tokens[j], 'punct', '}')) {
      const first = expect(j, 'name', undefined, `a name in the ${keyword} list`);
      if (first.value === 'default') fail(`default ${keyword}s are not supported`, first.start);
      let second = first;
      j += 1;
      if (is(tokens[j], 'name', 'as')) {
        second = expect(j + 1, 'name', undefined, 'a name after "as"');
        if (second.value === 'default') fail(`default ${keyword}s are not supported`, second.start);
        j += 2;
      }
      list.push([first.value, second.value]);
      if (is(tokens[j], 'punct', ',')) j += 1;
      else if (!is(tokens[j], 'punct', '}')) fail(`expected "," or "}" in the ${keyword} list`, tokens[j] ? tokens[j].start : source.length);
    }
    return [list, j + 1];
  };
  // Returns the index of the token that ends the statement beginning at k (inclusive).
  const statementEnd = (k) => {
    let j = k;
    while (j + 1 < tokens.length) {
      const next = tokens[j + 1];
      if (next.depth === 0 && next.type === 'punct' && next.value === ';') return j + 1;
      if (next.depth === 0 && next.nl && canEndExpression(tokens[j]) && startsStatement(next)) return j;
      j += 1;
    }
    return j;
  };

  for (let k = 0; k < tokens.length; k += 1) {
    const token = tokens[k];
    if (token.type !== 'name' || token.afterDot) continue;

    if (token.value === 'import') {
      const next = tokens[k + 1];
      if (is(next, 'punct', '.')) fail('import.meta is not supported', token.start);
      if (is(next, 'punct', '(')) {
        // `import(x) { … }` is a method called "import", not a dynamic import.
        let close = k + 1;
        while (close < tokens.length && !(tokens[close].value === ')' && tokens[close].depth === next.depth)) close += 1;
        if (is(tokens[close + 1], 'punct', '{')) continue;
        fail('dynamic import() is not supported', token.start);
      }
      if (token.depth > 0) continue;
      if (is(next, 'string')) fail('side-effect imports are not supported; import names', token.start);
      if (is(next, 'punct', '*')) fail('import * is not supported; import names', token.start);
      if (is(next, 'name')) fail('default imports are not supported; import names', token.start);
      expect(k + 1, 'punct', '{', '"{" after import');
      const [list, after] = readSpecifierList(k + 1, 'import');
      expect(after, 'name', 'from', '"from"');
      const where = expect(after + 1, 'string', undefined, 'a module path');
      let last = after + 1;
      const tail = tokens[last + 1];
      if (tail && !tail.nl && is(tail, 'name') && (tail.value === 'with' || tail.value === 'assert')) {
        fail('import attributes are not supported', tail.start);
      }
      if (is(tail, 'punct', ';')) last += 1;
      imports.push({
        specifier: stringValue(where, fail),
        names: list.map(([imported, local]) => ({ imported, local })),
        start: token.start,
      });
      cutStatement(token.start, tokens[last].end);
      k = last;
      continue;
    }

    if (token.value === 'await' && token.depth === 0) {
      let j = k - 1;
      let inAsync = false;
      while (j >= 0 && !(tokens[j].depth === 0 && tokens[j].type === 'punct' && (tokens[j].value === ';' || tokens[j].value === '}'))) {
        if (tokens[j].type === 'name' && tokens[j].value === 'async') inAsync = true;
        j -= 1;
      }
      if (!inAsync) fail('top-level await is not supported', token.start);
      continue;
    }

    if (token.value !== 'export' || token.depth > 0) continue;
    const next = tokens[k + 1];
    if (!next) fail('incomplete export', token.start);
    if (is(next, 'name', 'default')) fail('default exports are not supported; export names', token.start);
    if (is(next, 'punct', '*')) fail('export * is not supported', token.start);
    if (is(next, 'punct', '{')) {
      const [list, after] = readSpecifierList(k + 1, 'export');
      if (is(tokens[after], 'name', 'from')) fail('re-exports (export … from) are not supported', token.start);
      let last = after - 1;
      if (is(tokens[after], 'punct', ';')) last = after;
      for (const [local, exported] of list) exports.push({ exported, local });
      cutStatement(token.start, tokens[last].end);
      k = last;
      continue;
    }
    // export function / async function / function* / class / const / let / var
    edits.push({ start: token.start, end: next.start, text: '' });
    let j = k + 1;
    if (is(tokens[j], 'name', 'async') && is(tokens[j + 1], 'name', 'function')) j += 1;
    if (is(tokens[j], 'name', 'function') || is(tokens[j], 'name', 'class')) {
      let nameAt = j + 1;
      if (is(tokens[nameAt], 'punct', '*')) nameAt += 1;
      const name = expect(nameAt, 'name', undefined, 'a name for the exported declaration');
      exports.push({ exported: name.value, local: name.value });
      continue;
    }
    if (is(tokens[j], 'name', 'const') || is(tokens[j], 'name', 'let') || is(tokens[j], 'name', 'var')) {
      const end = statementEnd(j);
      let expectName = true;
      for (let m = j + 1; m <= end; m += 1) {
        const t = tokens[m];
        if (expectName) {
          if (is(t, 'punct', '{') || is(t, 'punct', '[')) fail('destructuring exports are not supported', t.start);
          const name = expect(m, 'name', undefined, 'a name for the exported variable');
          exports.push({ exported: name.value, local: name.value });
          expectName = false;
        } else if (t.depth === 0 && is(t, 'punct', ',')) {
          expectName = true;
        }
      }
      continue;
    }
    fail(`unsupported export "${next.value}"`, next.start);
  }

  const seen = new Set();
  for (const entry of exports) {
    if (seen.has(entry.exported)) throw new BuildError(`${file}: "${entry.exported}" is exported twice`);
    seen.add(entry.exported);
  }
  return { imports, exports, edits };
}

function applyEdits(source, edits) {
  const sorted = [...edits].sort((a, b) => a.start - b.start);
  let out = '';
  let at = 0;
  for (const edit of sorted) {
    out += source.slice(at, edit.start) + edit.text;
    at = edit.end;
  }
  return out + source.slice(at);
}

// ---------------------------------------------------------------------------------------------
// The page build.

function toPosix(p) {
  return p.split(path.sep).join('/');
}

function readText(file, what) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new BuildError(`missing file ${what}: ${error.code === 'ENOENT' ? 'not found' : error.message}`);
  }
  return text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
}

function listFiles(dir, extension) {
  let names;
  try {
    names = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return [];
  }
  return names
    .filter((entry) => entry.isFile() && entry.name.endsWith(extension))
    .map((entry) => entry.name)
    .sort()
    .map((name) => path.join(dir, name));
}

function destructure(names, source) {
  const fields = names.map(({ imported, local }) => (imported === local ? imported : `${imported}: ${local}`));
  return `const { ${fields.join(', ')} } = ${source};\n`;
}

function returnExports(exports) {
  const fields = exports.map(({ exported, local }) => (exported === local ? local : `${exported}: ${local}`));
  return fields.length ? `return { ${fields.join(', ')} };\n` : 'return {};\n';
}

/**
 * Builds the page from the sources in `webDir`. Returns { html, inputs, modules }: the document
 * text, every file it was made from (sorted, absolute) and the registry names that are present.
 */
export function buildPage({ webDir }) {
  const root = path.resolve(webDir);
  const inputs = new Set();
  const rel = (file) => `web/${toPosix(path.relative(root, file))}`;
  const read = (file) => {
    inputs.add(file);
    return readText(file, rel(file));
  };

  const present = REGISTRY.filter((name) => fs.existsSync(path.join(root, `${name}.js`)));
  const exportsOf = new Map();
  const compiled = [];

  for (const owner of present) {
    const ownerIndex = REGISTRY.indexOf(owner);
    const parts = new Map();
    const partOrder = [];
    const visiting = new Set();

    const resolve = (specifier, fromFile, at) => {
      if (!specifier.startsWith('./') && !specifier.startsWith('../')) {
        throw new BuildError(`${at}: "${specifier}" must be a relative path to a module in web/`);
      }
      if (!specifier.endsWith('.js')) throw new BuildError(`${at}: "${specifier}" must name a .js file`);
      const target = path.resolve(path.dirname(fromFile), specifier);
      const relative = toPosix(path.relative(root, target));
      if (relative.startsWith('../') || path.isAbsolute(relative)) {
        throw new BuildError(`${at}: "${specifier}" lies outside web/`);
      }
      const name = relative.slice(0, -3);
      if (REGISTRY.includes(name)) {
        if (name === owner) throw new BuildError(`${at}: imports its own module web/${name}.js`);
        if (REGISTRY.indexOf(name) > ownerIndex) {
          throw new BuildError(`${at}: imports web/${name}.js, which is registered after web/${owner}.js`);
        }
        if (!present.includes(name)) throw new BuildError(`${at}: imports web/${name}.js, which is not present`);
        return { kind: 'module', name, file: target };
      }
      if (name.startsWith(`${owner}/`)) return { kind: 'part', name, file: target };
      throw new BuildError(`${at}: imports web/${relative}, which is neither a registry module nor a part of web/${owner}.js`);
    };

    const compileFile = (file, label) => {
      const source = read(file);
      const parsed = parseModule(source, rel(file));
      let header = '';
      for (const entry of parsed.imports) {
        const at = `${rel(file)}:${lineAt(source, entry.start)}`;
        const target = resolve(entry.specifier, file, at);
        let available;
        let from;
        if (target.kind === 'module') {
          available = exportsOf.get(target.name);
          from = `__modules[${JSON.stringify(moduleKey(target.name))}]`;
        } else {
          if (visiting.has(target.name)) throw new BuildError(`${at}: circular import of web/${target.name}.js`);
          if (!parts.has(target.name)) {
            if (!fs.existsSync(target.file)) throw new BuildError(`${at}: missing file web/${target.name}.js`);
            visiting.add(target.name);
            const part = compileFile(target.file, target.name);
            visiting.delete(target.name);
            parts.set(target.name, part);
            partOrder.push(target.name);
          }
          available = parts.get(target.name).exports;
          from = `__parts[${JSON.stringify(`${target.name}.js`)}]`;
        }
        for (const { imported } of entry.names) {
          if (!available.some((e) => e.exported === imported)) {
            throw new BuildError(`${at}: web/${target.name}.js does not export "${imported}"`);
          }
        }
        header += destructure(entry.names, from);
      }
      let body = applyEdits(source, parsed.edits).replace(/\s+$/, '');
      body = body ? `${body}\n` : '';
      return { label, exports: parsed.exports, text: header + body + returnExports(parsed.exports) };
    };

    const entry = compileFile(path.join(root, `${owner}.js`), owner);
    exportsOf.set(owner, entry.exports);
    let unit = `__modules[${JSON.stringify(moduleKey(owner))}] = (() => {\n`;
    if (partOrder.length) {
      unit += 'const __parts = Object.create(null);\n';
      for (const name of partOrder) {
        unit += `__parts[${JSON.stringify(`${name}.js`)}] = (() => {\n${parts.get(name).text}})();\n`;
      }
    }
    unit += `${entry.text}})();\n`;
    compiled.push(unit);
  }

  const script = `const __modules = Object.create(null);\n\n${compiled.join('\n')}`;
  if (/<\/script/i.test(script) || script.includes('<!--')) {
    throw new BuildError('the module script contains "</script" or "<!--", which would break the script element; write "<\\/script" or split the text');
  }

  const sheets = [...listFiles(path.join(root, 'styles'), '.css')];
  for (const name of present) {
    const sibling = path.join(root, `${name}.css`);
    if (fs.existsSync(sibling)) sheets.push(sibling);
    sheets.push(...listFiles(path.join(root, name), '.css'));
  }
  const styles = sheets.map((file) => `/* ${rel(file)} */\n${read(file).replace(/\s+$/, '')}\n`).join('\n');
  if (/<\/style/i.test(styles)) throw new BuildError('a style sheet contains "</style"');

  const icons = read(path.join(root, 'icons.svg')).trim();
  for (const id of ICON_IDS) {
    if (!icons.includes(`id="${id}"`)) throw new BuildError(`web/icons.svg: the symbol "${id}" is missing`);
  }

  let html = read(path.join(root, 'document.html'));
  const fill = (marker, content) => {
    const pieces = html.split(marker);
    if (pieces.length !== 2) {
      throw new BuildError(`web/document.html: expected the marker ${marker} exactly once, found ${pieces.length - 1}`);
    }
    html = pieces.join(content);
  };
  fill(MARKERS.styles, `<style>\n${styles}</style>`);
  fill(MARKERS.icons, icons);
  fill(MARKERS.modules, `<script type="module">\n${script}</script>`);

  inputs.add(fileURLToPath(import.meta.url));
  inputs.add(fileURLToPath(new URL('./registry.js', import.meta.url)));
  return { html, inputs: [...inputs].sort(), modules: present };
}

function writeAtomically(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const temporary = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

function depfileText(output, inputs) {
  const escape = (p) => p.replace(/([ #$\\])/g, '\\$1');
  return `${escape(output)}: ${inputs.map(escape).join(' \\\n  ')}\n`;
}

function main(argv) {
  const usage = 'usage: node web/build/build-page.js <output.html> [--depfile <file.d>] [--web <dir>]';
  let output = null;
  let depfile = null;
  let webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--depfile' || arg === '--web') {
      const value = argv[i + 1];
      if (!value) throw new BuildError(`${arg} needs a path\n${usage}`);
      if (arg === '--depfile') depfile = path.resolve(value);
      else webDir = path.resolve(value);
      i += 1;
    } else if (arg.startsWith('-')) {
      throw new BuildError(`unknown option ${arg}\n${usage}`);
    } else if (output === null) {
      output = path.resolve(arg);
    } else {
      throw new BuildError(`only one output file may be given\n${usage}`);
    }
  }
  if (output === null) throw new BuildError(usage);
  const { html, inputs } = buildPage({ webDir });
  writeAtomically(output, html);
  if (depfile) writeAtomically(depfile, depfileText(output, inputs));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    const message = error instanceof BuildError ? error.message : (error && error.stack) || String(error);
    process.stderr.write(`build-page: ${message}\n`);
    process.exit(1);
  }
}

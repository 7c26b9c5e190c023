// Builds the page into a temporary folder once per test process, with the project's own build.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage } from '../../../web/build/build-page.js';

export const ROOT = fileURLToPath(new URL('../../../', import.meta.url));
let built = null;

/** { dir, file, html } of the freshly built document. */
export function buildDocument() {
  if (built) return built;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kibbo-page-'));
  const { html } = buildPage({ webDir: path.join(ROOT, 'web') });
  const file = path.join(dir, 'index.html');
  fs.writeFileSync(file, html);
  built = { dir, file, html };
  return built;
}

/** The folder test artefacts (screenshots) go to; gitignored. */
export function resultsDir() {
  const dir = path.join(ROOT, 'test-results');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

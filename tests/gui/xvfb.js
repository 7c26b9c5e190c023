// A private X server for GUI tests (Xvfb on a free display number) and screenshots of it taken
// and measured with ImageMagick.
import { spawn, execFileSync } from 'node:child_process';

/** Starts Xvfb and resolves with { display, stop() } once it accepts clients. */
export function startXvfb({ width = 1600, height = 1200 } = {}) {
  return new Promise((resolve, reject) => {
    // -displayfd makes the server pick a free display and tell us which.
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (!text.includes('\n')) return;
      resolve({
        display: `:${text.trim()}`,
        stop: () => new Promise((done) => {
          if (server.exitCode !== null) return done();
          server.once('exit', done);
          server.kill('SIGTERM');
        }),
      });
    });
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`Xvfb exited early (${code})`)));
  });
}

/** Saves the root window of `display` as a PNG file. */
export function screenshot(display, file) {
  execFileSync('import', ['-display', display, '-window', 'root', file]);
  return file;
}

/** Share (0..1) of the picture's pixels within `fuzzPercent` of a colour such as "#dadcd3". */
export function colourShare(file, colour, fuzzPercent = 1) {
  const out = execFileSync('convert', [
    file, '-alpha', 'off', '-fuzz', `${fuzzPercent}%`,
    '-fill', 'black', '+opaque', colour, '-fill', 'white', '-opaque', colour,
    '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:',
  ]);
  return Number(out.toString().trim());
}

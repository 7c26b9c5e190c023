// A local server for the built document that puts scripts of the caller's choosing at the top of
// the page, where they run before the page's module script: what init scripts do in Playwright,
// for drivers that have none (WebDriver). Serves "/" (also "/index.html") and "/blank".
import http from 'node:http';

const CHARSET = '<meta charset="utf-8">';

/** A script element running `fn(arg)`; `fn` must be self-contained, as init scripts are. */
export function inlineCall(fn, arg) {
  const call = `(${fn.toString()})(${arg === undefined ? '' : JSON.stringify(arg)});`;
  return `<script>${call.replace(/<\/script/gi, '<\\/script')}</script>`;
}

/** `scripts()` gives the script elements for each load of "/". Resolves with { url, close }. */
export function startInjectingServer(html, scripts) {
  if (!html.includes(CHARSET)) throw new Error('the document has no charset line to put scripts after');
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    let body = null;
    if (request.method === 'GET' && (pathname === '/' || pathname === '/index.html')) {
      body = html.replace(CHARSET, `${CHARSET}\n${scripts().join('\n')}`);
    } else if (request.method === 'GET' && pathname === '/blank') {
      body = `<!doctype html>${CHARSET}<title>blank</title>`;
    }
    if (body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
    }));
  });
}

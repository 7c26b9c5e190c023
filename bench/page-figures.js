// The page's figures, measured the same way in any engine. Each measurement takes a view: a thin
// adapter over one browser page with
//   goto(url)               navigate and wait for the load event
//   evaluate(fn, arg)       run a self-contained function in the page (may return a promise)
// Playwright's Chromium page and a WebDriver session (WebKitGTK) both fit (see chromiumView and
// webkitView). Buttons are pressed from inside the page in both engines, so no driver's input path
// is part of a figure: a press is timed from its click event. Times are wall-clock milliseconds;
// the page's own times use performance.timeOrigin + performance.now(), the same clock as the bench's.

export const now = () => performance.timeOrigin + performance.now();

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The p-th percentile (nearest rank) of a list. */
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

export const summary = (list, digits = 0) => `median ${median(list).toFixed(digits)} ms (min ${Math.min(...list).toFixed(digits)}, `
  + `max ${Math.max(...list).toFixed(digits)}, ${list.length} runs)`;

/** A view over a Playwright page. */
export function chromiumView(page) {
  return {
    engine: 'Chromium',
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
  };
}

/** A view over a selenium-webdriver session (WebKitGTK). */
export function webkitView(driver) {
  return {
    engine: 'WebKitGTK',
    goto: (url) => driver.get(url),
    evaluate: (fn, arg) => driver.executeScript(`return (${fn.toString()})(arguments[0]);`, arg),
  };
}

/** Presses a button from inside the page. */
const press = (view, selector) => view.evaluate((s) => document.querySelector(s).click(), selector);

async function waitInPage(view, fn, arg, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  while (!(await view.evaluate(fn, arg))) {
    if (Date.now() > end) throw new Error(`${view.engine}: page condition not met: ${fn}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function waitForHost(host, predicate, timeoutMs = 120000) {
  const end = now() + timeoutMs;
  for (;;) {
    const status = await host.status();
    const at = now();
    if (predicate(status)) return at;
    if (at > end) throw new Error(`host status never matched: ${JSON.stringify(status).slice(0, 500)}`);
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up: navigation start to the page's uiReady, every module present, hosted path.

/** Runs in the page before its script: a bridge object that notes when uiReady leaves. */
export function timeUiReady() {
  window.__JUCE__ = {
    backend: {
      emitEvent(name) {
        if (name === 'uiReady' && window.__uiReadyAt === undefined) window.__uiReadyAt = performance.now();
      },
      addEventListener() {},
    },
  };
}

/** `url` serves the page with timeUiReady in front of its script. The first load warms up. */
export async function measureStartup(view, url, runs = 9) {
  const times = [];
  for (let i = 0; i < runs + 1; i += 1) {
    // A different query each time, so no engine can answer the load from its page cache.
    await view.goto(`${url}?run=${i}`);
    await waitInPage(view, () => window.__uiReadyAt !== undefined, undefined, 20000);
    const at = await view.evaluate(() => window.__uiReadyAt);
    if (i > 0) times.push(at);
  }
  return times;
}

// ---------------------------------------------------------------------------------------------
// Small-event round trip through the real bridge: a refused saveState answered by nativeMessage.

export async function measureRoundTrip(view, host, trips = 500) {
  await view.goto(host.url);
  await waitInPage(view, () => Boolean(window.__JUCE__) && document.readyState === 'complete');
  return view.evaluate(async (count) => {
    const { backend } = window.__JUCE__;
    const times = [];
    let resolveTrip = null;
    backend.addEventListener('nativeMessage', () => resolveTrip && resolveTrip());
    for (let i = 0; i < count + 20; i += 1) {
      const start = performance.now();
      await new Promise((resolve) => {
        resolveTrip = resolve;
        backend.emitEvent('saveState', { json: 'refused' });
      });
      if (i >= 20) times.push(performance.now() - start);   // the first trips warm up
    }
    return times;
  }, trips);
}

// ---------------------------------------------------------------------------------------------
// Duel audition: the press on "试听 A/B" to the plug-in playing the clip.

/** Runs in the page: two stereo 48 kHz 16-bit WAV files handed to `selector` as the chooser does. */
export function chooseWavFiles({ selector, seconds, frequencies }) {
  const wav = (frequency) => {
    const rate = 48000;
    const frames = Math.round(rate * seconds);
    const bytes = new Uint8Array(44 + frames * 4);
    const view = new DataView(bytes.buffer);
    const text = (at, value) => [...value].forEach((c, i) => { bytes[at + i] = c.charCodeAt(0); });
    text(0, 'RIFF');
    view.setUint32(4, 36 + frames * 4, true);
    text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 2, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * 4, true);
    view.setUint16(32, 4, true);
    view.setUint16(34, 16, true);
    text(36, 'data');
    view.setUint32(40, frames * 4, true);
    const samples = new Int16Array(bytes.buffer, 44);
    for (let i = 0; i < frames; i += 1) {
      const value = Math.round(8000 * Math.sin((2 * Math.PI * frequency * i) / rate));
      samples[2 * i] = value;
      samples[2 * i + 1] = value;
    }
    return new File([bytes], `${frequency}.wav`, { type: 'audio/wav' });
  };
  const files = frequencies.map(wav);
  const inputs = Array.isArray(selector) ? selector : [selector];
  const started = performance.timeOrigin + performance.now();
  inputs.forEach((one, i) => {
    const input = document.querySelector(one);
    const transfer = new DataTransfer();
    (inputs.length === 1 ? files : [files[i]]).forEach((file) => transfer.items.add(file));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
  return started;
}

/**
 * Runs in the page once it is loaded: stamps the steps of a large event on its way out, keyed by
 * name in window.__steps (reset by window.__resetSteps()). The bridge and the page look these
 * functions up when they call them, so wrapping them after the load still sees every call.
 */
export function stampLargeEventSteps() {
  if (window.__steps) return;
  const at = () => performance.timeOrigin + performance.now();
  const BIG = 1000000;
  window.__resetSteps = () => { window.__steps = { sockets: [] }; };
  window.__resetSteps();
  document.addEventListener('click', () => { window.__steps.press = at(); }, true);
  const wrap = (owner, name, isBig, before, after) => {
    const original = owner[name];
    if (typeof original !== 'function') return;
    owner[name] = function stamped(...args) {
      const start = at();
      const result = original.apply(this, args);
      if (isBig(args, result, this)) {
        window.__steps[before] ??= start;
        window.__steps[after] = at();
      }
      return result;
    };
  };
  wrap(Uint8Array.prototype, 'toBase64', (a, r) => typeof r === 'string' && r.length > BIG, 'base64Start', 'base64End');
  wrap(window, 'btoa', (a, r) => typeof r === 'string' && r.length > BIG, 'base64Start', 'base64End');
  wrap(JSON, 'stringify', (a, r) => typeof r === 'string' && r.length > BIG, 'stringifyStart', 'stringifyEnd');
  wrap(TextEncoder.prototype, 'encode', (a) => typeof a[0] === 'string' && a[0].length > BIG, 'sizeCheckStart', 'sizeCheckEnd');
  wrap(WebSocket.prototype, 'send', (a, r, socket) => {
    if (!(typeof a[0] === 'string' && a[0].length > BIG)) return false;
    // When the engine has handed every byte of it to the connection.
    const steps = window.__steps;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (socket.bufferedAmount === 0) steps.drained = at();
      else channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
    return true;
  }, 'sendStart', 'sendEnd');
}

/** The steps of one audition, as durations in ms (null where a step was not seen). */
export function auditionSteps(steps, playingAt) {
  const span = (from, to) => (steps[from] && steps[to] ? steps[to] - steps[from] : null);
  return {
    prepare: span('press', 'base64Start'),           // gain, interleave, anything before encoding
    base64: span('base64Start', 'base64End'),
    stringify: span('stringifyStart', 'stringifyEnd'),
    sizeCheck: span('sizeCheckStart', 'sizeCheckEnd'),
    send: span('sendStart', 'sendEnd'),
    drain: span('sendEnd', 'drained'),
    native: steps.drained ? playingAt - steps.drained : null,   // parse, decode, install, first block
  };
}

/**
 * Loads the duel at the host with two `seconds` long files, then presses "试听" A and B in turn
 * `runs` times. Returns { times, steps: [auditionSteps] }.
 */
export async function measureAudition(view, host, seconds, runs = 5) {
  await view.goto(`${host.url}#duel`);
  await waitInPage(view, () => Boolean(window.__JUCE__) && document.readyState === 'complete');
  await view.evaluate(chooseWavFiles, { selector: '#sample-files', seconds, frequencies: [200, 250] });
  await waitInPage(view, () => !document.querySelector('#duel-arena').hidden);
  await view.evaluate(stampLargeEventSteps);
  const times = [];
  const steps = [];
  for (let i = 0; i < runs; i += 1) {
    await press(view, '#stop-audition');
    await waitForHost(host, (s) => !s.preview.running);
    await view.evaluate(() => window.__resetSteps());
    await press(view, `[data-slot="${i % 2}"]`);
    const playing = await waitForHost(host, (s) => s.preview.installed && s.preview.running && s.preview.position < 48000, 30000);
    const stamped = await view.evaluate(() => window.__steps);
    times.push(playing - stamped.press);
    steps.push(auditionSteps(stamped, playing));
  }
  await press(view, '#stop-audition');
  return { times, steps };
}

// ---------------------------------------------------------------------------------------------
// Reference compare: two 3-minute files handed to both slots to the plug-in holding both.

export async function measureCompareLoad(view, host, seconds = 180) {
  await view.goto(`${host.url}#reference`);
  await waitInPage(view, () => Boolean(window.__JUCE__) && Boolean(document.querySelector('#reference-workspace [data-ref="status"]')));
  await view.evaluate(stampLargeEventSteps);
  const started = await view.evaluate(chooseWavFiles, {
    selector: ['#reference-workspace [data-ref="file-a"]', '#reference-workspace [data-ref="file-b"]'], seconds, frequencies: [220, 330],
  });
  const installed = await waitForHost(host, (s) => s.compare.loaded && s.compare.duration === 8);
  const stamped = await view.evaluate(() => window.__steps);
  return { total: installed - started, pageWork: (stamped.sendStart ?? installed) - started, afterSend: installed - (stamped.sendStart ?? installed) };
}

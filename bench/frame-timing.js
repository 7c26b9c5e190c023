// Shared by the frame benchmarks. Run in the page before its script (page.addInitScript): times
// every animation-frame callback into window.__frameTimes; the game room owns the only one, so
// each entry is one frame of the room (the game's update and draw).
export function timeFrames() {
  const request = window.requestAnimationFrame.bind(window);
  window.__frameTimes = [];
  window.requestAnimationFrame = (callback) => request((at) => {
    const start = performance.now();
    try {
      callback(at);
    } finally {
      window.__frameTimes.push(performance.now() - start);
    }
  });
}

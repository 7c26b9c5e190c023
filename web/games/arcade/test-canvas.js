// A stand-in canvas for the games' tests under Node: it takes every drawing call, counts the
// frames painted (each paint starts by setting the transform) and keeps the texts drawn.

export function createTestCanvas({ width = 960, height = 540, displayed = 960 } = {}) {
  const log = { frames: 0, texts: [] };
  const context = new Proxy({}, {
    get(target, name) {
      if (name in target) return target[name];
      if (name === 'measureText') return (text) => ({ width: String(text).length * 7 });
      if (name === 'setTransform') {
        return () => {
          log.frames += 1;
          log.texts = [];
        };
      }
      if (name === 'fillText') return (text) => log.texts.push(String(text));
      return () => {};
    },
    set(target, name, value) {
      target[name] = value;
      return true;
    },
  });
  return {
    width,
    height,
    clientWidth: displayed,
    getBoundingClientRect: () => ({ width: displayed, height: (displayed * 540) / 960 }),
    getContext: () => context,
    log,
  };
}

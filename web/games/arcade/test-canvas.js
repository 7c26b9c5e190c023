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

/**
 * A game made the way the room makes it, on a test canvas: `patches` collects what it hands to
 * onSave, `record` is the stored game record those patches build, `sounds` its game tones.
 */
export function openGame(factory, saved = {}) {
  const canvas = createTestCanvas();
  const patches = [];
  const sounds = [];
  const record = { ...saved };
  const game = factory({
    canvas,
    saved: { ...saved, reduceMotion: false },
    reduceMotion: false,
    onSave: (patch) => {
      patches.push(JSON.parse(JSON.stringify(patch)));
      Object.assign(record, JSON.parse(JSON.stringify(patch)));
    },
    onSound: (event) => sounds.push(event),
  });
  return { game, canvas, patches, sounds, record };
}

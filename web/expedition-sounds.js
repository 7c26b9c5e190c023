// The twelve synthetic example sounds of the collection page's shelf: rendered from a recipe each
// time, so the same id always gives the same samples and the same WAV bytes.
import { lcgStep } from './games/courtyard-engine.js';
import { pcm16WavHeader } from './library-engine.js';

const TABLE = [
  ['felt-kick', 'Felt Kick', 'impact', '毡面底鼓', 0.48, 54, 3, 1, null, ['鼓组', '柔和', '短促']],
  ['glass-snap', 'Glass Snap', 'impact', '玻璃击打', 0.24, 710, 2, 3, null, ['打击', '明亮', '短促']],
  ['wood-knock', 'Wood Knock', 'impact', '木质敲击', 0.32, 190, 2, 2, null, ['打击', '木质', '干燥']],
  ['metal-pluck', 'Metal Pluck', 'impact', '金属拨弦', 0.8, 330, 4, 0, null, ['拨弦', '金属', '共鸣']],
  ['tape-pad', 'Tape Pad', 'sustain', '磁带和弦', 3.2, 130.8128, 4, 0, null, ['氛围', '和弦', '温暖']],
  ['air-drone', 'Air Drone', 'sustain', '空气长音', 3.6, 98, 3, 2, null, ['氛围', '持续', '低沉']],
  ['bell-cloud', 'Bell Cloud', 'sustain', '钟声云层', 2.8, 261.6256, 3, 1, null, ['氛围', '明亮', '钟声']],
  ['low-orbit', 'Low Orbit', 'sustain', '低轨脉动', 3.2, 65.4064, 2, 3, null, ['氛围', '低频', '脉动']],
  ['soft-hiss', 'Soft Hiss', 'noise', '柔和底噪', 1.8, 400, 3, 0, 5, ['纹理', '底噪', '柔和']],
  ['broken-radio', 'Broken Radio', 'noise', '破碎电台', 1.2, 1100, 2, 1, 3, ['纹理', '故障', '颗粒']],
  ['sea-static', 'Sea Static', 'noise', '海面静电', 2.2, 800, 4, 0, 7, ['纹理', '海浪', '宽松']],
  ['dust-pulse', 'Dust Pulse', 'noise', '尘埃脉冲', 1.4, 600, 2, 2, 4, ['纹理', '脉冲', '干燥']],
];

/** The example sounds: id, name, type, label, duration (s), freq (Hz), cost, heat, mask (noise only), tags. */
export const EXPEDITION_SOUNDS = Object.freeze(TABLE.map(([id, name, type, label, duration, freq, cost, heat, mask, tags]) => {
  const sound = { id, name, type, label, duration, freq, cost, heat };
  if (mask !== null) sound.mask = mask;
  sound.tags = Object.freeze(tags);
  return Object.freeze(sound);
}));

const PEAK = 0.75;
const SUSTAIN_RATIOS = {
  'tape-pad': [1, 1.259921, 1.498307],
  'bell-cloud': [1, 2, 3.004],
};
const PLAIN_RATIOS = [1, 1.003, 2];

function noiseSource(index) {
  let seed = (12345 + 8751 * index) >>> 0;
  return () => {
    seed = lcgStep(seed);
    return (seed / 2 ** 32) * 2 - 1;
  };
}

/**
 * Mono samples of example sound `id` at `rate` (ceil(duration × rate) of them, within ±0.75).
 * @throws {Error} "Unknown expedition sound" for an id not in the table.
 */
export function expeditionPCM(id, rate = 44100) {
  const index = EXPEDITION_SOUNDS.findIndex((sound) => sound.id === id);
  if (index < 0) throw new Error('Unknown expedition sound');
  const { duration, freq, type } = EXPEDITION_SOUNDS[index];
  const length = Math.ceil(duration * rate);
  const out = new Float32Array(length);
  const noise = noiseSource(index);
  const sweep = id === 'felt-kick' ? 100 : 20;
  const decay = id === 'metal-pluck' ? 6 : 18;
  const ratios = SUSTAIN_RATIOS[id] || PLAIN_RATIOS;
  let phase = 0;
  let low = 0;
  for (let i = 0; i < length; i += 1) {
    const t = i / rate;
    const u = t / duration;
    const fade = Math.min(1, t / 0.025, (duration - t) / 0.09);
    let v;
    if (type === 'impact') {
      phase += (2 * Math.PI * (freq + sweep * Math.exp(-35 * t))) / rate;
      v = (Math.sin(phase) + 0.3 * Math.sin(2.71 * phase)) * Math.exp(-decay * t) * 0.43
        + noise() * Math.exp(-90 * t) * 0.1;
      v *= Math.min(1, t / 0.002, (duration - t) / 0.025);
    } else if (type === 'sustain') {
      let sum = 0;
      for (const ratio of ratios) sum += Math.sin(2 * Math.PI * freq * ratio * t + 0.04 * Math.sin(2 * t));
      const pulse = id === 'low-orbit' ? 0.55 + 0.45 * Math.sin(7 * t) ** 2 : 1;
      v = (sum / ratios.length) * Math.sin(Math.PI * u) ** 0.7 * pulse * 0.36 * fade;
    } else {
      const raw = noise();
      low += 0.09 * (raw - low);
      const source = id === 'broken-radio' ? raw * (Math.sin(120 * t) > -0.3 ? 0.65 : 0.05) : low * 2.5;
      v = source * 0.34 * fade;
      v *= id === 'dust-pulse' ? 0.35 + 0.65 * Math.sin(15 * t) ** 2 : 0.65 + 0.35 * Math.sin(Math.PI * u);
    }
    out[i] = Math.min(PEAK, Math.max(-PEAK, v));
  }
  return out;
}

/** A 16-bit mono PCM WAV (44-byte header) of `samples`, each × 32767 to the nearest integer. */
function monoWav(samples, rate) {
  const bytes = new Uint8Array(44 + samples.length * 2);
  const view = pcm16WavHeader(bytes, 1, rate);
  for (let i = 0; i < samples.length; i += 1) view.setInt16(44 + i * 2, Math.round(samples[i] * 32767), true);
  return bytes;
}

/** Example sound `id` as the bytes of a mono 16-bit WAV file at `rate`. */
export function expeditionWav(id, rate = 44100) {
  return monoWav(expeditionPCM(id, rate), rate);
}

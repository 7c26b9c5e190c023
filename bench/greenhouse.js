#!/usr/bin/env node
// Greenhouse figures: rendering the garden's 12-second soundscape for a full board (PCM, and
// PCM plus WAV as export and collection need it), and the season screen's frame cost in headless
// Chromium (the room's frame loop driving the game, painting after input every frame).
//
//   node bench/greenhouse.js [runs]
import { createGarden, plantGarden, gardenPCM, pcmToWav } from '../web/games/perennial-engine.js';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const fmt = (ms) => ms.toFixed(2);
const summary = (times) => `median=${fmt(median(times))} min=${fmt(Math.min(...times))} max=${fmt(Math.max(...times))} runs=${times.length}`;

/** Every cell but the pond planted, all mature, the variants mixed in: the heaviest board. */
function fullBoard() {
  const garden = createGarden(0);
  const kinds = ['tomato', 'bean', 'pumpkin'];
  const variants = { tomato: 'amber', bean: 'jade', pumpkin: 'sun' };
  for (let index = 0; index < 25; index += 1) {
    if (index === 20) continue;
    const kind = kinds[index % 3];
    plantGarden(garden, index, kind);
    garden.board[index].growth = { tomato: 3, bean: 4, pumpkin: 5 }[kind];
    if (index % 2) garden.board[index].variant = variants[kind];
  }
  garden.volumes = [1, 1, 1];
  return garden;
}

function soundscape(runs) {
  const garden = fullBoard();
  const first = performance.now();
  pcmToWav(gardenPCM(garden));
  const cold = performance.now() - first;
  const pcmTimes = [];
  const wavTimes = [];
  for (let i = 0; i < runs; i += 1) {
    let start = performance.now();
    const pcm = gardenPCM(garden);
    pcmTimes.push(performance.now() - start);
    start = performance.now();
    pcmToWav(pcm);
    wavTimes.push(performance.now() - start + pcmTimes.at(-1));
  }
  console.log(`garden_soundscape_full_board_first_render_ms ${fmt(cold)} (24 plants, 12 s stereo at 22050 Hz, PCM + WAV)`);
  console.log(`garden_soundscape_full_board_pcm_ms ${summary(pcmTimes)}`);
  console.log(`garden_soundscape_full_board_pcm_and_wav_ms ${summary(wavTimes)}`);
}

const runs = Math.max(3, Number(process.argv[2]) || 15);
soundscape(runs);

// The little pond ("摸鱼时刻"): a patient fishing game without timers or pressure. The rules
// (engine.js) and the game's phases (pond.js) are pure; scene.js draws and view.js maps input.
import {
  FISHING_LOCATIONS, FISHING_SPECIES, FISHING_RODS, FISHING_ROD_COSTS, fishingProgress, recordFishingCatch,
  upgradeFishingRod, castQuality, chooseFishingEncounter, createFishingReel, stepFishingReel,
} from './fishing/engine.js';
import { createFishing } from './fishing/view.js';
import { freshSeed, storedSeed, seededRandom, roundedRect } from './fishing/kit.js';

export {
  FISHING_LOCATIONS, FISHING_SPECIES, FISHING_RODS, FISHING_ROD_COSTS, fishingProgress, recordFishingCatch,
  upgradeFishingRod, castQuality, chooseFishingEncounter, createFishingReel, stepFishingReel, createFishing,
  freshSeed, storedSeed, seededRandom, roundedRect,
};

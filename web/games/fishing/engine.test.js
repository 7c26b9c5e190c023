import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FISHING_SPECIES, fishingProgress, recordFishingCatch, upgradeFishingRod, castQuality, chooseFishingEncounter,
  createFishingReel, stepFishingReel, fishById,
} from './engine.js';
import { randomJson, lcg } from '../game-test-support.js';

const near = (a, b, tolerance = 1e-9) => Math.abs(a - b) <= tolerance;

test('cast quality peaks at 76 % and keeps its formula at the ends of the meter', () => {
  const cases = [[0.76, 1], [0, 0], [0.38, 0.5], [1, 1 - 0.24 / 0.76], [-1, 0], [2, 0], [Number.NaN, 0]];
  for (const [power, quality] of cases) assert.ok(near(castQuality(power), quality), `${power} → ${castQuality(power)}`);
  // The meter's light-green zone, 65 % to 87 %, is where the quality is the same at both edges.
  assert.ok(near(castQuality(0.65), castQuality(0.87)));
  assert.ok(castQuality(0.65) > 0.85);
});

test('a good cast favours the two rarer fish of the spot', () => {
  const pond = fishingProgress({});
  // Weights 58, 31, 11: the draw 0.88 lands on the carp at quality 0 (58 + 31 = 89 of 100) and on the
  // gold at quality 1 (58, 52.7, 18.7: 0.88 × 129.4 = 113.9 > 110.7).
  const draws = (...values) => () => values.shift();
  const cases = [
    [0, 0.57, 'minnow'], [0, 0.88, 'carp'], [0, 0.89, 'gold'], [1, 0.44, 'minnow'], [1, 0.46, 'carp'], [1, 0.88, 'gold'],
    [0.5, 0.99999, 'gold'], [0, 1, 'gold'], [0, -1, 'minnow'], [0, Number.NaN, 'minnow'],
  ];
  for (const [quality, draw, fish] of cases) {
    assert.equal(chooseFishingEncounter(pond, quality, draws(draw, 0.5)).fish.id, fish, `q ${quality} draw ${draw}`);
  }
  const moon = fishingProgress({ catches: 12, location: 'moon' });
  const star = chooseFishingEncounter(moon, 1, draws(0.999, 1));
  assert.equal(star.fish.id, 'star');
  assert.ok(star.weight <= 8 && star.weight >= 7.99, 'a draw of 1 stays below the top of the range');
  assert.equal(chooseFishingEncounter(moon, 0, draws(0.1, 0.5)).weight, 2.45, 'perch 1.1 … 3.8, halfway');
});

test('one long reel step equals the same time in short steps', () => {
  for (const fish of FISHING_SPECIES) {
    for (const holding of [true, false]) {
      let short = createFishingReel();
      for (let i = 0; i < 15; i += 1) short = stepFishingReel(short, 1 / 60, holding, fish.power, 1, fish.behavior);
      const long = stepFishingReel(createFishingReel(), 0.25, holding, fish.power, 1, fish.behavior);
      assert.deepEqual(long, short, `${fish.id} holding ${holding}`);
    }
    // Uneven splits agree to rounding.
    let a = createFishingReel();
    let b = createFishingReel();
    for (let i = 0; i < 40; i += 1) {
      const holding = i % 5 < 3;
      a = stepFishingReel(a, 0.1, holding, fish.power, 0, fish.behavior);
      b = stepFishingReel(stepFishingReel(b, 0.05, holding, fish.power, 0, fish.behavior), 0.05, holding, fish.power, 0, fish.behavior);
    }
    for (const key of ['elapsed', 'progress', 'tension', 'danger', 'slack']) assert.ok(near(a[key], b[key], 1e-9), `${fish.id} ${key}`);
    assert.equal(a.status, b.status);
  }
  // A step longer than 0.25 s counts as 0.25 s; a finished reel no longer moves.
  const over = stepFishingReel(createFishingReel(), 3, true, 1, 0, 'dart');
  assert.ok(near(over.elapsed, 0.25));
  const done = { ...createFishingReel(), status: 'caught' };
  assert.equal(stepFishingReel(done, 0.1, true, 1, 0, 'dart'), done);
});

function holdUntilDone(fish, rod) {
  let reel = createFishingReel();
  while (reel.status === 'active') reel = stepFishingReel(reel, 0.1, true, fish.power, rod, fish.behavior);
  return reel;
}

test('holding without ever letting go breaks the line on the first three rods (in about 2.5 to 4.4 s on the first); the master rod lands the minnow', () => {
  for (const fish of FISHING_SPECIES) {
    for (let rod = 0; rod <= 3; rod += 1) {
      const reel = holdUntilDone(fish, rod);
      const landed = rod === 3 && fish.id === 'minnow';
      assert.equal(reel.status, landed ? 'caught' : 'broken', `${fish.id} rod ${rod}`);
      if (rod === 0) assert.ok(reel.elapsed >= 2.4 && reel.elapsed <= 4.5, `${fish.id} broke after ${reel.elapsed.toFixed(2)} s`);
      if (landed) assert.ok(reel.elapsed > 5.5 && reel.elapsed < 6.5, `landed after ${reel.elapsed.toFixed(2)} s`);
    }
  }
});

test('a slack line lets the fish go after 3.8 s; no fight lasts beyond 65 s', () => {
  const minnow = fishById('minnow');
  let reel = createFishingReel();
  let slackFrom = null;
  while (reel.status === 'active') {
    reel = stepFishingReel(reel, 0.05, false, minnow.power, 0, minnow.behavior);
    if (slackFrom === null && reel.tension <= 0.045) slackFrom = reel.elapsed;
  }
  assert.equal(reel.status, 'escaped');
  assert.ok(near(reel.elapsed - slackFrom, 3.8, 0.06), `escaped ${reel.elapsed - slackFrom} s after the line went slack`);

  const late = { ...createFishingReel(), elapsed: 64.98, progress: 0.2 };
  assert.equal(stepFishingReel(late, 0.01, true, 1, 0, 'steady').status, 'active');
  assert.equal(stepFishingReel(late, 0.05, true, 1, 0, 'steady').status, 'escaped');
});

test('surges follow the behaviour rhythm, a dart strains the line hardest', () => {
  const surgeAt = (behavior, power, t) => stepFishingReel({ ...createFishingReel(), elapsed: t }, 1 / 120, false, power, 0, behavior).surge;
  // Dart at power 1: (t + 0.8) mod 3.6 within (2.45, 3.25) → t in (1.65, 2.45).
  assert.deepEqual([1.6, 1.7, 2.4, 2.5, 5.3].map((t) => surgeAt('dart', 1, t)), [false, true, true, false, true]);
  // Heavy at power 1: t in (2.75, 5.05); steady: t in (2.25, 3.55).
  assert.deepEqual([2.7, 2.8, 5.0, 5.1].map((t) => surgeAt('heavy', 1, t)), [false, true, true, false]);
  assert.deepEqual([2.2, 2.3, 3.5, 3.6].map((t) => surgeAt('steady', 1, t)), [false, true, true, false]);
  const strain = (behavior) => stepFishingReel({ ...createFishingReel(), elapsed: 2 }, 0.1, true, 1, 0, behavior).tension - 0.28;
  assert.ok(near(strain('dart'), 0.043));
  assert.ok(near(strain('steady'), 0.019), 'steady is not surging at 2 s');
});

test('a catch pays its value, 5 per kg and 15 for a new fish; weights stay in range', () => {
  const first = recordFishingCatch(fishingProgress({}), 'carp', 2.004);
  assert.deepEqual([first.weight, first.reward, first.isNew], [2, 30 + 10 + 15, true]);
  const second = recordFishingCatch(first.progress, 'carp', 99);
  assert.deepEqual([second.weight, second.reward, second.isNew], [2.4, 30 + 12, false]);
  assert.deepEqual(second.progress.collection.carp, { count: 2, bestWeight: 2.4 });
  assert.deepEqual([second.progress.coins, second.progress.catches, second.progress.bestWeight], [55 + 42, 2, 2.4]);
  assert.equal(recordFishingCatch(fishingProgress({}), 'minnow', -3).weight, 0.15);
  assert.throws(() => recordFishingCatch(fishingProgress({}), 'whale', 1), { message: 'Unknown fish' });
  const rich = recordFishingCatch(fishingProgress({ coins: 1e9, catches: 1e7 }), 'star', 8);
  assert.deepEqual([rich.progress.coins, rich.progress.catches], [1e9, 1e7]);
});

test('rod upgrades cost 90, 220 and 440 and stop at the master rod', () => {
  let progress = fishingProgress({ coins: 1000 });
  for (const [level, coins] of [[1, 910], [2, 690], [3, 250]]) {
    const bought = upgradeFishingRod(progress);
    assert.deepEqual([bought.purchased, bought.reason, bought.progress.rodLevel, bought.progress.coins], [true, null, level, coins]);
    progress = bought.progress;
  }
  assert.deepEqual([upgradeFishingRod(progress).purchased, upgradeFishingRod(progress).reason], [false, 'max']);
  const poor = upgradeFishingRod(fishingProgress({ coins: 89 }));
  assert.deepEqual([poor.purchased, poor.reason, poor.progress.coins], [false, 'coins', 89]);
});

test('stored progress is repaired field by field and never throws', () => {
  const repaired = fishingProgress({
    coins: 12.9, catches: 11, rodLevel: 7, location: 'moon', bestWeight: 99,
    collection: { minnow: { count: 3.5, bestWeight: 9 }, carp: { count: 0 }, whale: { count: 4 }, gold: 'x' },
  });
  assert.deepEqual(repaired, {
    coins: 12, catches: 11, collection: { minnow: { count: 3, bestWeight: 0.55 } }, rodLevel: 3, location: 'moon', bestWeight: 8,
  });
  assert.equal(fishingProgress({ catches: 9, location: 'moon' }).location, 'pond', 'a spot the catches do not open');
  assert.equal(fishingProgress({ catches: 4, location: 'creek' }).location, 'creek');
  const random = lcg(31);
  for (let i = 0; i < 3000; i += 1) {
    const progress = fishingProgress(randomJson(random, 4));
    assert.ok(progress.coins >= 0 && progress.catches >= 0 && progress.rodLevel >= 0 && progress.rodLevel <= 3);
    assert.ok(['pond', 'creek', 'moon'].includes(progress.location));
  }
});

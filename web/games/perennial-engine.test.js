import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createGarden, restoreGarden, plantGarden, clearGardenCell, advanceGarden, offlineGarden, gardenGrowth,
  gardenWater, discoverGarden, harvestGarden, deliverGarden, buyGardenDecor, gardenFound, gardenPCM,
  gardenWav, gardenRecipe, saveGardenSound, snapshotGarden, GARDEN_VARIANTS,
} from './perennial-engine.js';

const HOUR = 3_600_000;
const NOW = Date.UTC(2025, 0, 1);
const idx = (row, col) => row * 5 + col;

/** A garden with the given cells; plants as [kind, growth, variant]. */
function gardenWith(cells, fields = {}) {
  const garden = createGarden(NOW);
  for (const [index, cell] of Object.entries(cells)) {
    garden.board[index] = Array.isArray(cell) ? { kind: cell[0], growth: cell[1] ?? 0, variant: cell[2] ?? null } : { kind: cell };
  }
  return Object.assign(garden, fields);
}

const full = (kind) => ({ tomato: 3, bean: 4, pumpkin: 5 }[kind]);

test('a new garden', () => {
  const garden = createGarden(NOW);
  assert.deepEqual(garden.board[20], { kind: 'pond' });
  assert.equal(garden.board.filter(Boolean).length, 1);
  assert.deepEqual([garden.day, garden.weather, garden.lastGrowth, garden.decor, garden.unlocked], [1, 'sunny', NOW, 'sage', ['sage']]);
  assert.deepEqual(garden.visitors.map((v) => [v.crop, v.need, v.reward]), [['tomato', 3, 12], ['bean', 3, 12], ['pumpkin', 3, 12]]);
});

test('water comes from the pond along joined channels; daily growth adds up its reasons', () => {
  const garden = gardenWith({
    [idx(3, 0)]: 'channel', [idx(2, 0)]: 'channel', [idx(0, 4)]: 'channel',
    [idx(2, 1)]: ['tomato'], [idx(1, 4)]: ['bean'], [idx(0, 0)]: ['bean'], [idx(0, 1)]: 'trellis',
    [idx(1, 0)]: 'compost', [idx(3, 3)]: ['pumpkin'],
  });
  assert.deepEqual(gardenWater(garden), [idx(2, 0), idx(3, 0), idx(4, 0)]);
  const cases = [
    ['sunny', idx(2, 1), 1 + 1 + 1], // wet, sunny tomato
    ['rain', idx(2, 1), 1 + 1 + 1], // wet, rain
    ['cloudy', idx(2, 1), 1 + 1],
    ['cloudy', idx(1, 4), 1], // its channel is cut off from the pond
    ['cloudy', idx(0, 0), 1 + 1 + 1], // compost below, trellis beside
    ['sunny', idx(3, 3), 1],
    ['rain', idx(3, 3), 2],
    ['rain', idx(0, 1), 0], // a facility does not grow
  ];
  for (const [weather, index, gain] of cases) {
    garden.weather = weather;
    assert.equal(gardenGrowth(garden, index), gain, `${weather} ${index}`);
  }
});

test('a day grows every plant from the old day\'s weather, then moves the day and weather on', () => {
  const garden = gardenWith({ [idx(0, 0)]: ['tomato', 2], [idx(0, 2)]: ['pumpkin', 0] }, { weather: 'rain', day: 2 });
  advanceGarden(garden, NOW + 5);
  assert.deepEqual([garden.board[0].growth, garden.board[2].growth], [3, 2], 'rain counted; capped at the need');
  assert.deepEqual([garden.day, garden.weather, garden.lastGrowth], [3, 'cloudy', NOW + 5]);
  advanceGarden(garden, NOW + 6);
  assert.deepEqual([garden.day, garden.weather], [4, 'sunny']);
  garden.day = 1_000_000;
  advanceGarden(garden, NOW + 7);
  assert.equal(garden.day, 1_000_000);
});

test('growth is worked out for all plants before any is applied', () => {
  // A bean that matures must not change what its neighbour gets the same day, whatever the order.
  const garden = gardenWith({ [idx(0, 0)]: ['bean', 3], [idx(0, 1)]: ['tomato', 0] }, { weather: 'cloudy' });
  const before = gardenGrowth(garden, idx(0, 1));
  advanceGarden(garden, NOW);
  assert.equal(garden.board[idx(0, 1)].growth, before);
});

test('time away: whole hours up to 24, day and weather unchanged', () => {
  const cases = [
    [0, 0, 0], [HOUR - 1, 0, 0], [HOUR, 1, 1], [5 * HOUR + 10, 5, 3], [3 * 24 * HOUR, 24, 3], [-HOUR, 0, 0],
  ];
  for (const [away, hours, growth] of cases) {
    const garden = gardenWith({ [idx(0, 0)]: ['tomato', 0] }, { weather: 'cloudy', lastGrowth: NOW - away });
    assert.equal(offlineGarden(garden, NOW), hours, `away ${away}`);
    assert.equal(garden.board[0].growth, growth);
    assert.deepEqual([garden.day, garden.weather], [1, 'cloudy']);
    assert.equal(garden.lastGrowth, hours ? NOW : NOW - away, 'a part hour still counts next time');
  }
  const pumpkins = gardenWith({ [idx(0, 0)]: ['pumpkin', 0] }, { weather: 'cloudy', lastGrowth: NOW - 3 * 24 * HOUR });
  offlineGarden(pumpkins, NOW);
  assert.equal(pumpkins.board[0].growth, 5, 'three days away grow 24 hours\' worth, capped at the need');
});

test('planting: empty cells only, variants once found and of that crop', () => {
  const garden = createGarden(NOW);
  garden.collection.amber = 1;
  const cases = [
    [0, 'tomato', null, true],
    [0, 'bean', null, false],
    [20, 'channel', null, false],
    [25, 'tomato', null, false],
    [-1, 'tomato', null, false],
    [1, 'rock', null, false],
    [1, 'tomato', 'rose', false],
    [1, 'bean', 'amber', false],
    [1, 'tomato', 'amber', true],
    [2, 'compost', null, true],
  ];
  for (const [index, kind, variant, planted] of cases) {
    assert.equal(plantGarden(garden, index, kind, variant), planted, `${index} ${kind} ${variant}`);
  }
  assert.deepEqual(garden.board[1], { kind: 'tomato', growth: 0, variant: 'amber' });
  assert.deepEqual(garden.board[2], { kind: 'compost' });
  assert.equal(clearGardenCell(garden, 20), false, 'the pond stays');
  assert.equal(clearGardenCell(garden, 2), true);
  assert.equal(clearGardenCell(garden, 2), false);
});

test('variants follow the first matching rule', () => {
  const cases = [
    ['amber', 'cloudy', { [idx(3, 1)]: ['tomato', 3], [idx(3, 2)]: ['bean'], [idx(3, 0)]: 'channel' }, idx(3, 1)],
    ['rose', 'sunny', { [idx(0, 1)]: ['tomato', 3], [idx(0, 2)]: 'compost' }, idx(0, 1)],
    [null, 'cloudy', { [idx(0, 1)]: ['tomato', 3], [idx(0, 2)]: 'compost' }, idx(0, 1)],
    [null, 'sunny', { [idx(0, 1)]: ['tomato', 2], [idx(0, 2)]: 'compost' }, idx(0, 1)],
    ['jade', 'sunny', { [idx(0, 1)]: ['bean', 4], [idx(0, 0)]: ['tomato'], [idx(0, 2)]: 'trellis' }, idx(0, 1)],
    ['silver', 'rain', { [idx(4, 1)]: ['bean', 4] }, idx(4, 1)],
    [null, 'sunny', { [idx(4, 1)]: ['bean', 4] }, idx(4, 1)],
    ['moon', 'sunny', { [idx(0, 1)]: ['pumpkin', 5], [idx(0, 0)]: ['bean'], [idx(0, 2)]: 'compost' }, idx(0, 1)],
    ['sun', 'sunny', { [idx(4, 1)]: ['pumpkin', 5], [idx(4, 2)]: 'trellis' }, idx(4, 1)],
    [null, 'rain', { [idx(4, 1)]: ['pumpkin', 5], [idx(4, 2)]: 'trellis' }, idx(4, 1)],
    ['rose', 'cloudy', { [idx(0, 1)]: ['tomato', 3, 'rose'] }, idx(0, 1)],
  ];
  for (const [variant, weather, cells, index] of cases) {
    assert.equal(discoverGarden(gardenWith(cells, { weather }), index), variant, `${variant} ${weather}`);
  }
});

test('harvest: stock, coins, new variants, and the plant stays carrying its variant', () => {
  const garden = gardenWith({ [idx(0, 1)]: ['tomato', 3], [idx(0, 2)]: 'compost', [idx(2, 2)]: ['bean', 4], [idx(3, 3)]: ['bean', 1] });
  assert.equal(harvestGarden(garden, idx(3, 3)), null, 'not mature');
  assert.equal(harvestGarden(garden, idx(0, 2)), null, 'a facility');
  assert.deepEqual(harvestGarden(garden, idx(0, 1)), { crop: 'tomato', variant: 'rose', isNew: true });
  assert.deepEqual(harvestGarden(garden, idx(2, 2)), { crop: 'bean', variant: null, isNew: false });
  assert.deepEqual([garden.stock, garden.coins, garden.harvests, garden.collection], [{ tomato: 3, bean: 2, pumpkin: 0 }, 4, 2, { rose: 1 }]);
  assert.deepEqual(garden.board[idx(0, 1)], { kind: 'tomato', growth: 0, variant: 'rose' });
  // Planted from a variant, it gives that variant at every later harvest, whatever stands around.
  clearGardenCell(garden, idx(0, 2));
  garden.weather = 'rain';
  garden.board[idx(0, 1)].growth = 3;
  assert.deepEqual(harvestGarden(garden, idx(0, 1)), { crop: 'tomato', variant: 'rose', isNew: false });
  assert.equal(garden.collection.rose, 2);
  assert.equal(gardenFound(garden), 1);
  garden.stock.tomato = 9998;
  garden.coins = 999_998;
  garden.board[idx(0, 1)].growth = 3;
  harvestGarden(garden, idx(0, 1));
  assert.deepEqual([garden.stock.tomato, garden.coins], [9999, 999_999]);
});

test('visitors: the sequence, deliveries and short stock', () => {
  const garden = createGarden(NOW);
  garden.stock = { tomato: 10, bean: 10, pumpkin: 10 };
  assert.equal(deliverGarden(garden, 0), true);
  assert.equal(deliverGarden(garden, 0), true);
  assert.deepEqual(garden.visitors.map((v) => [v.number, v.crop, v.need, v.reward]),
    [[2, 'pumpkin', 3, 12], [3, 'tomato', 4, 16], [4, 'bean', 4, 16]]);
  assert.deepEqual([garden.coins, garden.stock], [24, { tomato: 7, bean: 7, pumpkin: 10 }]);
  garden.stock.pumpkin = 2;
  const before = JSON.stringify(garden);
  assert.equal(deliverGarden(garden, 0), false);
  assert.equal(deliverGarden(garden, 5), false);
  assert.equal(JSON.stringify(garden), before);
});

test('decor: sage free, bloom 30 and moon 60 once, then free; short coins change nothing', () => {
  const garden = createGarden(NOW);
  garden.coins = 50;
  assert.equal(buyGardenDecor(garden, 'moon'), false);
  assert.deepEqual([garden.coins, garden.decor], [50, 'sage']);
  assert.equal(buyGardenDecor(garden, 'bloom'), true);
  assert.deepEqual([garden.coins, garden.decor, garden.unlocked], [20, 'bloom', ['sage', 'bloom']]);
  assert.equal(buyGardenDecor(garden, 'sage'), true);
  assert.equal(buyGardenDecor(garden, 'bloom'), true);
  assert.equal(garden.coins, 20, 'the second time costs nothing');
  assert.equal(buyGardenDecor(garden, 'gold'), false);
});

test('restoring: wrong versions or boards give a fresh garden, the rest is repaired field by field', () => {
  for (const raw of [null, 5, [], {}, { version: 2, board: new Array(25).fill(null) }, { version: 1, board: [] }]) {
    assert.deepEqual(restoreGarden(raw, NOW), createGarden(NOW), JSON.stringify(raw));
  }
  const board = new Array(25).fill(null);
  board[0] = { kind: 'tomato', growth: 7.9, variant: 'jade' };
  board[1] = { kind: 'bean', growth: -3, variant: 'silver' };
  board[2] = { kind: 'pumpkin', growth: 'x' };
  board[3] = { kind: 'rock' };
  board[4] = { kind: 'trellis', extra: 1 };
  board[5] = { kind: 'pond' };
  board[20] = { kind: 'channel' };
  const raw = {
    version: 1, board, day: 0, weather: 'snow', lastGrowth: NOW + HOUR, coins: 2_000_000, harvests: 4.5, delivered: 4,
    stock: { tomato: 12000, bean: -4, pumpkin: 2.5 }, collection: { amber: 3, rose: 0, jade: 200000, ghost: 2, moon: 'x' },
    decor: 'moon', unlocked: ['bloom', 'gold'], volumes: [2, -1, 'x'], favorites: [
      ...Array.from({ length: 7 }, (_, i) => ({ name: `layout ${i}`, board: new Array(25).fill(null), volumes: [0.2] })),
      { name: 'a'.repeat(40), board: new Array(24).fill(null) },
    ],
  };
  const garden = restoreGarden(raw, NOW);
  assert.deepEqual(garden.board.slice(0, 6), [
    { kind: 'tomato', growth: 3, variant: null }, { kind: 'bean', growth: 0, variant: 'silver' },
    { kind: 'pumpkin', growth: 0, variant: null }, null, { kind: 'trellis' }, null,
  ]);
  assert.deepEqual(garden.board[20], { kind: 'pond' });
  assert.deepEqual([garden.day, garden.weather, garden.lastGrowth, garden.coins, garden.harvests, garden.delivered],
    [1, 'sunny', NOW, 999_999, 0, 4]);
  assert.deepEqual(garden.stock, { tomato: 9999, bean: 0, pumpkin: 0 });
  assert.deepEqual(garden.collection, { amber: 3, jade: 99_999 });
  assert.deepEqual([garden.unlocked, garden.decor, garden.volumes], [['sage', 'bloom'], 'sage', [1, 0, 0.5]]);
  assert.deepEqual(garden.visitors.map((v) => v.number), [4, 5, 6]);
  assert.deepEqual(garden.favorites.map((f) => f.name), ['layout 1', 'layout 2', 'layout 3', 'layout 4', 'layout 5', 'layout 6']);
  assert.deepEqual(garden.favorites[0].volumes, [0.2, 0.5, 0.5]);
  assert.deepEqual(restoreGarden({ ...raw, lastGrowth: -5, favorites: [{ name: '', board: new Array(25).fill(null) }] }, NOW).favorites[0].name, '庭院音景');
  assert.equal(restoreGarden({ ...raw, lastGrowth: -5 }, NOW).lastGrowth, 0);
  assert.equal(restoreGarden({ ...raw, favorites: [{ name: '庭'.repeat(40), board: new Array(25).fill(null) }] }, NOW).favorites[0].name.length, 32);
  const kept = snapshotGarden(garden);
  assert.deepEqual(restoreGarden(kept, NOW + 1), kept, 'a restored garden restores to itself');
  const hostile = new Proxy({}, { get() { throw new Error('boom'); } });
  assert.deepEqual(restoreGarden(hostile, NOW), createGarden(NOW));
});

test('favourites keep the last six layouts; the recipe copies the layout', () => {
  const garden = gardenWith({ [idx(0, 0)]: ['tomato', 1] }, { day: 9 });
  for (let i = 0; i < 8; i += 1) saveGardenSound(garden);
  assert.equal(garden.favorites.length, 6);
  assert.deepEqual(garden.favorites[0], { name: '庭院 · 第 9 日', board: garden.board, volumes: [0.5, 0.5, 0.5] });
  garden.favorites[0].board[0].growth = 2;
  assert.equal(garden.board[0].growth, 1, 'the favourite is a copy');
  assert.deepEqual(gardenRecipe(garden), { version: 1, board: garden.board, volumes: [0.5, 0.5, 0.5], day: 9, decor: 'sage' });
});

function sampleAt(wav, frame, channel) {
  return new DataView(wav.buffer).getInt16(44 + frame * 4 + channel * 2, true);
}

test('the soundscape: WAV layout, determinism, silence for an empty garden', () => {
  const empty = gardenWav(createGarden(NOW));
  assert.equal(empty.length, 1_058_444);
  const header = new DataView(empty.buffer);
  const text = (offset) => String.fromCharCode(...empty.slice(offset, offset + 4));
  assert.deepEqual([text(0), header.getUint32(4, true), text(8), text(12), text(36), header.getUint32(40, true)],
    ['RIFF', 1_058_436, 'WAVE', 'fmt ', 'data', 1_058_400]);
  assert.deepEqual([1, 2, 22050, 88200, 4, 16], [
    header.getUint16(20, true), header.getUint16(22, true), header.getUint32(24, true),
    header.getUint32(28, true), header.getUint16(32, true), header.getUint16(34, true)]);
  const silent = (wav) => !wav.subarray(44).some((byte) => byte !== 0);
  const same = (a, b) => Buffer.from(a.buffer).equals(Buffer.from(b.buffer));
  assert.ok(silent(empty), 'an empty garden is silent');

  const cells = { [idx(0, 0)]: ['tomato', 2, 'amber'], [idx(2, 3)]: ['bean', 4], [idx(4, 4)]: ['pumpkin', 1], [idx(1, 1)]: 'compost' };
  const one = gardenWith(cells, { day: 3, coins: 40, weather: 'rain' });
  const two = gardenWith(cells, { day: 80, decor: 'bloom' });
  const wav = gardenWav(one);
  assert.ok(same(wav, gardenWav(two)), 'only plants, growth, variants and volumes count');
  assert.ok(!silent(wav));
  two.board[idx(2, 3)].growth = 3;
  assert.ok(!same(gardenWav(two), wav), 'maturity changes the timbre');
  assert.ok(silent(gardenWav(gardenWith(cells, { volumes: [0, 0, 0] }))));
});

test('the soundscape loops seamlessly and pans by column', () => {
  const garden = gardenWith({ [idx(0, 0)]: ['tomato', 3], [idx(3, 2)]: ['bean', 2, 'silver'], [idx(4, 4)]: ['pumpkin', 5] });
  const loop = gardenPCM(garden);
  assert.deepEqual([loop.frames, loop.sampleRate, loop.channels, loop.left.length], [264_600, 22050, 2, 264_600]);
  // One frame past the loop must be the loop's first frame again, so the last frame runs on
  // into the first exactly as it runs on into any other.
  const longer = gardenPCM(garden, 12 + 1 / 22050);
  assert.equal(longer.frames, 264_601);
  for (const channel of ['left', 'right']) {
    assert.ok(Math.abs(longer[channel][264_600] - loop[channel][0]) < 1e-6, channel);
    assert.ok(Math.abs(longer[channel][264_599] - loop[channel][264_599]) < 1e-9, channel);
    let largestStep = 0;
    for (let n = 1; n < loop.frames; n += 1) largestStep = Math.max(largestStep, Math.abs(loop[channel][n] - loop[channel][n - 1]));
    assert.ok(Math.abs(loop[channel][0] - loop[channel][264_599]) <= largestStep, `${channel} seam`);
  }
  const leftOnly = gardenPCM(gardenWith({ [idx(2, 0)]: ['tomato', 1] }));
  assert.ok(leftOnly.left.some((value) => value !== 0));
  assert.ok(leftOnly.right.every((value) => Math.abs(value) < 1e-12), 'column 0 is hard left');
  const wav = gardenWav(gardenWith({ [idx(2, 4)]: ['tomato', 1] }));
  let leftPeak = 0;
  for (let n = 0; n < 264_600; n += 97) leftPeak = Math.max(leftPeak, Math.abs(sampleAt(wav, n, 0)));
  assert.ok(leftPeak <= 1, 'column 4 is hard right');
});

test('a full board stays well inside full scale', () => {
  const garden = createGarden(NOW);
  const kinds = ['tomato', 'bean', 'pumpkin'];
  for (let i = 0; i < 25; i += 1) if (i !== 20) plantGarden(garden, i, kinds[i % 3]);
  garden.board.forEach((cell) => {
    if (cell && cell.kind !== 'pond') cell.growth = full(cell.kind);
  });
  garden.volumes = [1, 1, 1];
  const { left, right } = gardenPCM(garden);
  let peak = 0;
  for (let n = 0; n < left.length; n += 1) peak = Math.max(peak, Math.abs(left[n]), Math.abs(right[n]));
  assert.ok(peak > 0.01 && peak < 0.5, `peak ${peak}`);
  assert.equal(GARDEN_VARIANTS.length, 6);
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  createRun, takeCard, harvestAt, passAction, deliverOrder, canPlace, canPlaceAnywhere, canHarvest,
  growthFactors, connectedWaterCells, irrigatedCells, weatherForSeason, forecastForSeason, scoreBreakdown,
  finalResult, hudText, profileSummary, restoreRun, restoreProfile, settleRunProfile, hasUnlock,
  defaultProfile, snapshotRun, openOrders, CARD_INFO, CHALLENGES,
} from './greenhouse-engine.js';

const GOLDEN = new URL('./greenhouse-engine.golden.json', import.meta.url);
const LESSON_DECK = ['tomato', 'channel', 'compost'];

const copy = (value) => JSON.parse(JSON.stringify(value));
const idx = (row, col) => row * 5 + col;
const crop = (name, growth = 0, bonus = 0, orient) => (orient
  ? { t: 'crop', crop: name, growth, bonus, orient } : { t: 'crop', crop: name, growth, bonus });
const fac = (name) => ({ t: 'fac', fac: name });

/** A run whose board holds the given tiles around the pond, nothing else changed. */
function runWith(tiles, options = {}) {
  const run = createRun({ seed: 8, ...options });
  for (const [index, tile] of Object.entries(tiles)) run.board[index] = tile;
  return run;
}

function endSeason(run) {
  const events = [];
  while (!run.ended) {
    const season = run.season;
    events.push(...passAction(run).events);
    if (run.season !== season) break;
  }
  return events;
}

/** Drives a run with random legal-looking input; every refusal must leave the run unchanged. */
function randomPlay(seed, steps) {
  let state = seed >>> 0;
  const rand = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const run = createRun({ challenge: CHALLENGES[seed % 3].id, seed });
  for (let i = 0; i < steps && !run.ended; i += 1) {
    const before = JSON.stringify(run);
    const pick = rand();
    const row = Math.floor(rand() * 6) - (rand() < 0.1 ? 1 : 0);
    const col = Math.floor(rand() * 5);
    let result;
    if (pick < 0.55) result = takeCard(run, Math.floor(rand() * 3), row, col, rand() < 0.5 ? 'down' : 'right');
    else if (pick < 0.8) result = harvestAt(run, row, col);
    else if (pick < 0.9) result = deliverOrder(run, `o${2 + Math.floor(rand() * 5)}`);
    else result = passAction(run);
    if (!result.ok) assert.equal(JSON.stringify(run), before, `refusal changed the run: ${result.error}`);
    assert.equal(restoreRun(copy(run)).ok, true, `step ${i} of seed ${seed} does not restore`);
  }
  return run;
}

test('the generator is the published mulberry32 and drives the weighted weather picks', () => {
  // mulberry32(1) gives 0.6270…, 0.0027…, 0.5274…: with calm's weights 3, 2, 1, 2 over sunny,
  // rain, windy, cloudy those fall on windy, sunny and rain.
  assert.deepEqual(createRun({ seed: 1 }).weather.slice(0, 3), ['windy', 'sunny', 'rain']);
});

test('the same challenge, flag and seed give the same run, and a golden run stays as recorded', () => {
  for (const options of [{ seed: 8 }, { challenge: 'sunbaked', master: true, seed: 0xc0ffee }, { challenge: 'windward', seed: 4294967295 }]) {
    assert.equal(JSON.stringify(createRun(options)), JSON.stringify(createRun(options)));
  }
  assert.notEqual(JSON.stringify(createRun({ seed: 8 })), JSON.stringify(createRun({ seed: 9 })));
  const golden = JSON.parse(fs.readFileSync(GOLDEN, 'utf8'));
  for (const entry of golden) {
    const run = createRun(entry.options);
    for (const action of entry.actions) {
      const [name, ...args] = action;
      const result = { take: takeCard, harvest: harvestAt, pass: passAction, deliver: deliverOrder }[name](run, ...args);
      assert.equal(result.ok, true, `${JSON.stringify(action)}: ${result.error}`);
    }
    assert.deepEqual(snapshotRun(run), entry.run, JSON.stringify(entry.options));
  }
});

test('seeds, master flags and run ids', () => {
  const cases = [
    [{ seed: 8 }, 8, 'calm:8'],
    [{ seed: 8, master: true }, 8, 'calm+:8'],
    [{ challenge: 'windward', seed: 255 }, 255, 'windward:ff'],
    [{ seed: -1 }, 4294967295, 'calm:ffffffff'],
    [{ seed: 2.5 }, 1, 'calm:1'],
    [{ seed: '7' }, 1, 'calm:1'],
    [{ seed: 0 }, 0, 'calm:0'],
    [{ challenge: 'nope', seed: 3 }, 3, 'calm:3'],
    [{ seed: 3, master: 'yes' }, 3, 'calm:3'],
    [{}, 1, 'calm:1'],
  ];
  for (const [options, seed, runId] of cases) {
    const run = createRun(options);
    assert.equal(run.seed, seed, JSON.stringify(options));
    assert.equal(run.rng === seed, false, 'the generator has moved on from the seed');
    assert.equal(run.runId, runId);
  }
});

test('orders: due seasons 2 … 6, early ones only from the early crops, rewards from units', () => {
  for (let seed = 1; seed <= 40; seed += 1) {
    for (const challenge of CHALLENGES) {
      const run = createRun({ challenge: challenge.id, seed });
      assert.deepEqual(run.orders.map((order) => order.id), ['o2', 'o3', 'o4', 'o5', 'o6']);
      assert.deepEqual(Object.keys(run.orders[0].need), ['tomato']);
      assert.ok(Object.keys(run.orders[1].need).every((name) => name === 'tomato' || name === 'bean'));
      for (const order of run.orders) {
        const keys = Object.keys(order.need);
        assert.ok(keys.length === 1 || (keys.length === 2 && order.due >= 4));
        const expected = keys.reduce((sum, name) => sum + (name === 'pumpkin' ? 11 : 6), 0);
        assert.equal(order.reward, expected);
        for (const name of keys) assert.equal(order.need[name], name === 'pumpkin' ? 5 : 2);
        assert.deepEqual(keys, ['tomato', 'bean', 'pumpkin'].filter((name) => keys.includes(name)), 'keys in crop order');
      }
    }
  }
});

test('dealing: three different cards; untaken ones go to the back; short custom decks are topped up', () => {
  const lesson = createRun({ seed: 8, deck: LESSON_DECK });
  assert.deepEqual(lesson.offers, LESSON_DECK);
  assert.deepEqual(lesson.deck, []);

  const run = createRun({ seed: 8 });
  const [first, second, third] = run.offers;
  const front = run.deck.slice(0, 3);
  const copies = (card) => [...run.deck, ...run.offers].filter((entry) => entry === card).length;
  const firstCopies = copies(first);
  assert.equal(takeCard(run, 0, 0, 0).ok, true);
  assert.deepEqual(run.deck.slice(-2), [second, third]);
  assert.equal(copies(first), firstCopies - 1, 'the taken card is spent');
  // The front of the deck is dealt, skipping repeats of a card already picked.
  assert.equal(run.offers[0], front[0]);
  assert.equal(new Set(run.offers).size, 3);

  const short = createRun({ seed: 5, deck: ['bean', 'bean', 'nonsense'] });
  assert.equal(new Set(short.offers).size, 3);
  assert.equal(short.offers[0], 'bean', 'the custom deck is dealt first, unshuffled');
  assert.ok(short.deck.length >= 20, 'a shuffled challenge deck was appended');
  assert.equal(createRun({ seed: 5, deck: ['x', 'y'] }).deck.length + 3, 24, 'no valid custom card: the challenge deck');
});

test('placing refuses with the exact texts', () => {
  const run = runWith({ [idx(0, 0)]: fac('channel'), [idx(1, 4)]: fac('compost') });
  const cases = [
    ['wheat', 2, 2, 'right', '未知的卡片'],
    ['tomato', 5, 0, 'right', '超出花园边界'],
    ['tomato', -1, 0, 'right', '超出花园边界'],
    ['tomato', 1.5, 0, 'right', '超出花园边界'],
    ['tomato', 0, 0, 'right', '这块地已经有东西了'],
    ['tomato', 4, 0, 'right', '这块地已经有东西了'],
    ['pumpkin', 0, 4, 'right', '这个朝向放不下两格，试试旋转'],
    ['pumpkin', 4, 1, 'down', '这个朝向放不下两格，试试旋转'],
    ['pumpkin', 1, 3, 'right', '第二格被占用了'],
    ['pumpkin', 0, 4, 'down', '第二格被占用了'],
  ];
  for (const [card, row, col, orient, error] of cases) {
    assert.deepEqual(canPlace(run, card, row, col, orient), { ok: false, error, events: [] }, `${card} ${row},${col} ${orient}`);
  }
  assert.equal(canPlace(run, 'pumpkin', 2, 2, 'down').ok, true);
  const before = JSON.stringify(run);
  assert.equal(takeCard(run, 3, 2, 2).error, '没有这张牌');
  assert.equal(takeCard(run, -1, 2, 2).error, '没有这张牌');
  run.offers[1] = null;
  assert.equal(takeCard(run, 1, 2, 2).error, '这张牌已经用过了');
  run.offers[1] = 'bean';
  assert.equal(JSON.stringify(run), before.replace(/"offers":\[[^\]]*\]/, `"offers":${JSON.stringify(run.offers)}`));
});

test('a pumpkin takes two cells and leaves both when harvested; a bean stays at growth 0', () => {
  const run = createRun({ seed: 8 });
  run.offers = ['pumpkin', 'bean', 'tomato'];
  const placed = takeCard(run, 0, 1, 1, 'down');
  assert.deepEqual(placed.events[0], { type: 'place', card: 'pumpkin', index: 6, cells: [6, 11], orient: 'down' });
  assert.deepEqual(run.board[11], { t: 'link' });
  run.board[6].growth = 4;
  const harvest = harvestAt(run, 2, 1);
  assert.equal(harvest.ok, true, 'the link cell counts as its pumpkin');
  assert.deepEqual(harvest.events[0], { type: 'harvest', crop: 'pumpkin', index: 6, cells: [6, 11], amount: 5, bonus: 0, storage: 5, repeat: false });
  assert.equal(run.board[6], null);
  assert.equal(run.board[11], null);

  run.board[0] = crop('bean', 3, 2);
  run.actionsLeft = 3;
  const bean = harvestAt(run, 0, 0);
  assert.equal(bean.events[0].amount, 4, 'yield 2 + bonus 2');
  assert.equal(bean.events[0].repeat, true);
  assert.deepEqual(run.board[0], crop('bean', 0, 0));
  assert.equal(run.harvested, 2);
});

test('harvest refusals', () => {
  const run = runWith({ [idx(0, 0)]: crop('tomato', 1), [idx(0, 1)]: fac('trellis') });
  assert.equal(harvestAt(run, 0, 0).error, '番茄还需要 1 格生长');
  assert.equal(harvestAt(run, 0, 1).error, '这里没有可以收获的作物');
  assert.equal(harvestAt(run, 4, 0).error, '这里没有可以收获的作物', 'the pond');
  assert.equal(harvestAt(run, 0, 5).error, '超出花园边界');
  assert.equal(canHarvest(run, 3, 3).ok, false);
});

test('water runs from the pond along joined channels only', () => {
  const board = runWith({
    [idx(3, 0)]: fac('channel'), [idx(2, 0)]: fac('channel'), [idx(2, 1)]: fac('channel'),
    [idx(0, 3)]: fac('channel'), [idx(4, 2)]: fac('channel'),
  }).board;
  assert.deepEqual(connectedWaterCells(board), [idx(2, 0), idx(2, 1), idx(3, 0), idx(4, 0)]);
  const wet = irrigatedCells(board);
  assert.ok(wet.includes(idx(1, 1)), 'next to a joined channel');
  assert.ok(wet.includes(idx(4, 1)), 'next to the pond');
  assert.ok(!wet.includes(idx(1, 3)), 'next to a cut-off channel');
  assert.ok(wet.includes(idx(4, 3)) === false, 'a channel next to a dry cell is not joined through it');
});

test('growth factors and their labels', () => {
  const run = runWith({
    [idx(3, 0)]: fac('channel'),
    [idx(2, 0)]: crop('tomato'),
    [idx(2, 1)]: fac('compost'),
    [idx(1, 1)]: crop('bean'),
    [idx(1, 2)]: fac('trellis'),
    [idx(0, 3)]: crop('pumpkin', 0, 0, 'right'),
    [idx(0, 4)]: { t: 'link' },
    [idx(1, 4)]: fac('trellis'),
    [idx(3, 3)]: crop('tomato'),
  });
  const labels = (anchor, weather) => growthFactors(run, anchor, weather).reasons.map((reason) => reason.label);
  const cases = [
    [idx(2, 0), 'sunny', ['基础', '水路', '堆肥', '晴天']],
    [idx(2, 0), 'cloudy', ['基础', '水路', '堆肥', '阴天堆肥']],
    [idx(1, 1), 'windy', ['基础', '堆肥', '棚架', '风天']],
    [idx(1, 1), 'rain', ['基础', '堆肥', '棚架', '雨天']],
    [idx(0, 3), 'windy', ['基础', '棚架'], 'the trellis touches the link cell; wind helps beans only'],
    [idx(3, 3), 'sunny', ['基础', '晴天']],
    [idx(3, 3), 'cloudy', ['基础']],
    [idx(2, 1), 'rain', []],
  ];
  for (const [anchor, weather, expected, note] of cases) {
    assert.deepEqual(labels(anchor, weather), expected, note || `${anchor} ${weather}`);
    assert.equal(growthFactors(run, anchor, weather).gain, expected.length);
  }
});

test('settlement: growth for every crop, a bonus only for crops already mature, and the next season', () => {
  const run = runWith({ [idx(0, 0)]: crop('tomato', 2, 0), [idx(0, 2)]: crop('tomato', 0), [idx(2, 2)]: crop('bean', 3, 2) });
  run.weather[0] = 'cloudy';
  run.orders = [];
  const events = endSeason(run);
  assert.deepEqual(events.map((event) => event.type), ['fallow', 'fallow', 'fallow', 'settle', 'growth', 'growth', 'growth', 'nextSeason']);
  const growth = events.filter((event) => event.type === 'growth');
  assert.deepEqual(growth.map((event) => [event.index, event.growth, event.bonus, event.mature]),
    [[0, 3, 1, true], [2, 1, 0, false], [12, 4, 2, true]], 'bonus at most 2');
  assert.deepEqual(events.at(-1), { type: 'nextSeason', season: 2, weather: run.weather[1], forecast: run.weather[2] });
  assert.equal(run.actionsLeft, 3);
  assert.equal(new Set(run.offers).size, 3);
  run.board[idx(0, 2)].growth = 1;
  endSeason(run);
  assert.equal(run.board[idx(0, 2)].bonus, 0, 'a crop that only matures at a settlement gains no bonus then');
  run.board[idx(0, 0)] = crop('tomato', 2, 0);
  assert.equal(harvestAt(run, 0, 0).events[0].amount, 2);
});

test('orders due are delivered from storage or missed; early delivery; refusals', () => {
  const run = createRun({ seed: 8 });
  run.orders = [
    { id: 'o2', due: 2, need: { tomato: 2 }, reward: 6 },
    { id: 'o3', due: 3, need: { tomato: 2 }, reward: 6 },
    { id: 'o4', due: 4, need: { bean: 2 }, reward: 6 },
    { id: 'o5', due: 5, need: { pumpkin: 5 }, reward: 11 },
  ];
  run.storage.tomato = 1;
  endSeason(run);
  assert.deepEqual([run.completed, run.missed], [[], []], 'nothing due in season 1');
  const second = endSeason(run).filter((event) => event.type === 'order');
  assert.deepEqual(second, [{ type: 'order', id: 'o2', status: 'missed', reward: 6, need: { tomato: 2 } }]);
  run.storage.tomato = 3;
  const third = endSeason(run).filter((event) => event.type === 'order');
  assert.deepEqual(third.map((event) => [event.id, event.status]), [['o3', 'done']]);
  assert.equal(run.storage.tomato, 1);
  assert.equal(scoreBreakdown(run).orders, 6, 'a missed order costs nothing');

  const cases = [
    ['o9', '没有这张订单'],
    ['o2', '这张订单已经错过了'],
    ['o3', '这张订单已经交付过了'],
    ['o4', '收成还不够，先收获或再等一季'],
  ];
  for (const [id, error] of cases) assert.equal(deliverOrder(run, id).error, error, id);
  run.storage.bean = 2;
  const actions = run.actionsLeft;
  assert.deepEqual(deliverOrder(run, 'o4').events, [{ type: 'order', id: 'o4', status: 'done', reward: 6, need: { bean: 2 } }]);
  assert.equal(run.actionsLeft, actions, 'early delivery uses no action');
  assert.deepEqual(openOrders(run).map((order) => order.id), ['o5']);
});

test('storage stops at 999', () => {
  const run = runWith({ [idx(0, 0)]: crop('pumpkin', 4, 2, 'right'), [idx(0, 1)]: { t: 'link' } });
  run.storage.pumpkin = 995;
  assert.equal(harvestAt(run, 0, 0).events[0].storage, 999);
});

test('scoring: orders, produce, facilities, missed line and the target bonus at exactly the target', () => {
  const run = runWith({ [idx(0, 0)]: fac('channel'), [idx(0, 1)]: fac('trellis') });
  run.orders = [{ id: 'o2', due: 2, need: { tomato: 2 }, reward: 20 }, { id: 'o3', due: 3, need: { bean: 2 }, reward: 6 }];
  run.completed = ['o2'];
  run.missed = ['o3'];
  run.storage = { tomato: 3, bean: 0, pumpkin: 3 };
  const score = scoreBreakdown(run);
  assert.deepEqual([score.base, score.met, score.total], [30, true, 35], 'base equal to the target meets it');
  assert.deepEqual(score.lines.map((line) => [line.label, line.detail, line.value]), [
    ['订单交付', '1 单', 20], ['余量入库', '6 份 × 1', 6], ['花园设施', '2 座 × 2', 4],
    ['错过订单', '1 单 · 不扣分', 0], ['目标达成', '目标 30', 5],
  ]);
  run.master = true;
  assert.deepEqual([scoreBreakdown(run).target, scoreBreakdown(run).met, scoreBreakdown(run).lines.length], [40, false, 4]);
});

test('a whole run: texts, result and an ended run refusing everything', () => {
  const run = createRun({ challenge: 'sunbaked', seed: 0xabc });
  assert.equal(hudText(null), '六季小花园 · 三种天气策略');
  assert.equal(hudText(run), '第 1/6 季 · 行动 3 · 订单 0 完成 · 预计 0 分');
  assert.equal(weatherForSeason(run).id, run.weather[0]);
  assert.equal(forecastForSeason(run).id, run.weather[1]);
  assert.equal(finalResult(run), null);
  let last;
  for (let i = 0; i < 18; i += 1) last = passAction(run);
  assert.equal(forecastForSeason(run), null);
  assert.deepEqual(last.events.at(-1), { type: 'end', score: 0, won: false, target: 32 });
  assert.deepEqual([run.ended, run.actionsLeft, run.offers], [true, 0, []]);
  assert.equal(hudText(run), '最终 0 / 目标 32');
  const result = finalResult(run);
  assert.equal(result.title, '这一季，先种到这里');
  assert.equal(result.description, '六季结束，0 分，目标 32。未完成的订单不会扣分；换一种天气策略再来。点「看看刚才的棋盘」查看计分细分。');
  assert.deepEqual([result.seedHex, result.challengeName, result.ordersMissed], ['00000ABC', '烈日花园', 5]);
  for (const attempt of [() => passAction(run), () => takeCard(run, 0, 0, 0), () => harvestAt(run, 0, 0), () => deliverOrder(run, 'o2')]) {
    assert.equal(attempt().error, '这一局已经结束');
  }
  assert.equal(canPlaceAnywhere(run, 'tomato'), false);
  run.storage.tomato = 40;
  assert.equal(finalResult(run).title, '温室有了好收成');
  assert.equal(finalResult(run).description, '六季结束，45 分达成目标 32。点「看看刚才的棋盘」查看完整的计分细分。');
});

test('undo by snapshot brings back the earlier season, its offers and the generator', () => {
  const run = createRun({ seed: 77 });
  takeCard(run, 0, 0, 0);
  passAction(run);
  const saved = JSON.stringify(snapshotRun(run));
  const play = (target) => {
    const log = [];
    for (let i = 0; i < 6; i += 1) {
      passAction(target);
      log.push(target.offers.join(','));
    }
    return log;
  };
  const first = play(run);
  assert.equal(run.season, 3);
  const restored = restoreRun(JSON.parse(saved));
  assert.equal(restored.ok, true);
  assert.equal(restored.run.season, 1);
  assert.deepEqual(play(restored.run), first, 'the same cards come again');
  assert.equal(JSON.stringify(restored.run), JSON.stringify(run));
});

test('a stored run with any fault is refused whole', () => {
  const good = createRun({ seed: 8 });
  takeCard(good, 0, 1, 1);
  good.board[idx(0, 2)] = crop('pumpkin', 1, 0, 'right');
  good.board[idx(0, 3)] = { t: 'link' };
  good.completed = ['o2'];
  assert.equal(restoreRun(copy(good)).ok, true);
  assert.deepEqual(restoreRun(copy(good)).run, copy(good));
  const breaks = [
    ['not an object', () => null],
    ['an array', () => []],
    ['version', (r) => { r.version = 2; }],
    ['challenge', (r) => { r.challenge = 'stormy'; }],
    ['master', (r) => { r.master = 1; }],
    ['seed', (r) => { r.seed = -1; }],
    ['rng', (r) => { r.rng = 2 ** 32; }],
    ['runId', (r) => { r.runId = 'calm:9'; }],
    ['season', (r) => { r.season = 7; }],
    ['ended', (r) => { r.ended = 'no'; }],
    ['actionsLeft', (r) => { r.actionsLeft = 4; }],
    ['actionsLeft 0 while playing', (r) => { r.actionsLeft = 0; }],
    ['ended early', (r) => { r.ended = true; }],
    ['weather', (r) => { r.weather[5] = 'snow'; }],
    ['five weathers', (r) => { r.weather.pop(); }],
    ['board size', (r) => { r.board.pop(); }],
    ['unknown tile', (r) => { r.board[0] = { t: 'rock' }; }],
    ['unknown facility', (r) => { r.board[0] = fac('fence'); }],
    ['growth', (r) => { r.board[0] = crop('tomato', 100); }],
    ['bonus', (r) => { r.board[0] = crop('tomato', 1, 3); }],
    ['pumpkin orient', (r) => { r.board[idx(0, 2)].orient = 'up'; }],
    ['second spring', (r) => { r.board[0] = { t: 'spring' }; }],
    ['no spring', (r) => { r.board[20] = null; }],
    ['pumpkin without its link', (r) => { r.board[idx(0, 3)] = null; }],
    ['stray link', (r) => { r.board[idx(4, 4)] = { t: 'link' }; }],
    ['storage', (r) => { r.storage.bean = 1000; }],
    ['fractional storage', (r) => { r.storage.bean = 1.5; }],
    ['thirteen orders', (r) => { r.orders = Array.from({ length: 13 }, (_, i) => ({ id: `x${i}`, due: 2, need: { tomato: 1 }, reward: 1 })); }],
    ['order id', (r) => { r.orders[0].id = 'o'; }],
    ['repeated order id', (r) => { r.orders[1].id = 'o2'; }],
    ['due', (r) => { r.orders[0].due = 7; }],
    ['empty need', (r) => { r.orders[0].need = {}; }],
    ['ten units', (r) => { r.orders[0].need = { tomato: 10 }; }],
    ['reward', (r) => { r.orders[0].reward = 100; }],
    ['completed unknown', (r) => { r.completed = ['o9']; }],
    ['completed twice', (r) => { r.completed = ['o2', 'o2']; }],
    ['both lists', (r) => { r.missed = ['o2']; }],
    ['offers', (r) => { r.offers = ['tomato', 'tomato', 'bean']; }],
    ['two offers', (r) => { r.offers.pop(); }],
    ['unknown card', (r) => { r.deck.push('shovel'); }],
    ['deck size', (r) => { r.deck = new Array(301).fill('bean'); }],
    ['harvested', (r) => { r.harvested = -1; }],
  ];
  for (const [name, mutate] of breaks) {
    const raw = copy(good);
    const replaced = mutate(raw);
    const result = restoreRun(replaced === undefined ? raw : replaced);
    assert.equal(result.ok, false, name);
    assert.equal(result.run, null, name);
    assert.equal(result.code, 'incomplete-run');
  }
  const hostile = new Proxy({}, { get() { throw new Error('boom'); } });
  assert.equal(restoreRun(hostile).ok, false);
});

test('counting a finished run: once per id, grants, and the profile given is untouched', () => {
  const run = createRun({ challenge: 'windward', seed: 12 });
  for (let i = 0; i < 18; i += 1) passAction(run);
  run.orders.slice(0, 3).forEach((order) => run.completed.push(order.id));
  run.missed = run.missed.filter((id) => !run.completed.includes(id));
  run.storage = { tomato: 40, bean: 0, pumpkin: 0 };
  const start = defaultProfile();
  const frozen = JSON.stringify(start);
  const first = settleRunProfile(start, run);
  assert.equal(JSON.stringify(start), frozen);
  assert.equal(first.changed, true);
  assert.deepEqual(first.granted, ['decor-bloom', 'decor-moon', 'master-windward']);
  assert.deepEqual([first.profile.runs, first.profile.wins, first.profile.orders], [1, 1, 3]);
  assert.equal(first.profile.best.windward, scoreBreakdown(run).total);
  assert.equal(hasUnlock(first.profile, 'master-windward'), true);
  assert.equal(profileSummary(first.profile), `已完成 1 局 · 最佳 ${scoreBreakdown(run).total} 分`);
  const again = settleRunProfile(first.profile, run);
  assert.deepEqual([again.changed, again.granted, again.profile.runs], [false, [], 1]);
  const unfinished = createRun({ seed: 3 });
  assert.equal(settleRunProfile(first.profile, unfinished).changed, false);
  assert.equal(profileSummary(defaultProfile()), '六季小花园 · 三种挑战');

  let profile = first.profile;
  for (let seed = 100; seed < 170; seed += 1) {
    const other = createRun({ seed });
    for (let i = 0; i < 18; i += 1) passAction(other);
    profile = settleRunProfile(profile, other).profile;
  }
  assert.equal(profile.settled.length, 60);
  assert.equal(profile.settled.includes(run.runId), false, 'only the latest 60 ids are kept');
  assert.equal(settleRunProfile(profile, run).changed, true, 'an id that fell off counts again');
});

test('restoring the profile field by field', () => {
  const cases = [
    [null, defaultProfile()],
    [[1, 2], defaultProfile()],
    [{ runs: 3.7, wins: -2, orders: 'x', best: { calm: 2e6, sunbaked: 31.9, storm: 9 } }, {
      ...defaultProfile(), runs: 3, wins: 0, orders: 0, best: { calm: 1_000_000, sunbaked: 31, windward: 0 },
    }],
    [{ unlocked: ['decor-moon', 'hat', 'master-calm', 'decor-moon'], decor: 'moon' }, {
      ...defaultProfile(), unlocked: ['decor-sage', 'decor-moon', 'master-calm'], decor: 'moon',
    }],
    [{ unlocked: [], decor: 'bloom' }, defaultProfile()],
    [{ decor: 'gold', unlocked: ['decor-bloom'] }, { ...defaultProfile(), unlocked: ['decor-sage', 'decor-bloom'] }],
    [{ settled: ['calm:8', 'calm+:ff', 'calm:8', 'Calm:8', 'calm:123456789', 'calm:xyz', 'a:', 7, 'windward+:deadbeef'] }, {
      ...defaultProfile(), settled: ['calm:8', 'calm+:ff', 'windward+:deadbeef'],
    }],
  ];
  for (const [raw, expected] of cases) assert.deepEqual(restoreProfile(raw), expected, JSON.stringify(raw));
  const many = Array.from({ length: 80 }, (_, i) => `calm:${i.toString(16)}`);
  assert.deepEqual(restoreProfile({ settled: many }).settled, many.slice(-60));
});

test('random play keeps every state restorable and every refusal harmless', () => {
  for (let seed = 1; seed <= 20; seed += 1) {
    const run = randomPlay(seed, 300);
    assert.ok(run.season >= 1 && run.season <= 6);
    for (const card of CARD_INFO) assert.equal(typeof canPlaceAnywhere(run, card.id), 'boolean');
  }
});

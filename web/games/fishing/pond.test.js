import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createPondState, pondPress, pondRelease, pondStep, pondTogglePanel, pondChooseSpot, pondBuyRod, pondEscape,
  pondRestart, pondClearInput, pondHud, CHARGE_PERIOD,
} from './pond.js';
import { createFishingReel } from './engine.js';
import { lcg } from '../game-test-support.js';

/** Runs the state through `seconds` in frames of `dt`, collecting the sounds. */
function run(state, seconds, dt = 1 / 60) {
  const sounds = [];
  let saves = 0;
  for (let t = 0; t < seconds - 1e-9; t += dt) {
    const out = pondStep(state, dt);
    state = out.state;
    sounds.push(...out.sounds);
    if (out.save) saves += 1;
  }
  return { state, sounds, saves };
}

function castAt(state, holdSeconds) {
  state = pondPress(state).state;
  state = run(state, holdSeconds).state;
  return pondRelease(state);
}

test('charging swings the power up over 1.15 s and back; releasing casts where the power says', () => {
  let state = pondPress(createPondState({}, 1)).state;
  assert.equal(state.phase, 'charging');
  state = run(state, CHARGE_PERIOD).state;
  assert.ok(state.power > 0.999, `full at 1.15 s: ${state.power}`);
  state = run(state, CHARGE_PERIOD).state;
  assert.ok(state.power < 0.001, 'back to nothing after 2.3 s');

  const cast = castAt(createPondState({}, 1), 0.775);
  assert.deepEqual(cast.sounds, ['cast']);
  const { state: waiting } = cast;
  assert.equal(waiting.phase, 'waiting');
  assert.ok(Math.abs(waiting.cast.quality - 1) < 0.02, `quality ${waiting.cast.quality}`);
  assert.ok(Math.abs(waiting.cast.x - (425 + 370 * waiting.power)) < 1e-9 && Math.abs(waiting.cast.y - (320 - 105 * waiting.power)) < 1e-9);
  assert.ok(waiting.wait >= 2.2 && waiting.wait <= 6);
  assert.ok(waiting.encounter.fish === 'minnow' || waiting.encounter.fish === 'carp' || waiting.encounter.fish === 'gold');
});

test('a bite waits 1.65 s plus 0.15 s per rod level; missing it fails the cast', () => {
  for (const rodLevel of [0, 3]) {
    let state = castAt(createPondState({ rodLevel, coins: 0 }, 7), 0.5).state;
    const bit = run(state, state.wait + 0.02);
    state = bit.state;
    assert.equal(state.phase, 'bite');
    assert.deepEqual(bit.sounds, ['bite']);
    assert.ok(Math.abs(state.biteWindow - (1.65 + 0.15 * rodLevel)) < 1e-9);
    const still = run(state, state.biteWindow - 0.05).state;
    assert.equal(still.phase, 'bite', `rod ${rodLevel} still biting`);
    const missed = run(still, 0.1);
    assert.equal(missed.state.phase, 'failed');
    assert.equal(missed.state.failure, '咬钩窗口错过了，再试一竿。');
    assert.deepEqual(missed.sounds, ['miss']);
    // Pressing after a failure returns to the ready rod.
    assert.equal(pondPress(missed.state).state.phase, 'ready');
  }
});

function hooked(progress, fish = 'minnow', weight = 0.4) {
  return { ...createPondState(progress, 3), phase: 'reeling', cast: { x: 600, y: 260, quality: 1, power: 0.5 }, encounter: { fish, weight }, reel: createFishingReel(), held: false };
}

test('hooking, holding and releasing the line; a surge is announced once', () => {
  let state = castAt(createPondState({}, 11), 0.5).state;
  state = run(state, state.wait + 0.02).state;
  const hook = pondPress(state);
  assert.deepEqual([hook.state.phase, hook.state.held, hook.sounds], ['reeling', true, ['hook']]);
  state = pondRelease(hook.state).state;
  assert.equal(state.held, false);
  const surged = run({ ...hooked({}, 'gold'), held: false }, 3);
  assert.deepEqual(surged.sounds.filter((s) => s === 'surge'), ['surge'], 'one surge of the dart within 3 s');
});

test('a landed fish is recorded and saved; the tenth catch opens the moon bay', () => {
  const nearly = { ...hooked({ catches: 9, coins: 5 }), held: true, reel: { ...createFishingReel(), progress: 0.999 } };
  const landed = pondStep(nearly, 0.05);
  assert.equal(landed.state.phase, 'caught');
  assert.deepEqual(landed.sounds, ['catch']);
  assert.equal(landed.save, true);
  assert.equal(landed.state.progress.catches, 10);
  assert.deepEqual(landed.state.lastCatch, { fish: 'minnow', weight: 0.4, reward: 14 + 2 + 15, isNew: true });
  assert.equal(landed.state.note, '新钓点已开放：月光深湾');
  const ordinary = pondStep({ ...nearly, progress: { ...nearly.progress, catches: 5 } }, 0.05).state;
  assert.equal(ordinary.note, '', 'no spot opens at the sixth catch');
  // Notes fade after their three seconds.
  assert.equal(run(landed.state, 3.5).state.note, '新钓点已开放：月光深湾');
  assert.equal(run(landed.state, 4.2).state.note, '');
});

test('a held line breaks, a slack one lets the fish go; both keep the progress', () => {
  const broken = run({ ...hooked({ coins: 40 }, 'star'), held: true }, 6);
  assert.equal(broken.state.phase, 'failed');
  assert.equal(broken.state.failure, '拉力太高，鱼线断了。鱼冲刺时松手降温。');
  assert.deepEqual(broken.sounds.filter((s) => s !== 'surge'), ['miss']);
  assert.equal(broken.state.progress.coins, 40);
  const escaped = run(hooked({}), 5);
  assert.equal(escaped.state.failure, '鱼游走了。别让鱼线长时间完全松弛。');
  assert.equal(escaped.saves, 0);
});

test('panels freeze the pond, Esc closes them first, and opening one drops a charge', () => {
  let state = pondPress(createPondState({}, 1)).state;
  state = pondTogglePanel(state, 'shop').state;
  assert.deepEqual([state.panel, state.phase], ['shop', 'ready']);
  assert.equal(pondTogglePanel(state, 'shop').state.panel, null, 'the same tab closes it');
  assert.equal(pondTogglePanel(state, 'catalog').state.panel, 'catalog');

  const waiting = castAt(createPondState({}, 2), 0.5).state;
  const frozen = run(pondTogglePanel(waiting, 'catalog').state, 10).state;
  assert.deepEqual([frozen.phase, frozen.wait], ['waiting', waiting.wait], 'nothing bites behind a panel');
  assert.equal(pondPress(frozen).state, frozen, 'a press over a panel does not fish');

  const first = pondEscape(frozen);
  assert.deepEqual([first.handled, first.state.panel, first.state.phase], [true, null, 'waiting']);
  const second = pondEscape(first.state);
  assert.equal(second.handled, false, 'with nothing to close the room pauses');
  const done = pondEscape({ ...first.state, phase: 'caught' });
  assert.deepEqual([done.handled, done.state.phase], [true, 'ready']);
});

test('the shop: not enough coins, a purchase, and the master rod', () => {
  let state = pondTogglePanel(createPondState({ coins: 100 }, 1), 'shop').state;
  const bought = pondBuyRod(state);
  assert.deepEqual([bought.state.progress.rodLevel, bought.state.progress.coins, bought.save, bought.sounds], [1, 10, true, ['upgrade']]);
  assert.equal(bought.state.note, '新鱼竿已装备！收线更快，控线更从容。');
  const poor = pondBuyRod(bought.state);
  assert.deepEqual([poor.state.progress.rodLevel, poor.save, poor.state.note], [1, false, '金币还不够，多钓几条再来吧。']);
  state = { ...state, progress: { ...state.progress, rodLevel: 3 } };
  assert.equal(pondBuyRod(state).state.note, '已经是最棒的鱼竿了。');
});

test('spots: a locked one says how many fish are missing, an open one moves the rod there', () => {
  const state = pondTogglePanel(createPondState({ catches: 6 }, 1), 'locations').state;
  const locked = pondChooseSpot(state, 'moon');
  assert.deepEqual([locked.state.progress.location, locked.save, locked.state.note], ['pond', false, '再钓 4 条鱼即可解锁。']);
  const moved = pondChooseSpot({ ...state, phase: 'caught' }, 'creek');
  assert.deepEqual([moved.state.progress.location, moved.state.panel, moved.state.phase, moved.save], ['creek', null, 'ready', true]);
  assert.equal(moved.state.note, '来到萤火溪流，试试这里的鱼。');
  assert.equal(pondHud(moved.state), '萤火溪流 · 6 条收获 · 0 金币 · 图鉴 0/9');
});

test('restart and clearing input leave the progress alone', () => {
  const charging = pondPress(createPondState({ coins: 7 }, 1)).state;
  assert.equal(pondClearInput(charging).state.phase, 'ready');
  const held = { ...hooked({}), held: true };
  assert.equal(pondClearInput(held).state.held, false);
  const restarted = pondRestart({ ...held, panel: 'shop' }).state;
  assert.deepEqual([restarted.phase, restarted.panel, restarted.progress], ['ready', null, held.progress]);
});

test('the same seed and input give the same pond; a long random session keeps the progress sound', () => {
  const play = (seed) => {
    const random = lcg(seed);
    let state = createPondState({}, 2024);
    let saves = 0;
    for (let i = 0; i < 20000; i += 1) {
      const pick = random();
      let out;
      if (pick < 0.02) out = pondPress(state);
      else if (pick < 0.04) out = pondRelease(state);
      else if (pick < 0.042) out = pondTogglePanel(state, ['locations', 'catalog', 'shop'][Math.floor(random() * 3)]);
      else if (pick < 0.044) out = pondBuyRod(state);
      else if (pick < 0.046) out = pondChooseSpot(state, ['pond', 'creek', 'moon'][Math.floor(random() * 3)]);
      else if (pick < 0.047) out = pondEscape(state);
      else out = pondStep(state, random() * 0.1);
      state = out.state;
      if (out.save) saves += 1;
      const { progress } = state;
      assert.ok(progress.coins >= 0 && progress.catches >= 0 && progress.rodLevel <= 3);
    }
    return { state, saves };
  };
  const a = play(5);
  assert.deepEqual(play(5), a);
  assert.ok(a.state.progress.catches > 0, 'random input lands some fish');
});

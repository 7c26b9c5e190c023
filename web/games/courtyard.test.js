// The Zire Viraz game object away from a browser: a canvas that accepts every drawing call, and
// frames given by hand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCourtyard } from './courtyard.js';
import { hintRect, SOLVED_PANEL, controlItems } from './courtyard/layout.js';

function fakeCanvas() {
  const gradient = { addColorStop() {} };
  const context = new Proxy({}, {
    get(target, name) {
      if (name === 'measureText') return () => ({ width: 10 });
      if (name === 'createLinearGradient' || name === 'createRadialGradient') return () => gradient;
      if (name in target) return target[name];
      return () => {};
    },
    set(target, name, value) {
      target[name] = value;
      return true;
    },
  });
  return { width: 960, height: 540, getContext: () => context };
}

function game(court = {}, extra = {}) {
  const log = { music: [], sfx: [], saves: [] };
  const canvas = fakeCanvas();
  const instance = createCourtyard({
    canvas,
    saved: { court, ...extra },
    onSave: (patch) => log.saves.push(patch),
    onMusic: (report) => log.music.push(report),
    onCourtSfx: (id) => log.sfx.push(id),
    random: () => 0.5,
  });
  const frames = (seconds) => {
    for (let t = 0; t < seconds; t += 1 / 60) {
      instance.update(1 / 60);
      instance.draw();
    }
  };
  return { game: instance, log, canvas, frames, snap: () => instance.getSnapshot() };
}

const run = (room, fields = {}) => ({ room, version: 3, ...fields });

test('hints open one more each time up to three, are saved, and a click in the panel closes it', () => {
  const { game: g, log, snap } = game({ run: run(4) });
  g.keyDown('h');
  assert.deepEqual([snap().hintOpen, snap().run.hints], [true, 1]);
  assert.equal(log.saves.at(-1).court.run.hints, 1);
  g.keyDown('H');
  assert.equal(snap().hintOpen, false);
  for (let i = 0; i < 4; i += 1) {
    g.keyDown('h');
    g.keyDown('h');
  }
  assert.equal(snap().run.hints, 3);
  g.keyDown('h');
  const panel = hintRect(3);
  g.pointerDown(panel.x + 10, panel.y + 10, { button: 0 });
  assert.equal(snap().hintOpen, false);
});

test('the control bar: halves of the turn items turn back and forth; random and back to the chapters', () => {
  const { game: g, frames, snap } = game({ run: run(1, { player: 'a-hub' }) });
  const items = Object.fromEntries(controlItems(snap().run).map((item) => [item.action, item]));
  g.pointerDown(items.view.x + 5, items.view.y + 10, { button: 0 });
  frames(0.8);
  assert.equal(snap().run.view, 3);
  g.pointerDown(items.ring.x + items.ring.w - 5, items.ring.y + 10, { button: 0 });
  frames(0.8);
  assert.deepEqual(snap().run.rings, [1]);
  g.pointerDown(items.undo.x + 5, items.undo.y + 10, { button: 0 });
  assert.deepEqual([snap().run.rings, snap().message], [[0], '已回到上一步。']);
  g.pointerDown(items.random.x + 5, items.random.y + 10, { button: 0 });
  assert.equal(snap().generating, true);
  frames(0.2);
  const random = snap();
  assert.equal(random.generating, false);
  assert.ok(Number.isInteger(random.run.seed));
  assert.deepEqual(random.controls.map((item) => item.action).slice(-2), ['random', 'campaign']);
  const back = random.controls.at(-1);
  g.pointerDown(back.x + 5, back.y + 10, { button: 0 });
  assert.deepEqual([snap().run.room, snap().run.player, snap().run.view], [1, 'a-hub', 3]);
});

test('solving chapter VIII gives the result; Enter leads nowhere; restart begins it afresh', () => {
  const { game: g, frames, snap } = game({
    run: run(7, { player: 'seam-high', marks: ['bell-n', 'bell-s', 'bell-high'], rings: [2, 0], echo: 1, view: 0 }),
  });
  assert.equal(g.getResult(), null);
  assert.equal(snap().run.player, 'seam-high');
  const exit = snap().points.find((point) => point.id === 'exit');
  g.pointerDown(exit.x, exit.y, { button: 0 });
  assert.deepEqual(snap().route, ['upper-a', 'upper-b', 'exit']);
  frames(1.5);
  assert.deepEqual([snap().run.player, snap().run.solved], ['exit', true]);
  assert.deepEqual(g.getResult(), {
    title: '让建筑，留住回声。',
    description: '回声庭院的八章空间谜题已完成。你可以重访任意章节，或关闭窗口回到音乐里。',
  });
  g.keyDown('Enter');
  g.pointerDown(SOLVED_PANEL.x + 20, SOLVED_PANEL.y + 20, { button: 0 });
  assert.equal(snap().run.room, 7);
  g.restart();
  assert.deepEqual([snap().run.player, snap().run.solved, snap().completed], ['start', false, [7]]);
  assert.equal(g.getResult(), null);
});

test('activation and destruction are reported; destroy sets the canvas back and drops a pending courtyard', () => {
  const { game: g, log, canvas, frames } = game({ run: run(2) });
  assert.deepEqual([canvas.width, canvas.height], [960, 540]);
  g.setActive(true);
  assert.deepEqual(log.music.at(-1), { active: true, root: 110, turn: 0, view: 1, echo: false, power: false, bells: 0 });
  frames(1);
  const reports = log.music.length;
  assert.ok(reports >= 12 && reports <= 14, `${reports}`);
  g.keyDown('r');
  g.destroy();
  assert.equal(log.music.at(-1).active, false);
  frames(0.5);
  assert.equal(log.music.length, reports + 2);
  assert.equal(log.saves.length, 0, 'the dropped courtyard was never saved');
  assert.deepEqual([canvas.width, canvas.height], [960, 540]);
});

test('undo keeps at most eighty steps; a refused action shows its message and adds none', () => {
  const { game: g, frames, snap } = game({ run: run(0) }, { reduceMotion: true });
  for (let i = 0; i < 90; i += 1) {
    g.keyDown(i % 2 ? 'q' : 'e');
    frames(1 / 60);
  }
  assert.equal(g.getMetrics().history, 80);
  g.keyDown('a');
  assert.deepEqual([snap().message, g.getMetrics().history], ['这一层只需改变视角。', 80]);
  g.keyDown('l');
  assert.equal(snap().message, '站上菱形升降台，再按 L。');
  g.keyDown(' ');
  assert.equal(snap().message, '这一层没有可以留下回声的双环台。');
  assert.equal(g.getProgress(), '庭院 0/8');
});

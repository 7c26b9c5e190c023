import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newCourtRun, courtAction } from './courtyard-engine.js';
import { courtActionSounds, courtTurnSound } from './court-events.js';

const run = (room, fields = {}) => Object.assign(newCourtRun(room), fields);

function soundsOf(state, action) {
  const before = structuredClone(state);
  assert.equal(courtAction(state, action).changed, true, JSON.stringify(action));
  return courtActionSounds(before, state, action);
}

test('accepted actions sound: turns at once, footsteps at once, a newly woken bell on arrival', () => {
  const cases = [
    ['turn of gallery 0', run(4, { player: 'a-hub' }), { type: 'ring', delta: 1 }, [{ id: 'turn-red', when: 'start' }]],
    ['turn of gallery 1', run(4, { player: 'b-hub', marks: ['bell-n', 'bell-s'] }), { type: 'ring', delta: -1 }, [{ id: 'turn-orange', when: 'start' }]],
    ['a step', run(1), { type: 'move', to: 'west' }, [{ id: 'footstep', when: 'start' }]],
    ['a step onto a bell', run(1, { player: 'east' }), { type: 'move', to: 'bell' },
      [{ id: 'footstep', when: 'start' }, { id: 'bell-one', when: 'arrival' }]],
    ['the north bell', run(4, { player: 'a-arm--2', rings: [1] }), { type: 'move', to: 'bell-n' },
      [{ id: 'footstep', when: 'start' }, { id: 'bell-two', when: 'arrival' }]],
    ['the south bell', run(4, { player: 'a-arm-2', rings: [1] }), { type: 'move', to: 'bell-s' },
      [{ id: 'footstep', when: 'start' }, { id: 'bell-one', when: 'arrival' }]],
    ['the high bell', run(7, { player: 'lift-hub', lift: 1 }), { type: 'move', to: 'bell-high' },
      [{ id: 'footstep', when: 'start' }, { id: 'bell-two', when: 'arrival' }]],
    ['a bell already awake', run(1, { player: 'east', marks: ['bell'] }), { type: 'move', to: 'bell' }, [{ id: 'footstep', when: 'start' }]],
    ['the terrace wakes without a bell', run(2, { player: 'north' }), { type: 'move', to: 'memory' }, [{ id: 'footstep', when: 'start' }]],
    ['a view turn', run(1), { type: 'view', delta: 1 }, []],
    ['the lift', run(5, { player: 'lift-hub' }), { type: 'lift' }, []],
    ['the echo', run(2, { player: 'memory', rings: [1] }), { type: 'echo' }, []],
  ];
  for (const [name, state, action, expected] of cases) assert.deepEqual(soundsOf(state, action), expected, name);
});

test('sounds follow the action, not a guess from the states alone', () => {
  const before = run(1, { player: 'a-hub' });
  const after = { ...before, rings: [1] };
  assert.deepEqual(courtActionSounds(before, after, { type: 'view', delta: 1 }), []);
  assert.deepEqual(courtActionSounds(before, before, { type: 'move', to: 'a-hub' }), []);
  assert.deepEqual(courtActionSounds(before, after, undefined), []);
  assert.deepEqual([0, 1, 2].map(courtTurnSound), ['turn-red', 'turn-orange', 'turn-red']);
});

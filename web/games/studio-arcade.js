// The studio arcade: falling blocks (`blocks`) and sky patrol (`sky`), two games of the room that
// share one way of handling keys, saving their scores and painting on the crisp canvas. Their
// rules live in the pure engines web/games/blocks-engine.js and web/games/sky-engine.js.
import { createBlocksGame } from './studio-arcade/blocks.js';
import { createSkyGame } from './studio-arcade/sky.js';

export { createBlocksGame, createSkyGame };

// Two quiet logic puzzles with one paper look: Merge 2048 and Meadow Mines. Their rules are pure
// functions over plain boards (merge-rules.js, mine-rules.js), so stored boards and rules can be
// checked without a browser; the views draw them and map input.
import {
  mergeBoard, canMoveMerge, spawnMergeTile, restoreMergeGame, playMergeMove, undoMergeMove, newMergeGame,
  mergeResult, mergeSavePatch, MERGE_TOP_TILE,
} from './puzzles/merge-rules.js';
import {
  MINE_SIZES, createMineState, mineNeighbors, placeMines, minesVictory, toggleMineFlag, revealMine, chordMines,
  restoreMineRun, restoreMinesGame, tickMines, actOnMine, newMinesBoard, minesResult, minesSavePatch,
} from './puzzles/mine-rules.js';
import { createMerge } from './puzzles/merge-view.js';
import { createMines } from './puzzles/mines-view.js';

export {
  mergeBoard, canMoveMerge, spawnMergeTile, restoreMergeGame, playMergeMove, undoMergeMove, newMergeGame,
  mergeResult, mergeSavePatch, MERGE_TOP_TILE, createMerge,
  MINE_SIZES, createMineState, mineNeighbors, placeMines, minesVictory, toggleMineFlag, revealMine, chordMines,
  restoreMineRun, restoreMinesGame, tickMines, actOnMine, newMinesBoard, minesResult, minesSavePatch, createMines,
};

// The tempo workbench: converters between tempo, bars, milliseconds, pitch and samples, a
// straight/dotted/triplet table, pinned values, and the panel on the tools page.
import {
  BPM_MIN, BPM_MAX, MIN_A4, MAX_A4, VALID_DENOMINATORS, COMMON_SAMPLE_RATES, COMMON_A4_TUNINGS,
  COMMON_TIME_SIGNATURES, NOTE_NAMES, PITCH_CONVENTION,
  validBpm, quarterNoteMs, normalizeTimeSignature, quarterBeatsPerBar, beatUnitMs, barMs, barsToMs,
  msToBars, beatsToMs, msToBeats, hzToMs, msToHz, validA4, midiToHz, hzToMidi, midiToNoteName,
  noteNameToMidi, noteNameToHz, hzToNote, validSampleRate, samplesToMs, msToSamples,
  compareNoteValues, effectiveBpm, formatNumber,
} from './tempo-workbench/convert.js';
import {
  TEMPO_PIN_LIMIT, normalizeTempoState, addPinnedValue, removePinnedValue,
} from './tempo-workbench/state.js';
import { mountTempoWorkbench } from './tempo-workbench/view.js';

export {
  BPM_MIN, BPM_MAX, MIN_A4, MAX_A4, VALID_DENOMINATORS, COMMON_SAMPLE_RATES, COMMON_A4_TUNINGS,
  COMMON_TIME_SIGNATURES, NOTE_NAMES, PITCH_CONVENTION, TEMPO_PIN_LIMIT,
  validBpm, quarterNoteMs, normalizeTimeSignature, quarterBeatsPerBar, beatUnitMs, barMs, barsToMs,
  msToBars, beatsToMs, msToBeats, hzToMs, msToHz, validA4, midiToHz, hzToMidi, midiToNoteName,
  noteNameToMidi, noteNameToHz, hzToNote, validSampleRate, samplesToMs, msToSamples,
  compareNoteValues, effectiveBpm, formatNumber,
  normalizeTempoState, addPinnedValue, removePinnedValue,
  mountTempoWorkbench,
};

// The editor's waveform: peaks, the parts outside the selection veiled, the fade envelope, and
// the selection box with its two handles placed in percent of the width.
import { drawPeaks } from '../sample-lab.js';

const WAVE_COLOR = '#304e43';
const VEIL = 'rgba(245, 245, 238, 0.74)';
const ENVELOPE = '#a7bf3a';

/** Draws the whole editor waveform; with no peaks it only clears. */
export function drawEditorWave(canvas, selectionBox, peaks, edit, duration) {
  const { context, width, height } = drawPeaks(canvas, peaks || [], WAVE_COLOR);
  context.strokeStyle = 'rgba(48, 78, 67, 0.25)';
  context.lineWidth = 1;
  context.beginPath();
  context.moveTo(0, height / 2);
  context.lineTo(width, height / 2);
  context.stroke();
  if (!peaks || !edit || !(duration > 0)) {
    selectionBox.hidden = true;
    return;
  }
  const x = (seconds) => (Math.min(duration, Math.max(0, seconds)) / duration) * width;
  const start = x(edit.start);
  const end = x(edit.end);
  context.fillStyle = VEIL;
  context.fillRect(0, 0, start, height);
  context.fillRect(end, 0, width - end, height);

  context.strokeStyle = ENVELOPE;
  context.lineWidth = Math.max(1, height / 60);
  context.beginPath();
  context.moveTo(start, height);
  context.lineTo(x(edit.start + edit.fadeIn), 1);
  context.lineTo(x(edit.end - edit.fadeOut), 1);
  context.lineTo(end, height);
  context.stroke();

  selectionBox.hidden = false;
  selectionBox.style.left = `${(edit.start / duration) * 100}%`;
  selectionBox.style.width = `${((edit.end - edit.start) / duration) * 100}%`;
}

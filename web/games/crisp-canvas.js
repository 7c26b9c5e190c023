// Sharp drawing on the game canvas at any size and pixel density. Games that draw fine detail
// call syncGameCanvas at the start of every draw: the backing store follows the displayed size
// and the screen's pixel ratio in quarter steps, so it changes rarely (a resize, moving the
// window to another screen) and never by a pixel or two while a dialog animates.

export const GAME_WIDTH = 960;
export const GAME_HEIGHT = 540;
const MIN_SCALE = 2;
const MAX_SCALE = 3;

/**
 * The backing-store scale for a canvas shown `displayedWidth` CSS pixels wide on a screen with
 * the given device pixel ratio: rounded up to a quarter, limited to 2 … 3. A missing width or
 * ratio counts as the logical width and 1.
 */
export function crispScale(displayedWidth, ratio) {
  const width = Number.isFinite(displayedWidth) && displayedWidth > 0 ? displayedWidth : GAME_WIDTH;
  const density = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const scale = Math.ceil((width / GAME_WIDTH) * density * 4) / 4;
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

/**
 * Sizes the canvas's backing store for its current display. Returns { scale, changed }: the
 * caller sets its transform to `scale` and, when `changed` (resizing clears the canvas), redraws
 * everything.
 */
export function syncGameCanvas(canvas) {
  let displayed = 0;
  if (typeof canvas.getBoundingClientRect === 'function') displayed = canvas.getBoundingClientRect().width;
  else if (Number.isFinite(canvas.clientWidth)) displayed = canvas.clientWidth;
  const scale = crispScale(displayed, globalThis.devicePixelRatio);
  const width = Math.round(GAME_WIDTH * scale);
  const height = Math.round(GAME_HEIGHT * scale);
  const changed = canvas.width !== width || canvas.height !== height;
  if (changed) {
    canvas.width = width;
    canvas.height = height;
  }
  return { scale, changed };
}

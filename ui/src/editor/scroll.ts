// Scroll positions carried between the rich and the raw view, as fractions of the scroll range.

interface Scrollable {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export function scrollFraction(el: Scrollable): number {
  const range = el.scrollHeight - el.clientHeight;
  return range > 0 ? el.scrollTop / range : 0;
}

export function applyScrollFraction(el: Scrollable, fraction: number): void {
  el.scrollTop = (el.scrollHeight - el.clientHeight) * fraction;
}

/** Runs `fn` once the next view has been laid out and drawn. */
export function afterTwoFrames(fn: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(fn));
}

/**
 * Typesetting in slices. A note with hundreds of formulas creates all their
 * views in one go; rendering each at once would keep the note from showing
 * until the last formula is set. Formulas are rendered on the spot while the
 * current task has spent less than a slice on them (the first screen's worth,
 * in document order), the rest in following tasks, a slice each.
 */
const SLICE_MS = 24;

const pending = new Map<HTMLElement, () => void>();
let sliceStart: number | null = null;
let scheduled = false;

function startSlice(): number {
  if (sliceStart === null) {
    sliceStart = performance.now();
    queueMicrotask(() => (sliceStart = null));
  }
  return sliceStart;
}

function drain(): void {
  scheduled = false;
  const start = startSlice();
  for (const [element, job] of pending) {
    if (performance.now() - start >= SLICE_MS) break;
    pending.delete(element);
    job();
  }
  if (pending.size) schedule();
}

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(drain, 0);
}

/** Runs `job` for `element` now or in a later slice; a newer job for the same element replaces it. */
export function renderSoon(element: HTMLElement, job: () => void, placeholder: () => void): void {
  pending.delete(element);
  if (pending.size === 0 && performance.now() - startSlice() < SLICE_MS) {
    job();
    return;
  }
  placeholder();
  pending.set(element, job);
  schedule();
}

/** Forgets a job that has not run (its view is gone). */
export function cancelRender(element: HTMLElement): void {
  pending.delete(element);
}

// Edits that live outside the rich editor for a while (the raw Markdown view keeps its text
// until its timer fires). Before a document leaves the editor or is written, those edits are
// put into the editor, so that they go with their own document and no other.

type Flush = () => void;

const flushers = new Set<Flush>();

/** Registers a view's flush; returns the function that removes it. */
export function registerPendingEdits(flush: Flush): () => void {
  flushers.add(flush);
  return () => {
    flushers.delete(flush);
  };
}

/** Puts every pending outside edit into the editor now. */
export function flushPendingEdits(): void {
  for (const flush of [...flushers]) flush();
}

// The page's own writes, so that the watcher's report of them is not mistaken for another
// program's change. One map for the whole page: every store writes through the same shell.
//
// Time alone cannot decide: a sync client or a script may change the file within the same
// report. A report counts as the page's echo only when it arrives within the window AND the
// file holds a text the page itself wrote there.

/** A change reported this long after the page asked for the write may still be its echo. */
export const ECHO_WINDOW_MS = 2500;

interface Written {
  /** When the page last asked the shell to write the file (ms). */
  at: number;
  /** The texts written within the window, newest last (a write may still be in flight). */
  texts: string[];
}

const KEPT_TEXTS = 4;

/** File path → the page's recent writes of it. */
export const recentWrites = new Map<string, Written>();

export function noteWrite(path: string, text: string, now = Date.now()): void {
  const before = recentWrites.get(path);
  const kept = before && now - before.at < ECHO_WINDOW_MS ? before.texts.slice(1 - KEPT_TEXTS) : [];
  recentWrites.set(path, { at: now, texts: [...kept, text] });
}

/**
 * Whether `text`, read after a change of `path` was reported at `reportedAt`, is the page's own
 * write coming back. A text that differs from every text the page wrote is another program's.
 */
export function isOwnEcho(path: string, text: string, reportedAt: number): boolean {
  const written = recentWrites.get(path);
  if (written === undefined) return false;
  if (reportedAt - written.at >= ECHO_WINDOW_MS) {
    recentWrites.delete(path);
    return false;
  }
  return written.texts.includes(text);
}

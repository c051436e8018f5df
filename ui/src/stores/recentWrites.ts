// The page's own writes, so that the watcher's report of them is not mistaken for another
// program's change. One map for the whole page: every store writes through the same shell.

/** A change reported this long after the page asked for the write is still the page's echo. */
export const ECHO_WINDOW_MS = 2500;

/** File path → the time (ms) at which the page last asked the shell to write it. */
export const recentWrites = new Map<string, number>();

export function noteWrite(path: string, now = Date.now()): void {
  recentWrites.set(path, now);
}

/**
 * Whether a change of `path` reported at `now` is the page's own write. The entry is used up
 * either way: the next report for the path is judged afresh.
 */
export function isOwnEcho(path: string, now = Date.now()): boolean {
  const written = recentWrites.get(path);
  if (written === undefined) return false;
  recentWrites.delete(path);
  return now - written < ECHO_WINDOW_MS;
}

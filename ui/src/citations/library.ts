// The merge rule of the reference library: the primary file first, then the other files in load
// order; the first record of each citekey wins, and the merged order is this walk's order.
import type { BibEntry } from './bibEntry';

function walkOrder(bibFilePaths: readonly string[], primary: string | null): string[] {
  return primary === null ? [...bibFilePaths] : [primary, ...bibFilePaths.filter((p) => p !== primary)];
}

export function mergeLibrary(
  entriesByPath: Readonly<Record<string, readonly BibEntry[]>>,
  bibFilePaths: readonly string[],
  primary: string | null,
): BibEntry[] {
  const seen = new Set<string>();
  const merged: BibEntry[] = [];
  for (const path of walkOrder(bibFilePaths, primary)) {
    for (const entry of entriesByPath[path] ?? []) {
      if (seen.has(entry.citekey)) continue;
      seen.add(entry.citekey);
      merged.push(entry);
    }
  }
  return merged;
}

/** The file that holds `citekey`, the primary first; null when no loaded file does. */
export function sourceOf(
  entriesByPath: Readonly<Record<string, readonly BibEntry[]>>,
  bibFilePaths: readonly string[],
  primary: string | null,
  citekey: string,
): string | null {
  for (const path of walkOrder(bibFilePaths, primary)) {
    if ((entriesByPath[path] ?? []).some((e) => e.citekey === citekey)) return path;
  }
  return null;
}

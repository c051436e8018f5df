// The vault search panel's rules that need no view: when to ask the shell, which answers count,
// the status line and how a match row splits its line.
import type { SearchFileResult, SearchMatch } from '../bridge';

export const SEARCH_DELAY_MS = 300;

/** Whether a query is sent at all: a vault is open and the query is more than white space. */
export function shouldSearch(vaultPath: string | null, query: string): vaultPath is string {
  return vaultPath !== null && query.trim() !== '';
}

export function totalMatches(results: readonly SearchFileResult[]): number {
  return results.reduce((sum, file) => sum + file.matches.length, 0);
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The status line under the search box, or null when none is shown. */
export function statusLine(query: string, searching: boolean, results: readonly SearchFileResult[]): string | null {
  if (query === '') return 'Type to search across all files';
  if (results.length === 0) return searching ? null : 'No results found';
  return `${plural(totalMatches(results), 'match', 'matches')} in ${plural(results.length, 'file', 'files')}`;
}

/** A match row's line: the text before the match, the match, and the rest. */
export function matchParts(match: SearchMatch): { before: string; hit: string; after: string } {
  const text = match.line_text;
  const start = Math.max(0, Math.min(match.match_start, text.length));
  const end = Math.max(start, Math.min(match.match_end, text.length));
  return { before: text.slice(0, start), hit: text.slice(start, end), after: text.slice(end) };
}

/**
 * Orders answers that may arrive out of order: each search takes a ticket, and only the answer
 * to the newest ticket is applied. A newer search (or a query that needs none) makes every
 * earlier answer stale, so an old answer arriving late never replaces newer results.
 */
export function createTickets() {
  let newest = 0;
  return {
    take: (): number => ++newest,
    /** Makes every answer still out stale without starting a search. */
    drop: (): void => void ++newest,
    isNewest: (ticket: number): boolean => ticket === newest,
  };
}

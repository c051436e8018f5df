// Finding a search result of the Markdown file again in the editor's document. The shell answers
// lines of the file; the editor holds the document those lines make, without their Markdown
// syntax. The match is taken to be the occurrence of the same text with the same ordinal: as many
// occurrences before it in the document as there are before it in the file. Syntax can hide an
// occurrence (a link address, a formula's source), so when the counts disagree the occurrence is
// sought in the block whose text looks like the result's line, nearest to that ordinal.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { SearchMatch } from '../bridge';
import { findMatches, queryPattern, type MatchRange } from '../editor';

/** Non-overlapping occurrences of `needle` in `text` (as the shell counts them). */
function occurrences(text: string, needle: string, caseSensitive: boolean): number {
  if (needle === '') return 0;
  const pattern = queryPattern(needle, caseSensitive);
  let n = 0;
  while (pattern.exec(text) !== null) n++;
  return n;
}

/** Where the match stands among the occurrences of its text in the file, and how many there are. */
export function ordinalInSource(source: string, match: SearchMatch, caseSensitive: boolean): { ordinal: number; total: number } {
  const needle = match.line_text.slice(match.match_start, match.match_end);
  const lines = source.split('\n');
  let ordinal = 0;
  let total = 0;
  lines.forEach((raw, i) => {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    const count = occurrences(line, needle, caseSensitive);
    total += count;
    if (i + 1 < match.line_number) ordinal += count;
  });
  ordinal += occurrences(match.line_text.slice(0, match.match_start), needle, caseSensitive);
  return { ordinal, total };
}

/** The line without the Markdown marks a reader would not see, white space folded. */
export function plainLine(line: string): string {
  return line
    .replace(/^\s*(?:[-*+]\s+(?:\[[ xX]\]\s+)?|\d+[.)]\s+|#{1,6}\s+|>\s*)+/, '')
    .replace(/[*_~`|]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();
}

const fold = (text: string) => text.replace(/\s+/g, ' ').trim().toLowerCase();

function blockText(doc: PMNode, pos: number): string {
  const $pos = doc.resolve(pos);
  return fold($pos.parent.textContent);
}

/**
 * The document range of a search result, or null when its text is not in the document (it sits
 * in a formula's source, a link address, or the document changed since the search).
 */
export function locateMatch(doc: PMNode, source: string | null, match: SearchMatch, caseSensitive: boolean): MatchRange | null {
  const needle = match.line_text.slice(match.match_start, match.match_end);
  const candidates = findMatches(doc, needle, caseSensitive);
  if (candidates.length === 0) return null;
  const { ordinal, total } = source === null ? { ordinal: 0, total: -1 } : ordinalInSource(source, match, caseSensitive);
  if (total === candidates.length) return candidates[ordinal] ?? null;
  const plain = plainLine(match.line_text);
  const alike = candidates
    .map((range, index) => ({ range, index }))
    .filter(({ range }) => {
      const text = blockText(doc, range.from);
      return plain !== '' && text !== '' && (text.includes(plain) || plain.includes(text));
    });
  const pool = alike.length > 0 ? alike : candidates.map((range, index) => ({ range, index }));
  let best = pool[0];
  for (const c of pool) if (Math.abs(c.index - ordinal) < Math.abs(best.index - ordinal)) best = c;
  return best.range;
}

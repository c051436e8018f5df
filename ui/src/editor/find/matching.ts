// Finding a literal text in the editor's document. Matches live inside one text node each: text
// that changes formatting halfway is two nodes and is not found across the seam, and the sources
// kept in the attributes of formulas, diagrams and citations are not searched.
import type { Node as PMNode } from '@tiptap/pm/model';

export interface MatchRange {
  from: number;
  to: number;
}

export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
}

/** The pattern for a query: literal, global, case-insensitive unless `matchCase`. */
export function queryPattern(query: string, matchCase: boolean): RegExp {
  return new RegExp(escapeRegExp(query), matchCase ? 'g' : 'gi');
}

/** Every non-overlapping occurrence of `query` inside one text node, in document order. */
export function findMatches(doc: PMNode, query: string, matchCase: boolean): MatchRange[] {
  if (query === '') return [];
  const pattern = queryPattern(query, matchCase);
  const found: MatchRange[] = [];
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const text = node.text ?? '';
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
      // A query whose case-folded form is empty cannot loop here: the query is never empty.
      found.push({ from: pos + m.index, to: pos + m.index + m[0].length });
    }
    return false;
  });
  return found;
}

/**
 * Whether the range still holds the query as one piece of a single text node. Replacing acts
 * only on ranges that pass: an edit made since the search may have moved or changed the text.
 */
export function holdsMatch(doc: PMNode, range: MatchRange, query: string, matchCase: boolean): boolean {
  if (query === '' || range.from >= range.to || range.from < 0 || range.to > doc.content.size) return false;
  const $from = doc.resolve(range.from);
  const child = $from.parent.childAfter($from.parentOffset);
  if (!child.node?.isText) return false;
  const start = $from.start() + child.offset;
  if (range.to > start + child.node.nodeSize) return false;
  const text = (child.node.text ?? '').slice(range.from - start, range.to - start);
  const whole = new RegExp(`^(?:${escapeRegExp(query)})$`, matchCase ? '' : 'i');
  return whole.test(text);
}

/** The index after stepping by +1 or -1, wrapping around; -1 when there is nothing to step to. */
export function stepIndex(current: number, count: number, by: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return by === 1 ? 0 : count - 1;
  return (current + by + count) % count;
}

/**
 * The match to show after one was replaced: the first that starts at or after the end of the
 * inserted text (so a replacement that itself holds the query is not found again and again),
 * else the last one; -1 when none is left.
 */
export function indexAfterReplace(matches: readonly MatchRange[], insertedEnd: number): number {
  if (matches.length === 0) return -1;
  const next = matches.findIndex((m) => m.from >= insertedEnd);
  return next >= 0 ? next : matches.length - 1;
}

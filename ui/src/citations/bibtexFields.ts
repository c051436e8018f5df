import { isDigit, isSpace, isWordChar } from './chars';
import type { TextIndex } from './textIndex';

// Fields are found the way a global pattern search finds `name = value`: at the leftmost place
// that fits, passing over whatever does not, so the next field may lie inside a value that could
// not be read. Entries that are never closed (an unbalanced brace, a truncated file) all run to
// the end of the text and would read the same stretch again and again; the cache below lets them
// share what was already found there. Closed entries each end somewhere else and need none.

interface Field {
  /** Position of the "=", which identifies the match. */
  eq: number;
  name: string;
  value: string;
  end: number;
}

interface EndCache {
  /** For an "=", the first match from there on when the search reaches it after a failure. */
  nextMatch: Map<number, Field | null>;
  /** For a match, the fields from it to the end, in order of first appearance. */
  fieldsFrom: Map<number, Map<string, string>>;
}

export class FieldReader {
  private readonly openEnd: number;
  private readonly openCache: EndCache = { nextMatch: new Map(), fieldsFrom: new Map() };

  constructor(private readonly index: TextIndex) {
    this.openEnd = index.text.length - 1;
  }

  /** Fields of text[from, to). Entries should be read from the last one backwards to share most. */
  read(from: number, to: number): Map<string, string> {
    const cache = to === this.openEnd ? this.openCache : null;
    const fields = new Map<string, string>();
    let head = -1;
    for (let field = this.firstMatch(from, to, cache); field; field = this.firstMatch(field.end, to, cache)) {
      const rest = cache?.fieldsFrom.get(field.eq);
      if (rest) {
        for (const [name, value] of rest) fields.set(name, value);
        break;
      }
      if (head < 0) head = field.eq;
      fields.set(field.name, field.value);
    }
    // Shared with the entry it was read for; nothing changes either before parsing ends.
    if (cache && head >= 0) cache.fieldsFrom.set(head, fields);
    return fields;
  }

  private firstMatch(pos: number, to: number, cache: EndCache | null): Field | null {
    const eq = this.index.equals.next(pos);
    if (eq < 0 || eq >= to) return null;
    // Only the first "=" after `pos` can have a name reaching back to `pos`; the names of later
    // ones stop at the "=" before them, so their outcome is the same for every entry.
    return this.matchAt(pos, eq, to) ?? this.matchFrom(this.index.equals.next(eq + 1), to, cache);
  }

  private matchFrom(start: number, to: number, cache: EndCache | null): Field | null {
    const visited: number[] = [];
    let found: Field | null = null;
    for (let eq = start; eq >= 0 && eq < to; eq = this.index.equals.next(eq + 1)) {
      const known = cache?.nextMatch.get(eq);
      if (known !== undefined) {
        found = known;
        break;
      }
      if (cache) visited.push(eq);
      found = this.matchAt(0, eq, to);
      if (found) break;
    }
    for (const eq of visited) cache?.nextMatch.set(eq, found);
    return found;
  }

  /** The match whose "=" is at `eq`, with its name starting no earlier than `pos`, or null. */
  private matchAt(pos: number, eq: number, to: number): Field | null {
    const text = this.index.text;
    let k = eq;
    while (k > pos && isSpace(text.charCodeAt(k - 1))) k--;
    const nameEnd = k;
    while (k > pos && isWordChar(text.charCodeAt(k - 1))) k--;
    if (k === nameEnd) return null;
    let v = eq + 1;
    while (v < to && isSpace(text.charCodeAt(v))) v++;
    if (v >= to) return null;
    const name = text.slice(k, nameEnd).toLowerCase();
    const c = text.charCodeAt(v);
    if (isDigit(c)) {
      let end = v + 1;
      while (end < to && isDigit(text.charCodeAt(end))) end++;
      return { eq, name, value: text.slice(v, end), end };
    }
    let close = -1;
    if (c === 0x7b) close = this.bracedEnd(v, to);
    else if (c === 0x22) close = this.index.quote.next(v + 1);
    if (close < 0 || close >= to) return null;
    return { eq, name, value: text.slice(v + 1, close).trim(), end: close + 1 };
  }

  /**
   * The brace closing a braced value that opens at `open`, or -1. Inner pairs may be one level
   * deep and hold no braces themselves; anything deeper makes the value unreadable.
   */
  private bracedEnd(open: number, to: number): number {
    const { text, braces } = this.index;
    let k = open + 1;
    for (;;) {
      const b = braces.next(k);
      if (b < 0 || b >= to) return -1;
      if (text.charCodeAt(b) === 0x7d) return b;
      const inner = braces.next(b + 1);
      if (inner < 0 || inner >= to || text.charCodeAt(inner) === 0x7b) return -1;
      k = inner + 1;
    }
  }
}

import { OPTIONAL_PROPERTIES, type BibEntry } from './bibEntry';
import { isDigit, isSpace, isWordChar } from './chars';

// The reader is deliberately forgiving and literal: an entry starts at every "@word{", even inside
// another entry's value or a comment block, and ends where its braces balance. Every lookup below
// is memoised or precomputed so that a whole file, however malformed, is read in time linear in
// its length; only entries that really nest inside each other share text.

const ENTRY_START = /@(\w+)\s*\{/g;
const SKIPPED_TYPES = new Set(['string', 'preamble', 'comment']);

interface EntryStart {
  at: number;
  open: number;
  type: string;
}

/** Reads every entry of a BibTeX text, in order of appearance. Never throws. */
export function parseBibtex(text: string): BibEntry[] {
  if (typeof text !== 'string') return [];
  const starts = findEntryStarts(text);
  if (starts.length === 0) return [];
  const closes = findClosingBraces(
    text,
    starts.map((s) => s.open),
  );
  const finder = new Finders(text);
  const entries: BibEntry[] = [];
  starts.forEach((start, i) => {
    const entry = readEntry(text, start, closes[i], finder);
    if (entry) entries.push(entry);
  });
  return entries;
}

/** Trims a value and removes one layer of enclosing braces or double quotes. */
export function cleanValue(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && ((v[0] === '{' && v[v.length - 1] === '}') || (v[0] === '"' && v[v.length - 1] === '"'))) {
    return v.slice(1, -1).trim();
  }
  return v;
}

function findEntryStarts(text: string): EntryStart[] {
  // The next search begins right after each match's opening brace, which is exactly where a
  // global scan resumes: entries inside values and skipped blocks are found too.
  const starts: EntryStart[] = [];
  for (const m of text.matchAll(ENTRY_START)) {
    const type = m[1].toLowerCase();
    if (SKIPPED_TYPES.has(type)) continue;
    starts.push({ at: m.index, open: m.index + m[0].length - 1, type });
  }
  return starts;
}

/**
 * For each opening brace in `opens` (ascending), the index of the brace that brings the depth
 * counted from it back to zero, or -1 when the text ends first. One pass with a stack gives the
 * same answer as counting from every brace separately.
 */
function findClosingBraces(text: string, opens: number[]): Int32Array {
  const closes = new Int32Array(opens.length).fill(-1);
  const indexOfOpen = new Map<number, number>();
  opens.forEach((pos, i) => indexOfOpen.set(pos, i));
  const stack: number[] = [];
  for (let i = opens[0]; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x7b) {
      stack.push(i);
    } else if (c === 0x7d && stack.length > 0) {
      const open = stack.pop() as number;
      const k = indexOfOpen.get(open);
      if (k !== undefined) closes[k] = i;
    }
  }
  return closes;
}

function readEntry(text: string, start: EntryStart, close: number, find: Finders): BibEntry | null {
  const bodyStart = start.open + 1;
  // An unterminated entry keeps the rest of the text as its raw form; its body drops the last character.
  const bodyEnd = close >= 0 ? close : text.length - 1;
  const rawEnd = close >= 0 ? close + 1 : text.length;
  const comma = find.comma.next(bodyStart);
  if (comma < 0 || comma >= bodyEnd) return null;
  const fields = readFields(text, comma + 1, bodyEnd, find);
  const entry: BibEntry = {
    citekey: text.slice(bodyStart, comma).trim(),
    type: start.type,
    title: cleanValue(fields.get('title') ?? ''),
    author: cleanValue(fields.get('author') ?? ''),
    year: fields.get('year') ?? '',
    fields,
    raw: text.slice(start.at, rawEnd),
  };
  for (const name of OPTIONAL_PROPERTIES) {
    const value = cleanValue(fields.get(name) ?? '');
    if (value !== '') entry[name] = value;
  }
  return entry;
}

/**
 * Finds `name = value` in text[from, to) the way a global pattern search would: the leftmost
 * place that fits, where text that does not fit is passed over and may hold the next match.
 */
function readFields(text: string, from: number, to: number, find: Finders): Map<string, string> {
  const fields = new Map<string, string>();
  let pos = from;
  let eq = find.equals.next(pos);
  while (eq >= 0 && eq < to) {
    const field = matchFieldAt(text, pos, eq, to, find);
    if (field) {
      fields.set(field.name, field.value);
      pos = field.end;
      eq = find.equals.next(pos);
    } else {
      eq = find.equals.next(eq + 1);
    }
  }
  return fields;
}

interface Field {
  name: string;
  value: string;
  end: number;
}

function matchFieldAt(text: string, pos: number, eq: number, to: number, find: Finders): Field | null {
  let k = eq;
  while (k > pos && isSpace(text.charCodeAt(k - 1))) k--;
  const nameEnd = k;
  while (k > pos && isWordChar(text.charCodeAt(k - 1))) k--;
  if (k === nameEnd) return null;
  let v = eq + 1;
  while (v < to && isSpace(text.charCodeAt(v))) v++;
  if (v >= to) return null;
  const c = text.charCodeAt(v);
  let contentEnd: number;
  let end: number;
  if (c === 0x7b) {
    contentEnd = findBracedEnd(v, to, find);
    end = contentEnd + 1;
  } else if (c === 0x22) {
    contentEnd = find.quote.next(v + 1);
    end = contentEnd + 1;
  } else if (isDigit(c)) {
    end = v + 1;
    while (end < to && isDigit(text.charCodeAt(end))) end++;
    return { name: text.slice(k, nameEnd).toLowerCase(), value: text.slice(v, end), end };
  } else {
    return null;
  }
  if (contentEnd < 0 || contentEnd >= to) return null;
  return { name: text.slice(k, nameEnd).toLowerCase(), value: text.slice(v + 1, contentEnd).trim(), end };
}

/**
 * Index of the brace closing a braced value that opens at `open`, or -1. Inner brace pairs may be
 * one level deep and hold no braces themselves; anything deeper makes the value unreadable.
 */
function findBracedEnd(open: number, to: number, find: Finders): number {
  let k = open + 1;
  for (;;) {
    const b = find.nextBrace(k);
    if (b < 0 || b >= to) return -1;
    if (find.text.charCodeAt(b) === 0x7d) return b;
    const inner = find.nextBrace(b + 1);
    if (inner < 0 || inner >= to || find.text.charCodeAt(inner) === 0x7b) return -1;
    k = inner + 1;
  }
}

/** `indexOf` for one character, remembering its last answer so forward scans never repeat work. */
class NextChar {
  private from = -1;
  private at = -1;

  constructor(
    private readonly text: string,
    private readonly char: string,
  ) {}

  next(pos: number): number {
    if (this.from >= 0 && this.from <= pos && (this.at < 0 || pos <= this.at)) return this.at;
    this.from = pos;
    this.at = this.text.indexOf(this.char, pos);
    return this.at;
  }
}

class Finders {
  readonly comma: NextChar;
  readonly equals: NextChar;
  readonly quote: NextChar;
  private readonly openBrace: NextChar;
  private readonly closeBrace: NextChar;

  constructor(readonly text: string) {
    this.comma = new NextChar(text, ',');
    this.equals = new NextChar(text, '=');
    this.quote = new NextChar(text, '"');
    this.openBrace = new NextChar(text, '{');
    this.closeBrace = new NextChar(text, '}');
  }

  nextBrace(pos: number): number {
    const a = this.openBrace.next(pos);
    const b = this.closeBrace.next(pos);
    if (a < 0) return b;
    if (b < 0) return a;
    return Math.min(a, b);
  }
}

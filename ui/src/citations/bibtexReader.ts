import { OPTIONAL_PROPERTIES, type BibEntry } from './bibEntry';
import { FieldReader } from './bibtexFields';
import { TextIndex } from './textIndex';

// The reader is deliberately forgiving and literal: an entry starts at every "@word{", even inside
// another entry's value or a comment block, and ends where its braces balance. Entries may
// therefore share text; the index and the field reader keep a whole file, however malformed,
// from being read more than about once.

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
  flatten(text);
  const starts = findEntryStarts(text);
  if (starts.length === 0) return [];
  const index = new TextIndex(text);
  const closes = index.closingBraces(starts.map((s) => s.open));
  const fields = new FieldReader(index);
  const entries: (BibEntry | null)[] = new Array(starts.length);
  // Later entries first, so that an entry holding others finds their fields already read.
  for (let i = starts.length - 1; i >= 0; i--) entries[i] = readEntry(text, starts[i], closes[i], index, fields);
  return entries.filter((e): e is BibEntry => e !== null);
}

/**
 * A text built by concatenation may still be a chain of pieces inside the engine, and then every
 * search and character read walks the chain. Converting it to a number makes the engine lay it out
 * flat once (the result is not needed).
 */
function flatten(text: string): void {
  void ((text as unknown as number) | 0);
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

function readEntry(
  text: string,
  start: EntryStart,
  close: number,
  index: TextIndex,
  reader: FieldReader,
): BibEntry | null {
  const bodyStart = start.open + 1;
  // An unterminated entry keeps the rest of the text as its raw form; its body drops the last character.
  const bodyEnd = close >= 0 ? close : text.length - 1;
  const rawEnd = close >= 0 ? close + 1 : text.length;
  const comma = index.comma.next(bodyStart);
  if (comma < 0 || comma >= bodyEnd) return null;
  const fields = reader.read(comma + 1, bodyEnd);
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

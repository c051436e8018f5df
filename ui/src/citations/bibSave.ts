// Writing a .bib file back without losing what the reader does not hold. The reader keeps only
// entries; a user's file also holds string abbreviations, a preamble, comments, notes between
// entries and entries it could not read. A save therefore edits the file's text: entries that were
// removed are cut out, new entries are appended, and everything else stays byte for byte.
import type { BibEntry } from './bibEntry';
import { parseBibtex } from './bibtexReader';

/** The text a file was last read or written with, and the records read from it (in file order). */
export interface BibBaseline {
  text: string;
  entries: readonly BibEntry[];
}

interface Span {
  start: number;
  end: number;
}

/**
 * Where each entry's source text lies. Entries come in order of their start, so each search
 * begins just after the previous entry's start (an entry may lie inside another one's text).
 */
function locate(text: string, entries: readonly BibEntry[]): Array<Span | null> {
  let from = 0;
  return entries.map((entry) => {
    const at = entry.raw === '' ? -1 : text.indexOf(entry.raw, from);
    if (at < 0) return null;
    from = at + 1;
    return { start: at, end: at + entry.raw.length };
  });
}

/** A cut also takes the blank space before the entry (or after it, at the start of the text). */
function widen(text: string, span: Span): Span {
  let start = span.start;
  while (start > 0 && /\s/.test(text[start - 1])) start--;
  if (start > 0) return { start, end: span.end };
  let end = span.end;
  while (end < text.length && /\s/.test(text[end])) end++;
  return { start: 0, end };
}

const overlaps = (a: Span, b: Span) => a.start < b.end && b.start < a.end;

/** The text with the given spans cut out; a span that overlaps a kept entry is left alone. */
function cut(text: string, removed: Span[], kept: Span[]): string {
  const ranges = removed
    .filter((span) => !kept.some((k) => overlaps(span, k)))
    .map((span) => widen(text, span))
    .sort((a, b) => a.start - b.start);
  let out = '';
  let at = 0;
  for (const range of ranges) {
    if (range.start > at) out += text.slice(at, range.start);
    at = Math.max(at, range.end);
  }
  return out + text.slice(at);
}

/**
 * The new text of a file whose in-page list is `list`. `disk` is the file's text now (it may have
 * changed since the baseline was taken); records of the baseline that are no longer in the list
 * are removed from it by their exact text, records that were not in the baseline are appended.
 * A record that another program changed in the meantime is therefore kept, never overwritten.
 */
export function composeBibText(disk: string, baseline: BibBaseline, list: readonly BibEntry[]): string {
  const inList = new Set(list);
  const inBaseline = new Set(baseline.entries);
  const removedRaw = new Map<string, number>();
  for (const entry of baseline.entries) {
    if (!inList.has(entry)) removedRaw.set(entry.raw, (removedRaw.get(entry.raw) ?? 0) + 1);
  }
  const diskEntries = disk === baseline.text ? baseline.entries : parseBibtex(disk);
  const spans = locate(disk, diskEntries);
  const removed: Span[] = [];
  const kept: Span[] = [];
  diskEntries.forEach((entry, i) => {
    const span = spans[i];
    if (!span) return;
    const left = removedRaw.get(entry.raw) ?? 0;
    if (left > 0) {
      removedRaw.set(entry.raw, left - 1);
      removed.push(span);
    } else kept.push(span);
  });
  const added = list.filter((entry) => !inBaseline.has(entry)).map((entry) => entry.raw);
  const rest = cut(disk, removed, kept);
  if (rest.trim() === '') return added.length === 0 ? '\n' : `${added.join('\n\n')}\n`;
  if (added.length === 0) return rest;
  return `${rest.replace(/\s+$/, '')}\n\n${added.join('\n\n')}\n`;
}

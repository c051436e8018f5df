import type { BibEntry } from './bibEntry';
import { entryToBibtex } from './bibtexWriter';
import { isDigit, isSpace, isUpperAscii } from './chars';
import { generatedKey } from './generatedKey';

// Loaded on first import of a RIS file only; the library itself never reads RIS.

const RIS_TYPES: ReadonlyMap<string, string> = new Map([
  ...['JOUR', 'MGZN', 'NEWS'].map((t) => [t, 'article'] as const),
  ...['BOOK', 'SER'].map((t) => [t, 'book'] as const),
  ['CHAP', 'incollection'],
  ['CONF', 'inproceedings'],
  ['THES', 'phdthesis'],
  ['RPRT', 'techreport'],
  ['UNPB', 'unpublished'],
]);

type Tags = Map<string, string[]>;

/** Reads the complete records (from `TY` to `ER`) of a RIS text. Never throws. */
export function parseRis(text: string): BibEntry[] {
  if (typeof text !== 'string') return [];
  const entries: BibEntry[] = [];
  let tags: Tags | null = null;
  let recordType = '';
  for (const line of text.split(/\r?\n/)) {
    const tagLine = readTagLine(line);
    if (!tagLine) continue;
    const [tag, value] = tagLine;
    if (tag === 'TY') {
      tags = new Map();
      recordType = value;
    } else if (!tags) {
      continue;
    } else if (tag === 'ER') {
      entries.push(buildEntry(recordType, tags, entries.length));
      tags = null;
    } else {
      const values = tags.get(tag);
      if (values) values.push(value);
      else tags.set(tag, [value]);
    }
  }
  return entries;
}

/**
 * A tag line is two characters (upper-case letter, then upper-case letter or digit), exactly two
 * white-space characters, "-", and the value. Anything else, continuation lines included, is not
 * read.
 */
export function readTagLine(line: string): [string, string] | null {
  if (line.length < 5) return null;
  const second = line.charCodeAt(1);
  if (!isUpperAscii(line.charCodeAt(0)) || !(isUpperAscii(second) || isDigit(second))) return null;
  if (!isSpace(line.charCodeAt(2)) || !isSpace(line.charCodeAt(3)) || line[4] !== '-') return null;
  return [line.slice(0, 2), line.slice(5).trim()];
}

/** Values of the first of `names` that occurs in the record, even when they are empty. */
function firstTag(tags: Tags, ...names: string[]): string[] {
  for (const name of names) {
    const values = tags.get(name);
    if (values) return values;
  }
  return [];
}

function buildEntry(recordType: string, tags: Tags, position: number): BibEntry {
  const first = (tag: string) => tags.get(tag)?.[0] ?? '';
  const author = firstTag(tags, 'AU', 'A1').join(' and ');
  const title = firstTag(tags, 'TI', 'T1').join(' ');
  const year = (firstTag(tags, 'PY', 'Y1', 'DA')[0] ?? '').split('/')[0].replace(/\D/g, '');
  const journal = firstTag(tags, 'JO', 'JF', 'T2')[0] ?? '';
  const doi = first('DO');
  const url = first('UR');
  const abstract = firstTag(tags, 'AB', 'N2').join(' ');
  const publisher = first('PB');
  const pages = [first('SP'), first('EP')].filter((p) => p !== '').join('--');

  const fields = new Map<string, string>();
  const candidates: [string, string][] = [
    ['author', author],
    ['title', title],
    ['year', year],
    ['journal', journal],
    ['doi', doi],
    ['url', url],
    ['abstract', abstract],
    ['publisher', publisher],
    ['volume', first('VL')],
    ['number', first('IS')],
    ['pages', pages],
  ];
  for (const [name, value] of candidates) if (value !== '') fields.set(name, value);

  const entry: BibEntry = {
    citekey: generatedKey(author, year, position, ''),
    type: RIS_TYPES.get(recordType || 'GEN') ?? 'misc',
    title,
    author,
    year,
    fields,
    raw: '',
  };
  if (journal) entry.journal = journal;
  if (publisher) entry.publisher = publisher;
  if (doi) entry.doi = doi;
  if (url) entry.url = url;
  if (abstract) entry.abstract = abstract;
  entry.raw = entryToBibtex(entry);
  return entry;
}

// Reads a bibliography with our readers and with Citation.js (a widely used reference parser,
// a development dependency only) and compares, entry by entry, what a person sees: type, title,
// authors, year, DOI, address and the key a citation names. Both sides are reduced to letters
// and digits before comparing, so typography (dashes, quotes, spacing, italics) does not count,
// while a lost word, a missing author or an undecoded accent does.
import { plugins } from '@citation-js/core';
import '@citation-js/plugin-bibtex';
import '@citation-js/plugin-ris';
import type { BibEntry } from '../../src/citations/bibEntry';
import { parseBibtex } from '../../src/citations/bibtexReader';
import { citationMarkdown, findCitekeys } from '../../src/citations/citationSyntax';
import { parseCslJson } from '../../src/citations/cslJson';
import { parseName, splitNames } from '../../src/citations/names';
import { parseRis } from '../../src/citations/ris';
import { withoutBraces } from '../../src/citations/texText';

export const COMPARED = ['type', 'title', 'authors', 'year', 'doi', 'url', 'key'] as const;
export type Compared = (typeof COMPARED)[number];

interface CslName {
  'non-dropping-particle'?: string;
  'dropping-particle'?: string;
  family?: string;
  given?: string;
  literal?: string;
}

interface CslItem {
  id?: string | number;
  type?: string;
  title?: string;
  author?: CslName[];
  issued?: { 'date-parts'?: (string | number)[][]; raw?: string; literal?: string };
  DOI?: string;
  URL?: string | string[];
}

export interface Mismatch {
  key: string;
  field: Compared;
  ours: string;
  theirs: string;
}

export interface Comparison {
  /** Entries the reference parser found. */
  theirs: number;
  /** Entries we found. */
  ours: number;
  /** Entries of theirs that we do not have. */
  lost: string[];
  /** Entries on which every compared field agrees. */
  agreeing: number;
  mismatches: Mismatch[];
  /** Entries the reference parser could not convert; they are not compared. */
  unreadable: number;
}

const chain = (text: string, target: string) => plugins.input.chain(text, { target, generateGraph: false });

/** Letters and digits only, lower case, compatibility forms folded (x² is x2). */
export function normalized(value: unknown): string {
  const text = Array.isArray(value) ? value.join(' ') : value === undefined || value === null ? '' : String(value);
  return text
    .replace(/<\/?(?:i|b|sc|sup|sub|span)(?:\s[^>]*)?>/g, '')
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .replace(/ı/g, 'i')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, '');
}

/**
 * Theirs may keep commands it does not know (a file's own macros, "\\emdash") as source text;
 * there ours may hold anything, the rest must agree. Accents are compared by letter alone: raw
 * TeX in what we show is caught apart, by the check for TeX in labels and reference lines.
 */
function sameText(ours: string, theirs: unknown): boolean {
  const text = Array.isArray(theirs) ? theirs.join(' ') : String(theirs ?? '');
  if (!/\\/.test(text) && !ours.includes('$')) return normalized(ours) === normalized(text);
  // Math is kept as its source on our side and typeset as characters on theirs: it matches anything.
  const ourPieces = ours.split(/\$[^$]*\$/).map(normalized);
  const theirPieces = text.split(/\\(?:[a-zA-Z]+|.)/).map(normalized);
  const ourPattern = new RegExp(`^${ourPieces.join('.*')}$`, 'u');
  const theirPattern = new RegExp(`^${theirPieces.join('.*')}$`, 'u');
  return theirPattern.test(normalized(ours)) || ourPattern.test(theirPieces.join(''));
}

function decodedUrl(url: string | undefined): string {
  try {
    return decodeURI(url ?? '');
  } catch {
    return url ?? '';
  }
}

function theirYear(item: CslItem): string {
  const first = item.issued?.['date-parts']?.[0]?.[0];
  if (first !== undefined && first !== null && String(first) !== '') return String(first);
  return (item.issued?.raw ?? item.issued?.literal ?? '').match(/\d{4}/)?.[0] ?? '';
}

/**
 * Names are compared by surname (with its particles) where the reference parser found a given
 * name too; a name it could not split (an organisation, "Liu R.") is compared whole.
 */
function sameNames(ours: BibEntry, theirs: CslItem): boolean {
  const a = splitNames(ours.author).map(parseName);
  const b = theirs.author ?? [];
  if (a.length !== b.length) return false;
  return a.every((p, i) => {
    const n = b[i];
    const family = [n['non-dropping-particle'], n['dropping-particle'], n.family ?? n.literal].filter(Boolean).join(' ');
    if (n.given && family) return sameText(withoutBraces([p.von, p.last].join(' ')), family);
    return sameText(withoutBraces([p.von, p.last, p.first, p.jr].join(' ')), family || n.given);
  });
}

function namesText(ours: BibEntry, theirs: CslItem): [string, string] {
  const b = (theirs.author ?? []).map((n) => [n['non-dropping-particle'], n.family ?? n.literal, n.given].filter(Boolean).join(' '));
  return [ours.author, b.join('; ')];
}

const bareDoi = (doi: string | undefined) => normalized((doi ?? '').replace(/^(?:https?:\/\/(?:dx\.)?doi\.org\/|doi:\s*)/i, ''));

/** The key as a citation reads it back after writing it: a key that cannot be cited fails. */
export function citable(key: string): boolean {
  return findCitekeys(citationMarkdown({ citekeys: [key], raw: '' })).join('\u0000') === key;
}

function compareOne(ours: BibEntry, theirs: CslItem, theirType: string, key: string): Mismatch[] {
  const out: Mismatch[] = [];
  const check = (field: Compared, a: string, b: string, same = a === b) => {
    if (!same) out.push({ key, field, ours: a, theirs: b });
  };
  check('type', ours.type, theirType);
  check('title', ours.title, theirs.title ?? '', sameText(ours.title, theirs.title));
  const [a, b] = namesText(ours, theirs);
  check('authors', a, b, sameNames(ours, theirs));
  check('year', ours.year, theirYear(theirs), normalized(ours.year).slice(0, 4) === normalized(theirYear(theirs)).slice(0, 4));
  check('doi', ours.doi ?? '', theirs.DOI ?? '', bareDoi(ours.doi) === bareDoi(theirs.DOI));
  const url = Array.isArray(theirs.URL) ? theirs.URL[0] : theirs.URL;
  check('url', ours.url ?? '', url ?? '', normalized(ours.url) === normalized(decodedUrl(url)));
  check('key', ours.citekey, String(theirs.id ?? ''), citable(ours.citekey) && (theirs.id === undefined || ours.citekey === String(theirs.id)));
  return out;
}

function summarise(ours: BibEntry[], pairs: [BibEntry | undefined, CslItem, string, string][]): Comparison {
  const result: Comparison = { theirs: pairs.length, ours: ours.length, lost: [], agreeing: 0, mismatches: [], unreadable: 0 };
  for (const [entry, item, type, key] of pairs) {
    if (!entry) {
      result.lost.push(key);
      continue;
    }
    const mismatches = compareOne(entry, item, type, key);
    if (mismatches.length === 0) result.agreeing++;
    result.mismatches.push(...mismatches);
  }
  return result;
}

/**
 * The reference parser's reading of each raw item, leaving out the items it cannot convert
 * (it stops at the first such item when given a whole list); those are counted apart.
 */
function convertible<T>(items: T[], convert: (item: T) => T | null): { kept: T[]; unreadable: number } {
  const kept: T[] = [];
  let unreadable = 0;
  for (const item of items) {
    const usable = convert(item);
    if (usable) kept.push(usable);
    else unreadable++;
  }
  return { kept, unreadable };
}

function tryConvert<T>(item: T): T | null {
  try {
    chain([item] as unknown as string, '@csl/list+object');
    return item;
  } catch {
    return null;
  }
}

/** BibTeX: entries are matched by key (the first of equal keys, as the library shows it). */
export function compareBibtex(text: string): Comparison {
  const ours = parseBibtex(text);
  const byKey = new Map<string, BibEntry>();
  for (const e of ours) if (!byKey.has(e.citekey)) byKey.set(e.citekey, e);
  const raw = plugins.input.data(text, '@biblatex/text') as { type: string; label: string }[];
  const { kept, unreadable } = convertible(raw, tryConvert);
  // Converted together, so that cross-references are followed, when the parser manages that.
  let items: CslItem[];
  try {
    items = chain(kept as unknown as string, '@csl/list+object') as CslItem[];
  } catch {
    items = kept.map((e) => (chain([e] as unknown as string, '@csl/list+object') as CslItem[])[0]);
  }
  const seen = new Set<string>();
  const pairs: [BibEntry | undefined, CslItem, string, string][] = [];
  kept.forEach((e, i) => {
    if (seen.has(e.label)) return;
    seen.add(e.label);
    pairs.push([byKey.get(e.label), items[i], e.type.toLowerCase(), e.label]);
  });
  const result = summarise(ours, pairs);
  result.unreadable = unreadable;
  for (const e of raw) if (!byKey.has(e.label) && !result.lost.includes(e.label)) result.lost.push(e.label);
  return result;
}

/** How our import readers name CSL types: the comparison maps theirs the same way. */
const CSL_TO_BIBTEX: Readonly<Record<string, string>> = {
  'article-journal': 'article',
  'article-magazine': 'article',
  'article-newspaper': 'article',
  book: 'book',
  chapter: 'incollection',
  'paper-conference': 'inproceedings',
  thesis: 'phdthesis',
  report: 'techreport',
  manuscript: 'unpublished',
};

const bibtexTypeOf = (cslType: string | undefined) => CSL_TO_BIBTEX[cslType ?? ''] ?? 'misc';

/** Tags that hold one value; the reference parser fails on a record that repeats one. */
const LIST_TAGS = new Set(['AU', 'A1', 'A2', 'A3', 'A4', 'KW', 'N1', 'AD', 'UR', 'L1', 'L2', 'L4', 'SN', 'ID']);

function riskyTagsOnce(record: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [tag, value] of Object.entries(record)) out[tag] = Array.isArray(value) && !LIST_TAGS.has(tag) ? value[0] : value;
  return out;
}

/** RIS: records are matched by position; keys are generated, so they must be citable and distinct. */
export function compareRis(text: string): Comparison {
  const ours = parseRis(text);
  const records = plugins.input.data(text, '@ris/file') as Record<string, unknown>[];
  const items: (CslItem | null)[] = records.map((record) => {
    for (const r of [record, riskyTagsOnce(record)]) {
      try {
        return (chain(r as unknown as string, '@csl/list+object') as CslItem[])[0];
      } catch {
        // tried again with single values, then given up
      }
    }
    return null;
  });
  // Records are paired in order; an empty record ("TY  -" and "ER  -" alone) is one the
  // reference parser does not count, so ours is passed over there.
  const pairs: [BibEntry | undefined, CslItem, string, string][] = [];
  const ourTypes = [...text.matchAll(/^\uFEFF?TY {2}-(.*)$/gm)].map((m) => m[1].trim());
  let j = 0;
  items.forEach((item, i) => {
    while (j < ours.length && ourTypes[j] === '' && records[i].TY) j++;
    const entry = ours[j++];
    if (item) pairs.push([entry, { ...item, id: undefined }, bibtexTypeOf(item.type), entry?.citekey ?? `record ${i + 1}`]);
  });
  const result = summarise(ours, pairs);
  result.unreadable = items.filter((item) => item === null).length;
  const keys = new Set(ours.map((e) => e.citekey));
  if (keys.size !== ours.length) result.mismatches.push({ key: '(file)', field: 'key', ours: 'repeated keys', theirs: '' });
  return result;
}

/** CSL-JSON: items are matched by position. */
export function compareCslJson(text: string): Comparison {
  const ours = parseCslJson(text);
  const items = chain(text, '@csl/list+object') as CslItem[];
  const pairs: [BibEntry | undefined, CslItem, string, string][] = items.map((item, i) => [
    ours[i],
    { ...item, id: typeof item.id === 'string' && item.id.startsWith('temp_id_') ? undefined : String(item.id).replace(/\s+/g, '_') },
    bibtexTypeOf(item.type),
    String(item.id ?? i),
  ]);
  return summarise(ours, pairs);
}

// Seeded generators of reference data for the tests and the benchmark. Not part of the page.
import type { BibEntry } from '../../src/citations/bibEntry';
import { seededRandom, type Random } from '../random';

export { seededRandom, type Random };

export function pick<T>(random: Random, items: readonly T[]): T {
  return items[Math.floor(random() * items.length)];
}

function int(random: Random, min: number, max: number): number {
  return min + Math.floor(random() * (max - min + 1));
}

function repeat(random: Random, min: number, max: number, make: () => string): string[] {
  return Array.from({ length: int(random, min, max) }, make);
}

const SURNAMES = ['Smith', 'Doe', 'Müller', 'García', "O'Neil", 'van der Berg', 'Nguyen', 'Kowalski', 'Schrödinger'];
const GIVEN = ['John', 'Jane', 'A.', 'Marie-Claire', 'Wei', 'J. R.'];
const WORDS = ['analysis', 'of', 'the', 'quantum', 'graph', 'learning', 'Markov', 'deep', 'theory', 'a', 'new', 'approach'];
const JOURNALS = ['Nature', 'Physical Review Letters', 'J. Chem. Phys.', '{IEEE} Transactions', 'Science'];
const TYPES = ['article', 'book', 'inproceedings', 'misc', 'techreport', 'phdthesis'];

/** A title such as real files hold: words, now and then a braced acronym or TeX accent. */
function title(random: Random): string {
  return repeat(random, 3, 10, () => {
    const r = random();
    if (r < 0.08) return '{DNA}';
    if (r < 0.12) return 'Schr{\\"o}dinger';
    if (r < 0.15) return '$\\alpha$-decay';
    return pick(random, WORDS);
  }).join(' ');
}

function authors(random: Random): string {
  return repeat(random, 1, 5, () => `${pick(random, SURNAMES)}, ${pick(random, GIVEN)}`).join(' and ');
}

/** One entry as a person or a reference manager writes it: mixed delimiters, case and spacing. */
export function realisticEntry(random: Random, index: number): string {
  const type = pick(random, TYPES);
  const lines = [`@${random() < 0.2 ? type.toUpperCase() : type}{key${index},`];
  lines.push(`  author = {${authors(random)}},`);
  lines.push(random() < 0.5 ? `  title = {${title(random)}},` : `  Title = "{${title(random)}}",`);
  lines.push(random() < 0.7 ? `  year = ${int(random, 1950, 2025)},` : `  year = {${int(random, 1950, 2025)}},`);
  if (type === 'article') lines.push(`  journal = {${pick(random, JOURNALS)}},`);
  if (random() < 0.5) lines.push(`  volume = {${int(random, 1, 300)}},`, `  pages = {${int(random, 1, 99)}--${int(random, 100, 999)}},`);
  if (random() < 0.6) lines.push(`  doi = {10.${int(random, 1000, 9999)}/abc.${index}},`);
  if (random() < 0.3) lines.push(`  abstract = {${repeat(random, 20, 80, () => pick(random, WORDS)).join(' ')}},`);
  if (random() < 0.2) lines.push('  month = jan,');
  if (random() < 0.2) lines.push(`  date-added = {2021-0${int(random, 1, 9)}-1${int(random, 0, 9)} 10:00:00 +0000},`);
  lines.push('}');
  return lines.join('\n');
}

/** A `.bib` file of `count` entries with the comments and blank lines real files have between them. */
export function realisticBib(count: number, seed = 1): string {
  const random = seededRandom(seed);
  const parts = ['% Generated bibliography', '@string{jan = "January"}', '@comment{jabref-meta: databaseType:bibtex;}'];
  for (let i = 0; i < count; i++) parts.push(realisticEntry(random, i));
  return parts.join('\n\n') + '\n';
}

export function realisticRis(count: number, seed = 1): string {
  const random = seededRandom(seed);
  const records: string[] = [];
  for (let i = 0; i < count; i++) {
    const lines = [`TY  - ${pick(random, ['JOUR', 'BOOK', 'CONF', 'GEN', 'CHAP'])}`];
    for (const a of authors(random).split(' and ')) lines.push(`AU  - ${a}`);
    lines.push(`TI  - ${title(random)}`, `PY  - ${int(random, 1950, 2025)}/01/01/`, `JO  - ${pick(random, JOURNALS)}`);
    lines.push(`SP  - ${int(random, 1, 99)}`, `EP  - ${int(random, 100, 999)}`, `KW  - ${pick(random, WORDS)}`, 'ER  - ');
    records.push(lines.join('\r\n'));
  }
  return records.join('\r\n\r\n');
}

export function realisticCslJson(count: number, seed = 1): string {
  const random = seededRandom(seed);
  const items = Array.from({ length: count }, (_, i) => ({
    id: random() < 0.9 ? `item ${i}` : undefined,
    type: pick(random, ['article-journal', 'book', 'chapter', 'webpage']),
    author: authors(random)
      .split(' and ')
      .map((a) => ({ family: a.split(', ')[0], given: a.split(', ')[1] })),
    title: title(random),
    issued: { 'date-parts': [[int(random, 1950, 2025)]] },
    'container-title': pick(random, JOURNALS),
    volume: int(random, 1, 300),
  }));
  return JSON.stringify(items, null, 2);
}

const KEY_CHARS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:.-';
const VALUE_PIECES = ['word', 'Ünïcödé', '"quoted"', 'a = b', '@x', ',', '#', '%', '\\&', '$x^2$', '\n', ' ', '{DNA}', '{}', 'x{y}z'];

function randomText(random: Random, alphabet: string, min: number, max: number): string {
  return Array.from({ length: int(random, min, max) }, () => pick(random, [...alphabet])).join('');
}

/**
 * An entry of the kind the writer is given: lower-case type, a key without separators, field
 * names of word characters and trimmed, non-empty values whose braces nest at most one level.
 */
export function randomWritableEntry(random: Random): BibEntry {
  const fields = new Map<string, string>();
  const names = [
    ...['author', 'title', 'year', 'journal', 'publisher', 'volume', 'number', 'pages', 'doi', 'url', 'abstract'],
    ...['note', 'isbn', 'x_1', '2'],
  ];
  for (const name of names) {
    if (random() < 0.5) continue;
    const value = repeat(random, 1, 6, () => pick(random, VALUE_PIECES))
      .join('')
      .trim();
    if (value !== '') fields.set(name, value);
  }
  return {
    citekey: randomText(random, KEY_CHARS, 1, 20),
    type: randomText(random, 'abcdefghijklmnopqrstuvwxyz0123456789_', 1, 12),
    title: '',
    author: '',
    year: '',
    fields,
    raw: '',
  };
}

const BIB_PIECES = [
  ...['@misc{', '@Book {', '@comment{', '@string{', '@', 'k', 'title', 'Year', 'date-added', 'jan', '2020'],
  ...[',', ' ', '\n', '\u00a0', 'é', '=', ' = ', '{', '}', '{x}', '"', '#'],
];

/** Text made of BibTeX's own pieces in random order: entries that nest, break off and overlap. */
export function bibLikeGarbage(random: Random, pieces: number): string {
  return Array.from({ length: pieces }, () => pick(random, BIB_PIECES)).join('');
}

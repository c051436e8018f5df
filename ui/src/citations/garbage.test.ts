import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { parseBibtex } from './bibtexReader';
import { parseCslJson } from './cslJson';
import { numberCitations } from './numbering';
import { parseReferenceFile } from './referenceFile';
import { parseRis } from './ris';
import { pick, realisticBib, realisticCslJson, realisticRis, seededRandom, type Random } from '../../test-support/citations/corpus';

// The readers meet whatever a vault holds. These inputs must never raise; the time they take
// against input size is recorded by the benchmark, here they only have to finish.

const SYNTAX = [
  ...['@', '@misc', '@string', '@comment', '@a', '{', '}', '{{', ',', '=', '"', '#', 'year = 2020'],
  ...['\n', '\r\n', ' ', '\t', '\uFEFF', 'é', '\u2028', 'x'],
  ...['TY  - ', 'ER  - ', 'AU  - ', '[', ']', '(', ';'],
];

function randomGarbage(random: Random, length: number): string {
  const parts: string[] = [];
  let size = 0;
  while (size < length) {
    const part = random() < 0.5 ? pick(random, SYNTAX) : String.fromCharCode(Math.floor(random() * 0x3000));
    parts.push(part);
    size += part.length;
  }
  return parts.join('');
}

function readEverything(text: string) {
  const bib = parseBibtex(text);
  const ris = parseRis(text);
  const csl = parseCslJson(text);
  const numbered = numberCitations(text, bib);
  return { bib, ris, csl, numbered };
}

let errors: ReturnType<typeof vi.spyOn>;
beforeAll(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterAll(() => errors.mockRestore());

describe('readers given garbage', () => {
  it('read 300 random texts without raising, every BibTeX raw text taken from the input', () => {
    const random = seededRandom(99);
    for (let i = 0; i < 300; i++) {
      const text = randomGarbage(random, 1 + Math.floor(random() * 2000));
      const { bib } = readEverything(text);
      for (const e of bib) {
        expect(e.raw.startsWith('@')).toBe(true);
        expect(text.includes(e.raw)).toBe(true);
      }
    }
  });

  it('read every truncation of real-looking files without raising', async () => {
    const samples = [realisticBib(6, 3), realisticRis(4, 3), realisticCslJson(3, 3)];
    for (const sample of samples) {
      for (let cut = 0; cut <= sample.length; cut += 7) {
        const text = sample.slice(0, cut);
        readEverything(text);
        for (const path of ['/v/x.txt', '/v/x.bib', '/v/x.enw']) await parseReferenceFile(text, path);
      }
    }
  });

  it('keeps every complete entry of a truncated .bib file', () => {
    const text = realisticBib(50, 5);
    const cut = text.lastIndexOf('@article');
    const before = parseBibtex(text.slice(0, cut));
    const after = parseBibtex(text.slice(0, cut + 40));
    expect(after.slice(0, before.length).map((e) => e.raw)).toEqual(before.map((e) => e.raw));
    expect(after).toHaveLength(before.length + 1);
  });

  it(
    'read about 5 MB inputs, random, real-looking and cut short, to the end',
    () => {
      const big = 5 * 1024 * 1024;
      const bib = realisticBib(17000, 11);
      expect(bib.length).toBeGreaterThan(big);
      expect(parseBibtex(bib)).toHaveLength(17000);
      for (const text of [randomGarbage(seededRandom(5), big), bib.slice(0, -1000), realisticCslJson(9000, 11).slice(0, -10)]) {
        readEverything(text);
      }
      parseRis(`${realisticRis(9000, 11)}\nTY  - JOUR\n${'AU  - X\n'.repeat(big / 8)}`);
    },
    120_000,
  );

  it(
    'read about 5 MB of entries nested in each other to the end',
    () => {
      const big = 5 * 1024 * 1024;
      const nested = [
        '@a{'.repeat(big / 3),
        '{'.repeat(big),
        '@misc{k, title = {'.repeat(big / 18),
        '@a{k, x=1, '.repeat(big / 11),
        `@misc{k,${' a'.repeat(big / 2)}`,
        `@misc{k, t = "${'x'.repeat(big)}`,
      ];
      for (const text of nested) parseBibtex(text);
      for (const text of ['['.repeat(big / 2) + '@a', `[${'@a '.repeat(big / 3)}`]) numberCitations(text, []);
    },
    120_000,
  );
});

import { describe, expect, it } from 'vitest';
import type { BibEntry } from './bibEntry';
import { parseBibtex } from './bibtexReader';
import { entryToBibtex, withBalancedBraces } from './bibtexWriter';
import { randomWritableEntry, seededRandom } from '../../test-support/citations/corpus';

function entry(type: string, citekey: string, fields: [string, string][]): BibEntry {
  return { citekey, type, title: '', author: '', year: '', fields: new Map(fields), raw: '' };
}

describe('entryToBibtex', () => {
  it('writes the known fields in fixed order, then the others in their own order', () => {
    const e = entry('article', 'smith2020', [
      ['note', 'n'],
      ['abstract', 'ab'],
      ['year', '2020'],
      ['isbn', 'i'],
      ['author', 'Smith, John'],
      ['pages', '1--2'],
    ]);
    expect(entryToBibtex(e)).toBe(
      [
        '@article{smith2020,',
        '  author = {Smith, John},',
        '  year = {2020},',
        '  pages = {1--2},',
        '  abstract = {ab},',
        '  note = {n},',
        '  isbn = {i},',
        '}',
      ].join('\n'),
    );
  });

  it('leaves out empty fields and writes an entry without fields as two lines', () => {
    expect(entryToBibtex(entry('misc', 'k', [['title', ''], ['note', '']]))).toBe('@misc{k,\n}');
  });

  it('writes values exactly as held, quotes, inner braces and line feeds included', () => {
    const e = entry('misc', 'k', [['title', 'A "quoted" {DNA}\nline = two']]);
    expect(entryToBibtex(e)).toBe('@misc{k,\n  title = {A "quoted" {DNA}\nline = two},\n}');
  });

  it.each([
    ['balanced', 'a {b} {c {d}}', 'a {b} {c {d}}'],
    ['stray closing brace', 'a } b', 'a  b'],
    ['unclosed opening brace', 'x {y', 'x y'],
    ['both', '} a {b} {', ' a {b} '],
  ])('keeps only paired braces in values: %s', (_, value, written) => {
    expect(withBalancedBraces(value)).toBe(written);
  });

  it('writes an entry with a stray brace that still reads back as one entry, leaving the next intact', () => {
    const broken = entry('misc', 'a', [['title', 'Set {x']]);
    const next = entry('misc', 'b', [['title', 'Next']]);
    const parsed = parseBibtex(`${entryToBibtex(broken)}\n\n${entryToBibtex(next)}\n`);
    expect(parsed.map((e) => [e.citekey, e.title])).toEqual([
      ['a', 'Set x'],
      ['b', 'Next'],
    ]);
  });
});

describe('writer and reader round trip', () => {
  it('reads back type, key and fields of 2,000 generated entries', () => {
    const random = seededRandom(20201215);
    for (let i = 0; i < 2000; i++) {
      const e = randomWritableEntry(random);
      const text = entryToBibtex(e);
      const [back] = parseBibtex(text);
      expect({ type: back?.type, citekey: back?.citekey, fields: back?.fields }, text).toEqual({
        type: e.type,
        citekey: e.citekey,
        fields: e.fields,
      });
      expect(back.raw.startsWith(`@${e.type}{`)).toBe(true);
    }
  });

  it('gives the same text when written again from what was read', () => {
    const random = seededRandom(7);
    for (let i = 0; i < 200; i++) {
      const text = entryToBibtex(randomWritableEntry(random));
      expect(entryToBibtex(parseBibtex(text)[0])).toBe(text);
    }
  });
});

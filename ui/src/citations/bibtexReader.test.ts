import { describe, expect, it } from 'vitest';
import { parseBibtex } from './bibtexReader';
import { bibLikeGarbage, realisticBib, seededRandom } from './testing/corpus';

const fieldsOf = (text: string) => parseBibtex(text).map((e) => Object.fromEntries(e.fields));

describe('parseBibtex: entries found', () => {
  it.each<[string, string, string[][]]>([
    ['key keeps its case, type and names are lower-cased', '@Article{Key, Title = {X}}', [['article', 'Key']]],
    ['white space between type and brace', '@book  {b1,\n title={T}}', [['book', 'b1']]],
    ['key is trimmed', '@misc{  spaced key  , year = 1999}', [['misc', 'spaced key']]],
    ['key without comma gives nothing', '@misc{lonely}', []],
    ['parentheses are not an entry', '@misc(paren, title = {x})', []],
    ['string, preamble and comment blocks are skipped', '@string{jan = "January"}\n@preamble{"x"}\n@comment{k, a = {b}}', []],
    ['entry inside a comment block', '@comment{ @book{inner, year = 1999} }', [['book', 'inner']]],
    [
      'entry inside a field value, and the outer one',
      '@misc{outer, note = {see @book{inner, year=1999}}}',
      [['misc', 'outer'], ['book', 'inner']],
    ],
    ['byte-order mark and free text before the first entry', '\uFEFFnotes @misc{a, year=1} more @misc{b, year=2}', [['misc', 'a'], ['misc', 'b']]],
    ['at sign not followed by word and brace', 'mail me@example.org {x, y} or @ {z, w}', []],
  ])('%s', (_, text, expected) => {
    expect(parseBibtex(text).map((e) => [e.type, e.citekey])).toEqual(expected);
  });

  it('takes the word before "{" of "user@host{" as a type', () => {
    // Any at sign, word and brace starts an entry, even inside prose.
    expect(parseBibtex('write to me@host{x, y = 1}').map((e) => [e.type, e.citekey])).toEqual([['host', 'x']]);
  });
});

describe('parseBibtex: field values', () => {
  it.each<[string, string, Record<string, string>]>([
    ['three value forms', '@misc{k, a = {braced}, b = "quoted", c = 2020}', { a: 'braced', b: 'quoted', c: '2020' }],
    ['values trimmed, inner braces one level deep kept', '@misc{k, title = {  The {DNA} of {X}  }}', { title: 'The {DNA} of {X}' }],
    ['doubled braces keep one pair in fields', '@misc{k, journal = {{Nature}}, year = {{2020}}}', { journal: '{Nature}', year: '{2020}' }],
    ['doubly nested word loses the value', '@misc{k, title = {A {{B}} C}, year = 2020}', { year: '2020' }],
    ['a field inside an unreadable value is picked up', '@misc{k, title = {See {{x}} note = {inner}}}', { note: 'inner' }],
    ['bare abbreviation ignored', '@misc{k, month = jan, year = 2001}', { year: '2001' }],
    ['hyphenated name keeps its last part', '@misc{k, date-added = {2020-01-01}}', { added: '2020-01-01' }],
    ['concatenation keeps the first quoted part', '@misc{k, title = "A" # " B" # jan}', { title: 'A' }],
    ['quoted value may hold braces and commas', '@misc{k, title = "Hello, {World}"}', { title: 'Hello, {World}' }],
    ['later field of the same name wins, first position kept', '@misc{k, b = {1}, c = {2}, B = {3}}', { b: '3', c: '2' }],
    ['empty value kept in fields', '@misc{k, note = {}, journal = ""}', { note: '', journal: '' }],
    ['digits directly followed by a name', '@misc{k, year = 2020abc = {x}}', { year: '2020', abc: 'x' }],
    ['no white space at all', '@misc{k,title={T},year=1}', { title: 'T', year: '1' }],
    ['unicode text as written, TeX accents undecoded', '@misc{k, author = {M{\\"u}ller, Jörg}}', { author: 'M{\\"u}ller, Jörg' }],
  ])('%s', (_, text, expected) => {
    expect(fieldsOf(text)[0]).toEqual(expected);
    expect([...parseBibtex(text)[0].fields.keys()]).toEqual(Object.keys(expected));
  });

  it('keeps fields in order of first appearance', () => {
    expect([...parseBibtex('@misc{k, z = 1, a = 2, m = 3, a = 4}')[0].fields]).toEqual([
      ['z', '1'],
      ['a', '4'],
      ['m', '3'],
    ]);
  });
});

describe('parseBibtex: record properties', () => {
  it('cleans one layer from display properties and leaves the year as read', () => {
    const [e] = parseBibtex(
      '@article{k, author = "{Smith, John}", title = {{Title}}, journal = {{Nature}}, year = {{2020}}, ' +
        'publisher = " ACM ", doi = {10.1/x}, url = {http://x}, abstract = {{Abs}}}',
    );
    expect(e).toMatchObject({
      author: 'Smith, John',
      title: 'Title',
      journal: 'Nature',
      year: '{2020}',
      publisher: 'ACM',
      doi: '10.1/x',
      url: 'http://x',
      abstract: 'Abs',
    });
  });

  it('leaves optional properties absent when missing or empty', () => {
    const [e] = parseBibtex('@misc{k, journal = {{}}, doi = "", note = {x}}');
    expect(e).toEqual({ citekey: 'k', type: 'misc', title: '', author: '', year: '', fields: e.fields, raw: e.raw });
    for (const name of ['journal', 'publisher', 'doi', 'url', 'abstract']) expect(name in e).toBe(false);
  });

  it('keeps raw as the exact source text, comments and spacing included', () => {
    const entry = '@Article{ Key ,\n\t% a comment, kept\n  title   = {A {B}},\n  year=2020 }';
    const text = `% header\n\n${entry}\n\ntrailing text @misc{next, year = 1}\n`;
    const [first, second] = parseBibtex(text);
    expect(first.raw).toBe(entry);
    expect(second.raw).toBe('@misc{next, year = 1}');
  });

  it('lets a nested entry and its host share text', () => {
    const text = '@misc{outer, note = {see @book{inner, year=1999}}}';
    const [outer, inner] = parseBibtex(text);
    expect(outer.raw).toBe(text);
    expect(outer.fields.get('note')).toBe('see @book{inner, year=1999}');
    expect(inner.raw).toBe('@book{inner, year=1999}');
  });

  it('runs an unterminated entry to the end of the text, reading its body less the last character', () => {
    const text = '@misc{ok, year = 1}\n@misc{k, title = {T}, year = 2020';
    const [ok, open] = parseBibtex(text);
    expect(ok.raw).toBe('@misc{ok, year = 1}');
    expect(open.raw).toBe('@misc{k, title = {T}, year = 2020');
    expect(Object.fromEntries(open.fields)).toEqual({ title: 'T', year: '202' });
  });

  it('lets an entry with an extra opening brace swallow the entries after it, which are still found', () => {
    const text = '@misc{a, title = {Open {brace}\n@misc{b, year = 2}\n@misc{c, year = 3}\n';
    const entries = parseBibtex(text);
    expect(entries.map((e) => e.citekey)).toEqual(['a', 'b', 'c']);
    expect(entries[0].raw).toBe(text);
    expect(entries[2].raw).toBe('@misc{c, year = 3}');
  });
});

/**
 * The reading rules written the plain way, one pattern search per entry, quadratic on nested
 * input. The reader must agree with it on everything.
 */
function plainReading(text: string) {
  const out: { type: string; citekey: string; fields: Map<string, string>; raw: string }[] = [];
  const entryStart = /@(\w+)\s*\{/g;
  for (let m = entryStart.exec(text); m; m = entryStart.exec(text)) {
    const type = m[1].toLowerCase();
    if (['string', 'preamble', 'comment'].includes(type)) continue;
    let depth = 1;
    let i = entryStart.lastIndex;
    for (; i < text.length && depth > 0; i++) depth += text[i] === '{' ? 1 : text[i] === '}' ? -1 : 0;
    const body = text.slice(entryStart.lastIndex, i - 1);
    const comma = body.indexOf(',');
    if (comma < 0) continue;
    const fields = new Map<string, string>();
    const field = /(\w+)\s*=\s*(?:\{((?:[^{}]|\{[^{}]*\})*)\}|"([^"]*)"|(\d+))/g;
    for (const f of body.slice(comma + 1).matchAll(field)) fields.set(f[1].toLowerCase(), (f[2] ?? f[3] ?? f[4]).trim());
    out.push({ type, citekey: body.slice(0, comma).trim(), fields, raw: text.slice(m.index, i) });
  }
  return out;
}

describe('parseBibtex agrees with the plain pattern reading', () => {
  it('on 3,000 texts of shuffled BibTeX pieces', () => {
    const random = seededRandom(4242);
    for (let n = 0; n < 3000; n++) {
      const text = bibLikeGarbage(random, 1 + Math.floor(random() * 120));
      const read = parseBibtex(text).map(({ type, citekey, fields, raw }) => ({ type, citekey, fields: [...fields], raw }));
      const expected = plainReading(text).map((e) => ({ ...e, fields: [...e.fields] }));
      expect(read, JSON.stringify(text)).toEqual(expected);
    }
  });

  it('on a real-looking file cut at many places', () => {
    const file = realisticBib(12, 8);
    for (let cut = 0; cut <= file.length; cut += 13) {
      const text = file.slice(0, cut);
      const read = parseBibtex(text).map(({ type, citekey, fields, raw }) => ({ type, citekey, fields: [...fields], raw }));
      expect(read).toEqual(plainReading(text).map((e) => ({ ...e, fields: [...e.fields] })));
    }
  });
});

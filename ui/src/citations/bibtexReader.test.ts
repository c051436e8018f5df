import { describe, expect, it } from 'vitest';
import { parseBibtex } from './bibtexReader';
import type { BibEntry } from './bibEntry';
import { bibLikeGarbage, realisticBib, seededRandom } from '../../test-support/citations/corpus';

const fieldsOf = (text: string) => parseBibtex(text).map((e) => Object.fromEntries(e.fields));

describe('parseBibtex: entries found', () => {
  it.each<[string, string, string[][]]>([
    ['key keeps its case, type and names are lower-cased', '@Article{Key, Title = {X}}', [['article', 'Key']]],
    ['white space between type and brace', '@book  {b1,\n title={T}}', [['book', 'b1']]],
    ['key is trimmed', '@misc{  spaced key  , year = 1999}', [['misc', 'spaced key']]],
    ['key without comma gives nothing', '@misc{lonely}', []],
    // Changed: BibTeX allows parentheses around an entry; such entries used to be lost.
    ['parentheses around an entry', '@misc(paren, title = {x (y)}, note = ")")', [['misc', 'paren']]],
    ['a hyphen in the type', '@online-video{v1, title = {T}}', [['online-video', 'v1']]],
    ['string, preamble and comment blocks are skipped', '@string{jan = "January"}\n@preamble{"x"}\n@comment{k, a = {b}}', []],
    // Changed: a commented-out entry is dead, in a comment block or after "%".
    ['entry inside a comment block', '@comment{ @book{inner, year = 1999} }', []],
    ['entry commented out with "%"', '% @book{old, year = 1999}\n  %@book{older, year = 1998}\n@book{new, year = 2000}', [['book', 'new']]],
    // Changed: an entry quoted in another entry's field is part of that value, not an entry.
    ['entry inside a field value is text of the outer one', '@misc{outer, note = {see @book{inner, year=1999}}}', [['misc', 'outer']]],
    ['byte-order mark and free text before the first entry', '\uFEFFnotes @misc{a, year=1} more @misc{b, year=2}', [['misc', 'a'], ['misc', 'b']]],
    ['at sign not followed by word and brace', 'mail me@example.org {x, y} or @ {z, w}', []],
  ])('%s', (_, text, expected) => {
    expect(parseBibtex(text).map((e) => [e.type, e.citekey])).toEqual(expected);
  });

  it('takes the word before "{" of "user@host{" as a type', () => {
    // Any at sign, word and brace outside an entry starts one, even inside prose.
    expect(parseBibtex('write to me@host{x, y = 1}').map((e) => [e.type, e.citekey])).toEqual([['host', 'x']]);
  });
});

describe('parseBibtex: field values', () => {
  it.each<[string, string, Record<string, string>]>([
    ['three value forms', '@misc{k, a = {braced}, b = "quoted", c = 2020}', { a: 'braced', b: 'quoted', c: '2020' }],
    ['values trimmed, inner braces kept', '@misc{k, title = {  The {DNA} of {X}  }}', { title: 'The {DNA} of {X}' }],
    ['doubled braces keep one pair in fields', '@misc{k, journal = {{Nature}}, year = {{2020}}}', { journal: '{Nature}', year: '{2020}' }],
    // Changed: values nested two or more deep used to be dropped whole.
    ['braces nested at any depth', '@misc{k, title = {A {{B}} {C {D {E}}}}, year = 2020}', { title: 'A {{B}} {C {D {E}}}', year: '2020' }],
    ['a field-like text inside a value stays in it', '@misc{k, title = {See {{x}} note = {inner}}}', { title: 'See {{x}} note = {inner}' }],
    ['a quote inside braces does not end a quoted value', '@misc{k, author = "Schr{\\"o}der, G. and M{\\"u}ller, H."}', { author: 'Schr{\\"o}der, G. and M{\\"u}ller, H.' }],
    // Changed: abbreviations are expanded, the months predefined, an unknown one is empty as in BibTeX.
    ['months are predefined abbreviations', '@misc{k, month = jan, year = 2001}', { month: 'January', year: '2001' }],
    ['@string abbreviations and "#"', '@string{acm = "ACM"}\n@String(press = acm # " Press")\n@misc{k, publisher = press # ", " # "NY", note = nobody}', { publisher: 'ACM Press, NY', note: '' }],
    // Changed: the whole field name is read; "date-added" used to be stored as "added".
    ['hyphenated names are read whole', '@misc{k, date-added = {2020-01-01}, journal-URL = {http://j}}', { 'date-added': '2020-01-01', 'journal-url': 'http://j' }],
    // Changed: every part of a concatenation is read.
    ['concatenation reads every part', '@misc{k, title = "A" # " B" # jan}', { title: 'A BJanuary' }],
    ['quoted value may hold braces and commas', '@misc{k, title = "Hello, {World}"}', { title: 'Hello, {World}' }],
    ['later field of the same name wins, first position kept', '@misc{k, b = {1}, c = {2}, B = {3}}', { b: '3', c: '2' }],
    ['empty value kept in fields', '@misc{k, note = {}, journal = ""}', { note: '', journal: '' }],
    ['what does not fit is passed over to the next comma', '@misc{k, year = 2020abc = {x}, junk, title = {T}}', { year: '', title: 'T' }],
    ['no white space at all', '@misc{k,title={T},year=1}', { title: 'T', year: '1' }],
    ['values stay as written in fields, TeX included', '@misc{k, author = {M{\\"u}ller, Jörg}}', { author: 'M{\\"u}ller, Jörg' }],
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
  it('decodes TeX in display properties and leaves fields as written', () => {
    const [e] = parseBibtex(
      '@article{k, author = "{Smith, John}", title = {{Title}}, journal = {{Nature}}, year = {{2020}}, ' +
        'publisher = " ACM ", doi = {10.1/x\\_y}, url = {\\url{http://x/a%20b}}, abstract = {{Abs}}}',
    );
    expect(e).toMatchObject({
      // Changed: a year in braces used to keep them ("{2020}"); a label showed them.
      year: '2020',
      author: '{Smith, John}',
      title: 'Title',
      journal: 'Nature',
      publisher: 'ACM',
      doi: '10.1/x_y',
      url: 'http://x/a%20b',
      abstract: 'Abs',
    });
    expect(e.fields.get('year')).toBe('{2020}');
  });

  it.each<[string, string, Partial<BibEntry>]>([
    [
      'accents, special letters and protective braces',
      'title = {{LISREL} 7: {A} Guide to Schr{\\"o}dinger, \\AA{}ngstr\\"om and Stra\\ss e}, author = {H{\\"u}nenberger, Philippe}',
      { title: 'LISREL 7: A Guide to Schrödinger, Ångström and Straße', author: 'Hünenberger, Philippe' },
    ],
    [
      'text commands, dashes, ties and quotes',
      "title = {\\emph{Deep} {\\em learning} \\textbf{now}---pp.~10--20, ``quoted''}",
      { title: 'Deep learning now—pp. 10–20, “quoted”' },
    ],
    ['simple math is kept as written', 'title = {The $\\alpha$-helix and $x^2$}', { title: 'The $\\alpha$-helix and $x^2$' }],
    ['a BibLaTeX date gives the year', 'date = {2006-05}', { year: '2006' }],
    ['a year wins over a date', 'year = 1999, date = {2006-05-01}', { year: '1999' }],
    ['a subtitle joins the title', 'title = {Main}, subtitle = {The {Sub} Part}', { title: 'Main: The Sub Part' }],
    ['BibLaTeX journaltitle is the journal', 'journaltitle = {J. {Chem.} Phys.}', { journal: 'J. Chem. Phys.' }],
    [
      'names: "and" in any case and white space, braces kept where they group words',
      'author = {{American Psychological Association} AND Paulo {Ney de Souza}\n\tand Smith, J.}',
      { author: '{American Psychological Association} and Paulo {Ney de Souza} and Smith, J.' },
    ],
    ['markup-like text stays text', 'title = {\\emph{<b>x</b>} \\& <img src=y>}', { title: '<b>x</b> & <img src=y>' }],
  ])('%s', (_, body, expected) => {
    expect(parseBibtex(`@misc{k, ${body}}`)[0]).toMatchObject(expected);
  });

  it('takes what a crossref entry lacks from its parent, the book title for a part of a book', () => {
    const text = [
      '@incollection{ch, author = {Doe, J.}, title = {Chapter}, crossref = {BOOK}, pages = {1--2}}',
      '@book{book, editor = {Roe, R.}, title = {The Book}, publisher = {Pub}, date = {2001}}',
      '@misc{orphan, crossref = {missing}, title = {Alone}}',
      '@misc{self, crossref = {self}, title = {Loop}}',
    ].join('\n');
    const [ch, book, orphan, self] = parseBibtex(text);
    expect(ch).toMatchObject({ title: 'Chapter', year: '2001', publisher: 'Pub', author: 'Doe, J.' });
    // Only what the page shows is inherited; the entry's own fields stay its own.
    expect([...ch.fields.keys()]).toEqual(['author', 'title', 'crossref', 'pages']);
    expect(book.title).toBe('The Book');
    expect([orphan.title, self.title]).toEqual(['Alone', 'Loop']);
  });

  it('leaves optional properties absent when missing or empty', () => {
    const [e] = parseBibtex('@misc{k, journal = {{}}, doi = "", note = {x}}');
    expect(e).toEqual({ citekey: 'k', type: 'misc', title: '', author: '', year: '', fields: e.fields, raw: e.raw });
    for (const name of ['journal', 'publisher', 'doi', 'url', 'abstract']) expect(name in e).toBe(false);
  });

  it('keeps raw as the exact source text, comments and spacing included', () => {
    const entry = '@Article{ Key ,\n\t% a comment, kept\n  title   = {A {B}},\n  year=2020 }';
    const text = `% header\n\n${entry}\n\ntrailing text @misc{next, year = 1}\n@misc(p, year = {1)}) after`;
    const [first, second, third] = parseBibtex(text);
    expect(first.raw).toBe(entry);
    expect(second.raw).toBe('@misc{next, year = 1}');
    expect(third.raw).toBe('@misc(p, year = {1)})');
  });

  it('ends an entry that never closes where the next one starts a line', () => {
    const text = '@misc{a, title = {Open {brace}\n@misc{b, year = 2}\n  @misc{c, title = {T}, year = 2020\n\n';
    const entries = parseBibtex(text);
    expect(entries.map((e) => [e.citekey, e.raw])).toEqual([
      ['a', '@misc{a, title = {Open {brace}'],
      ['b', '@misc{b, year = 2}'],
      ['c', '@misc{c, title = {T}, year = 2020'],
    ]);
    expect(Object.fromEntries(entries[2].fields)).toEqual({ title: 'T', year: '2020' });
  });

  it('reads hostile input without raising', () => {
    for (const text of ['@', '@misc{', '@misc{k,', '@misc{k, a = ', '@misc{k, a = {', '@misc{k, a = "', '@string{', '@misc(k, a = {)}', '\\', 'title = {\\']) {
      expect(() => parseBibtex(text)).not.toThrow();
    }
    expect(parseBibtex('@misc{k, title = {\\', )).toHaveLength(1);
    const deep = `${'{'.repeat(100_000)}x${'}'.repeat(100_000)}`;
    expect(parseBibtex(`@misc{k, title = ${deep}, author = {a and \\emph${deep}}}`)[0]).toMatchObject({ title: 'x' });
  });
});

describe('parseBibtex on whole files', () => {
  it('finds the entries of a file in order, without overlap, each raw text where the file holds it', () => {
    const random = seededRandom(4242);
    for (let n = 0; n < 2000; n++) {
      const text = bibLikeGarbage(random, 1 + Math.floor(random() * 120));
      let from = 0;
      for (const e of parseBibtex(text)) {
        const at = text.indexOf(e.raw, from);
        expect(at, JSON.stringify(text)).toBeGreaterThanOrEqual(from);
        from = at + e.raw.length;
      }
    }
  });

  it('reads every entry before the place a file is cut as it reads the whole file', () => {
    const file = realisticBib(12, 8);
    const whole = parseBibtex(file);
    for (let cut = 0; cut <= file.length; cut += 13) {
      const complete = whole.filter((e) => file.indexOf(e.raw) + e.raw.length <= cut);
      const read = parseBibtex(file.slice(0, cut)).slice(0, complete.length);
      expect(read).toEqual(complete);
    }
  });
});

import { describe, expect, it } from 'vitest';
import type { BibEntry } from './bibEntry';
import { numberCitations } from './numbering';
import { pick, seededRandom } from '../../test-support/citations/corpus';

function entry(citekey: string, author: string, title: string, year: string, journal?: string): BibEntry {
  const e: BibEntry = { citekey, type: 'article', title, author, year, fields: new Map(), raw: '' };
  if (journal) e.journal = journal;
  return e;
}

const LIBRARY = [
  entry('a', 'Doe, Jane', 'Alpha', '2019'),
  entry('b', 'Smith, John and Doe, Jane', 'A Great Paper', '2020', 'Nature'),
  entry('b', 'Shadowed, S.', 'Second with the same key', '2021'),
];

/** The body of the rewritten text, without the appended list. */
const body = (markdown: string) => numberCitations(markdown, LIBRARY).split('\n\n## References\n\n')[0];

describe('numberCitations: citations', () => {
  it.each([
    ['pure list sorted by number', 'x [@b] y [@b; @a]', 'x [1] y [1, 2]'],
    ['comma list keeps its order', '[@a] [@b, @a]', '[1] [2, 1]'],
    ['repeated key', '[@a; @a]', '[1, 1]'],
    ['white space around separators and inside brackets', '[ @a ;@b  ]', '[1, 2]'],
    ['prefix and locator kept', '[see @smith2020, pp. 10-15]', '[see 1, pp. 10-15]'],
    ['e-mail address is a citation of its domain', 'Write [me@example.org].', 'Write [me1].'],
    ['a key starts with a letter, digit or underscore', '[@-x] [@:y]', '[@-x] [@:y]'],
    ['keys of any script, and punctuation only inside a key', '[@müller2020.] [@張2019]', '[1.] [2]'],
    ['a braced key may hold any character but white space', "[see @{O'Hara_1999}, p. 3] [@{O'Hara_1999}]", '[see 1, p. 3] [1]'],
    ['key ends at the first other character', '[@a!] [@a.b]', '[1!] [2]'],
    ['nested bracket starts the citation at the outer one', '[[@a]', '[[1]'],
    ['a key in inline code inside a citation is numbered with it', '[see `@a` @b]', '[see `1` 2]'],
  ])('%s', (_, markdown, expected) => {
    expect(body(markdown)).toBe(expected);
  });

  it.each([
    ['no citations at all', '# Title\n\nText with @mention and [a link](x).\n'],
    ['a link whose text holds an at sign', 'See [text with @name](https://x.org) here.'],
    ['brackets without a key after the at sign', 'Price [@ 5] and [@] and [a@]'],
    ['no closing bracket', 'Open [@a and never closed'],
    ['an old list is kept when nothing is cited', 'Text\n\n## References\n\n[1] Old.\n'],
  ])('returns the text unchanged: %s', (_, markdown) => {
    expect(numberCitations(markdown, LIBRARY)).toBe(markdown);
  });

  it.each([
    ['inline code', 'Use `[@a]` here'],
    ['inline code of two backticks holding one', 'Use ``[`@a`]`` here'],
    ['a fenced block', '```js\nimport x from ["@babel/core"];\n```\n'],
    ['a tilde fence in a quote', '> ~~~\n> [@a]\n> ~~~\n'],
    ['a fence in a list item', '- ```\n  plugins: [\'@babel/preset-env\']\n  ```\n'],
    ['a fence never closed', 'Text\n\n```\n[@a]\n'],
    ['a bracket across a blank line', 'Open [ here\n\n@a then ]'],
    ['a bracket across a fence', 'Open [ here\n```\n@a\n```\nthen ]'],
  ])('code and paragraph ends are not citations: %s', (_, markdown) => {
    expect(numberCitations(markdown, LIBRARY)).toBe(markdown);
  });

  it.each([
    ['a lone backtick is no code span', 'a ` b [@a]', 'a ` b [1]'],
    ['a code span closed only in the next paragraph is none', 'a ` b\n\n[@a] `', 'a ` b\n\n[1] `'],
    ['after a fence', '```\n[@b]\n```\n\nSee [@a].', '```\n[@b]\n```\n\nSee [1].'],
    ['a later bracket after a blank line', 'Open [ x\n\ny [@a]', 'Open [ x\n\ny [1]'],
  ])('citations outside code are still read: %s', (_, markdown, expected) => {
    expect(body(markdown)).toBe(expected);
  });

  it('numbers keys by first appearance, counting keys the library lacks', () => {
    const out = numberCitations('First [@zz], then [@b; @a] and [@zz].\n\n\n', LIBRARY);
    expect(out).toBe(
      'First [1], then [2, 3] and [1].\n\n## References\n\n' +
        '[1] *Missing reference: zz*\n\n' +
        '[2] Smith, John and Doe, Jane. A Great Paper. *Nature*, 2020.\n\n' +
        '[3] Doe, Jane. Alpha. 2019.\n',
    );
  });
});

describe('numberCitations: earlier reference sections', () => {
  const LIST = '\n\n## References\n\n[1] Doe, Jane. Alpha. 2019.\n';

  it.each([
    ['a list at the end is replaced', 'Text [@a].\n\n## References\n\n[1] Old entry.\n\n[2] Other.\n', `Text [1].${LIST}`],
    ['text after the heading is dropped', 'A [@a]\n## References\nold\n\n# Appendix\n\nmore', `A [1]${LIST}`],
    ['heading at the very start, citations in it counted', '## References\nold [@x]\n', '\n\n## References\n\n[1] *Missing reference: x*\n'],
    ['level-three heading stays', 'A [@a]\n\n### References\n\nmine\n', `A [1]\n\n### References\n\nmine${LIST}`],
    ['heading not at a line start stays', 'A [@a] ## References\nx', `A [1] ## References\nx${LIST}`],
    ['heading without a line feed after it stays', 'A [@a]\n\n## References', `A [1]\n\n## References${LIST}`],
    ['heading with more words stays', 'A [@a]\n\n## References cited\nx', `A [1]\n\n## References cited\nx${LIST}`],
    [
      'marked block removed with its line feeds',
      'A [@a]\n\n<!-- REFERENCES:START -->\nold\n<!-- REFERENCES:END -->\n\nB\n',
      `A [1]B${LIST}`,
    ],
    [
      'marked block runs to the last end marker',
      'A [@a]\n<!-- REFERENCES:START -->x<!-- REFERENCES:END -->keep?<!-- REFERENCES:END -->\nB',
      `A [1]B${LIST}`,
    ],
    [
      'start marker without end marker stays',
      'A [@a]\n<!-- REFERENCES:END -->\n<!-- REFERENCES:START -->\nB',
      `A [1]\n<!-- REFERENCES:END -->\n<!-- REFERENCES:START -->\nB${LIST}`,
    ],
  ])('%s', (_, markdown, expected) => {
    expect(numberCitations(markdown, LIBRARY)).toBe(expected);
  });

  it('gives the same text when exported twice', () => {
    const once = numberCitations('Intro [@a; @b].\n', LIBRARY);
    expect(numberCitations(once.replace('[1, 2]', '[@a; @b]'), LIBRARY)).toBe(once);
  });
});

/**
 * Numbering written with the plain patterns, for texts without an earlier reference section or a
 * fence: a "[" inside an inline code span opens nothing, and a citation stays in its paragraph.
 */
function plainNumbering(text: string): string {
  const OPEN_IN_CODE = '\u0001';
  const markdown = text.replace(/(?<![`\\])(`+)(?!`)(?:(?!\n[ \t>]*\n)[^])*?(?<!`)\1(?!`)/g, (span) => span.replaceAll('[', OPEN_IN_CODE));
  // Pandoc's keys: plain (punctuation only between word characters) or braced.
  const plainKey = String.raw`[\p{L}\p{N}_](?:[\p{L}\p{N}_]|[:.#$%&\-+?<>~/](?=[\p{L}\p{N}_])|[:/](?=/))*`;
  const oneKey = String.raw`@(?:\{([^{}\s]+)\}|(${plainKey}))`;
  const inParagraph = String.raw`(?:(?!\n[ \t>]*\n)[^\]])*`;
  const citation = new RegExp(String.raw`\[(${inParagraph}${oneKey}${inParagraph})\](?!\()`, 'gu');
  const key = new RegExp(oneKey, 'gu');
  const keyOf = (k: RegExpMatchArray) => k[1] ?? k[2];
  const numbers = new Map<string, number>();
  for (const c of markdown.matchAll(citation)) for (const k of c[1].matchAll(key)) if (!numbers.has(keyOf(k))) numbers.set(keyOf(k), numbers.size + 1);
  if (numbers.size === 0) return text;
  const pure = new RegExp(`^${oneKey}(?:\\s*;\\s*${oneKey})*$`, 'u');
  const body = markdown.replace(citation, (_, content: string) =>
    pure.test(content.trim())
      ? `[${[...content.matchAll(key)].map((k) => numbers.get(keyOf(k)) as number).sort((a, b) => a - b).join(', ')}]`
      : `[${content.replace(key, (__, braced?: string, plain?: string) => String(numbers.get((braced ?? plain) as string)))}]`,
  );
  const list = [...numbers].map(([k, n]) => `[${n}] *Missing reference: ${k}*`).join('\n\n');
  return `${body.replaceAll(OPEN_IN_CODE, '[').trimEnd()}\n\n## References\n\n${list}\n`;
}

describe('numberCitations agrees with the plain patterns', () => {
  it('on 3,000 texts of shuffled brackets, keys and links', () => {
    const pieces = ['[', ']', '](', '(', '@a', '@b.c', '@-', '@', ';', '; ', ',', ' ', 'x', '.', '\n', 'me@host', '[@a]', '[@b; @a]', '`', '@{a b}', "@{O'Hara}", '@é'];
    const random = seededRandom(31);
    for (let n = 0; n < 3000; n++) {
      const text = Array.from({ length: 1 + Math.floor(random() * 60) }, () => pick(random, pieces)).join('');
      if (/(?:^|\n) *```/.test(text)) continue;
      expect(numberCitations(text, []), JSON.stringify(text)).toBe(plainNumbering(text));
    }
  });
});

import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { cleanFormula } from './formulaSource';
import { mathPlugin } from './markdownMath';
import { normalizeMathSource } from './normalize';

const md = new MarkdownIt({ html: true }).use(mathPlugin);
const inline = (latex: string) => `<span data-type="mathInline" data-latex="${latex}"></span>`;
const block = (latex: string) => `<div data-type="mathBlock" data-latex="${latex}"></div>`;
// The lines a display was read from (kept to write it back as it stood) are checked in the round trip.
const render = (text: string) =>
  md
    .render(text)
    .replace(/ data-written(?:-latex)?="[^"]*"/g, '')
    .replace(/\n/g, '⏎');

describe('delimiter pre-pass', () => {
  it.each([
    ['inline \\( \\) becomes single dollars, trimmed', 'a \\( x+1 \\) b', 'a $x+1$ b'],
    ['\\( \\) may span lines', 'a \\(x\n+1\\) b', 'a $x\n+1$ b'],
    ['display \\[ \\] lines become a $$ block', 'text\n\\[\nx^2\n\\]\nmore', 'text\n\n$$\nx^2\n$$\n\nmore'],
    ['display \\[ … \\] on one line', '\\[ \\frac{a}{b} \\]', '\n$$\n\\frac{a}{b}\n$$\n'],
    ['bracket display with rule lines', 'see\n[\na\n=====\nb\n]\nend', 'see\n\n$$\na\n=\nb\n$$\n\nend'],
    ['bracket display with a dash rule', '[\n  a\n  ---\n]', '\n$$\na\n-\n$$\n'],
    ['hash-only lines (empty headings) stay', 'a\n## \n\t###\t\nb', 'a\n## \n\t###\t\nb'],
    ['a heading with text stays', '## Title', '## Title'],
    ['seven hashes stay', '#######', '#######'],
    ['Windows line ends are read as newlines', 'a\r\n\\(x\\)\r\n', 'a\n$x$\n'],
  ])('%s', (_name, input, expected) => {
    expect(normalizeMathSource(input)).toBe(expected);
  });

  it.each([
    ['fenced code keeps its lines', '```\n\\(x\\)\n##\n[\na\n]\n```', '```\n\\(x\\)\n##\n[\na\n]\n```'],
    ['a fence is closed only by a run as long', '````\n```x\n#\n\\(x\\)\n```\n\\(y\\)\n````\n\\(z\\)', '````\n```x\n#\n\\(x\\)\n```\n\\(y\\)\n````\n$z$'],
    ['a run with an info string closes no fence', '```\n```js\n\\(x\\)\n```\n\\(y\\)', '```\n```js\n\\(x\\)\n```\n$y$'],
    ['a tilde fence is closed only by tildes', '~~~\n```\n\\(x\\)\n~~~\n\\(y\\)', '~~~\n```\n\\(x\\)\n~~~\n$y$'],
    ['a [ whose ] lies beyond a fence', '[\na\n```\nb\n```\n]', '[\na\n```\nb\n```\n]'],
    ['a [ ] pair with only blank lines', '[\n\n  \n]', '[\n\n  \n]'],
    ['an unclosed [', '[\na', '[\na'],
    ['escaped brackets in prose, as Markdown writers print "[1]"', 'see \\[1\\] and \\[2\\]', 'see \\[1\\] and \\[2\\]'],
    ['an escaped bracket pair alone on a line without TeX', '\\[note\\]', '\\[note\\]'],
    ['an escaped backslash before a parenthesis', 'a \\\\(x\\\\) b', 'a \\\\(x\\\\) b'],
    ['a closing bracket after an escaped backslash', String.raw`\\\[ \\mu = \\frac{1}{N} \\]`, String.raw`\\\[ \\mu = \\frac{1}{N} \\]`],
    ['a closing parenthesis after an escaped backslash', String.raw`a \(x^2\\) b`, String.raw`a \(x^2\\) b`],
    ['parentheses escaped in a link destination', '[w](https://x.org/A_\\(b\\))', '[w](https://x.org/A_\\(b\\))'],
    ['a code span', 'run `\\(x\\)` here', 'run `\\(x\\)` here'],
  ])('leaves alone %s', (_name, input, expected) => {
    expect(normalizeMathSource(input)).toBe(expected);
  });
});

describe('inline formulas', () => {
  it.each([
    ['a formula', 'a $x^2$ b', `<p>a ${inline('x^2')} b</p>⏎`],
    ['two single dollars enclose a formula, untrimmed', 'price $5 and $10', `<p>price ${inline('5 and ')}10</p>⏎`],
    ['an escaped dollar is text', '\\$5 and $x$', `<p>$5 and ${inline('x')}</p>⏎`],
    ['an escaped dollar inside a formula', '$a\\$b$', `<p>${inline('a\\$b')}</p>⏎`],
    ['HTML characters are escaped in the attribute', '$a<b & "c"$', `<p>${inline('a&lt;b &amp; &quot;c&quot;')}</p>⏎`],
    ['Markdown inside a formula is not read', '$a_1 * b_2 * c$', `<p>${inline('a_1 * b_2 * c')}</p>⏎`],
    ['all backslashes doubled are halved', '$\\\\frac{1}{2}$', `<p>${inline('\\frac{1}{2}')}</p>⏎`],
  ])('%s', (_name, input, expected) => {
    expect(render(input)).toBe(expected);
  });

  it.each([
    ['an unclosed dollar', 'cost $5', '<p>cost $5</p>⏎'],
    ['a $$ inside a paragraph', 'a $$ b', '<p>a $$ b</p>⏎'],
    ['blank between the dollars', 'a $ $ b', '<p>a $ $ b</p>⏎'],
    ['a dollar in a code span', '`$x$`', '<p><code>$x$</code></p>⏎'],
  ])('no formula for %s', (_name, input, expected) => {
    expect(render(input)).toBe(expected);
  });
});

describe('display formulas', () => {
  it.each([
    ['a $$ block', '$$\nx^2\n$$', block('x^2')],
    ['the one-line form', '$$x$$', block('x')],
    ['the one-line form is trimmed', '  $$ a + b $$  ', block('a + b')],
    ['text after the opening $$ belongs to the source', '$$ a\nb\n$$', block('a⏎b')],
    ['indented lines keep their indentation', '$$\n  a\n    b\n$$', block('  a⏎    b')],
    ['a MyST label on the closing line', '$$\nx\n$$ (eq:one)', '<div data-type="mathBlock" data-latex="x" data-label="eq:one"></div>'],
    ['blank lines inside are dropped', '$$\na\n\nb\n$$', block('a⏎b')],
    ['a line break of two backslashes stays', '$$\na \\\\\nb\n$$', block('a \\\\⏎b')],
    ['a trailing single backslash goes', '$$\na \\\nb\n$$', block('a⏎b')],
    ['after a paragraph and a blank line', 'text\n\n$$\nx\n$$', `<p>text</p>⏎${block('x')}`],
    ['inside a block quote', '> $$\n> x\n> $$', `<blockquote>⏎${block('x')}</blockquote>⏎`],
  ])('%s', (_name, input, expected) => {
    expect(render(input)).toBe(expected);
  });

  it.each([
    ['four dollars are not the one-line form', '$$$$', '<p>$$$$</p>⏎'],
    ['an unclosed $$ block stays text', '$$\nx\ny', '<p>$$⏎x⏎y</p>⏎'],
    ['a $$ without a closing pair in a paragraph stays text', 'text\n$$\nx', '<p>text⏎$$⏎x</p>⏎'],
    ['indented by four it is code', '    $$x$$', '<pre><code>$$x$$⏎</code></pre>⏎'],
    ['the closing line must be in the same block quote', '> $$\n> x\n\n$$', '<blockquote>⏎<p>$$⏎x</p>⏎</blockquote>⏎<p>$$</p>⏎'],
  ])('no display formula for %s', (_name, input, expected) => {
    expect(render(input)).toBe(expected);
  });
});

describe('formula clean-up', () => {
  it.each([
    ['an odd trailing run loses one backslash and the blanks around it', 'a \\ \nb', 'a\nb'],
    ['a run of three keeps two', 'a \\\\\\', 'a \\\\'],
    ['an even run (a TeX line break) stays', 'a \\\\\n\\alpha', 'a \\\\\n\\alpha'],
    ['all doubled: halved', '\\\\frac{a}{b} \\\\\\\\ c', '\\frac{a}{b} \\\\ c'],
    ['mixed single and double: unchanged', '\\frac{a}{b} \\\\ c', '\\frac{a}{b} \\\\ c'],
    ['blank lines dropped', 'a\n  \n\nb', 'a\nb'],
    ['no backslashes', 'x + 1', 'x + 1'],
    ['a lone line break shows no doubling', 'a \\\\ b', 'a \\\\ b'],
  ])('%s', (_name, input, expected) => {
    expect(cleanFormula(input)).toBe(expected);
  });
});

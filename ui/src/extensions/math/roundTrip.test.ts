// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { roundTripMarkdown } from '../../editor';
import { registerFormulas } from './register';
import { registerDiagrams } from '../diagrams/register';

registerFormulas();
registerDiagrams();

// What a file holds, and what the editor writes back on its first save.
const cases: [string, string, string][] = [
  ['empty headings stay headings', 'a\n\n###\n\n####\n\nb', 'a\n\n### \n\n#### \n\nb'],
  ['a "#" line in code inside a longer fence stays', '````md\n```rust\n# fn main() {\n#\n# }\n```\n````', '````md\n```rust\n# fn main() {\n#\n# }\n```\n````'],
  ['a command keeps its single backslash', 'Euler: $e^{i\\pi} + 1 = 0$', 'Euler: $e^{i\\pi} + 1 = 0$'],
  ['"<" and "&" stay raw', '$a<b$ and $a & b$', '$a<b$ and $a & b$'],
  ['an escaped dollar inside a formula', '$x\\$y$', '$x\\$y$'],
  ['underscores and stars are not escaped', '$a_1 * b_2$', '$a_1 * b_2$'],
  ['a display formula', 'Before\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nAfter', 'Before\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nAfter'],
  ['a matrix with line breaks', '$$\n\\begin{pmatrix} a & b \\\\\n c & d \\end{pmatrix}\n$$', '$$\n\\begin{pmatrix} a & b \\\\\n c & d \\end{pmatrix}\n$$'],
  ['a "$$" line under text is a formula in the paragraph, written as it stood', 'text\n$$\n\\|v\\|:=\\sqrt{x}\n$$\nmore', 'text\n$$\n\\|v\\|:=\\sqrt{x}\n$$\nmore'],
  ['two one-line displays on one line', '$$ x $$ $$ y $$', '$$ x $$ $$ y $$'],
  ['one-line displays on lines of their own stay one paragraph', '$$f(x)=1$$\n$$g(x)=2$$\n$$h$$', '$$f(x)=1$$\n$$g(x)=2$$\n$$h$$'],
  ['a display right under another stays in one paragraph', '$$\na\n$$\n$$\nb\n$$', '$$\na\n$$\n$$\nb\n$$'],
  ['a display in an underlined heading is written on the heading\'s one line', 'The condition is\n$$\n\\mu = 1.\n$$\n---', '## The condition is $$ \\mu = 1. $$'],
  ['a display in a table cell is written on the cell\'s line', '| a |\n| --- |\n| $$ x $$ |', '| a |\n| --- |\n| $$ x $$ |'],
  ['a display with text right under it stays in its paragraph', '$$\nx^2\n$$\nmore text', '$$\nx^2\n$$\nmore text'],
  ['a MyST label on the closing line is kept', '$$\nx = 1\n$$ (eq:label)', '$$\nx = 1\n$$ (eq:label)'],
  ['indentation inside a display is kept', '$$\na\n  + b\n$$', '$$\na\n  + b\n$$'],
  ['escaped parentheses around prose stay text', '\\(1\\) and \\(see below\\)', '(1) and (see below)'],
  ['an escaped display line of prose stays text', '\\[Answer = 42\\]', '[Answer = 42]'],
  ['a dollar typed twice in text is escaped', 'It costs \\$5 and \\$10', 'It costs \\$5 and \\$10'],
  ['a lone dollar stays plain', 'It costs $5', 'It costs $5'],
  ['a dollar beside a formula is escaped', 'US\\$ and $x$', 'US\\$ and $x$'],
  ['the one-line form is kept', '$$x^2$$', '$$x^2$$'],
  ['blank lines inside a display are kept as written', '$$\na\n\nb\n$$', '$$\na\n\nb\n$$'],
  ['backslash-parenthesis becomes single dollars', 'where \\(x > 0\\) holds', 'where $x > 0$ holds'],
  ['backslash-bracket lines become a $$ block', '\\[\nx^2\n\\]', '$$\nx^2\n$$'],
  ['doubled backslashes are halved', '$\\\\frac{a}{b}$', '$\\frac{a}{b}$'],
  ['a formula in a list item', '- item $x$\n\n  $$\n  y\n  $$', '- item $x$\n\n  $$\n  y\n  $$'],
  ['a display formula in a quote', '> $$\n> x\n> $$', '> $$\n> x\n> $$'],
  ['brackets in text stay text', 'see [1] and [sic]', 'see [1] and [sic]'],
  ['escaped brackets stay text', 'see \\[1\\]\n\n\\[note\\]', 'see [1]\n\n[note]'],
  ['a $$ inside a line stays text, its dollars escaped', 'a $$ b', 'a \\$\\$ b'],
  ['a diagram', '```mermaid\ngraph TD\n    A --> B\n```', '```mermaid\ngraph TD\n    A --> B\n```'],
  ['a diagram fence in capitals', '```Mermaid\ngraph TD\n```', '```mermaid\ngraph TD\n```'],
  ['a diagram fence of tildes', '~~~mermaid\npie\n~~~', '```mermaid\npie\n```'],
  ['an empty diagram', '```mermaid\n\n\n```', '```mermaid\n\n```'],
  ['leading blank lines and trailing blanks go, indentation stays', '```mermaid\n\n  mindmap\n    root  \n```', '```mermaid\n  mindmap\n    root\n```'],
  ['a diagram holding a fence line gets a longer fence', '````mermaid\ngraph TD\n```\n````', '````mermaid\ngraph TD\n```\n````'],
  ['a formula inside a diagram stays diagram text', '```mermaid\ngraph TD\n  A["$x$ \\(y\\)"]\n```', '```mermaid\ngraph TD\n  A["$x$ \\(y\\)"]\n```'],
];

describe('formulas and diagrams round trip', () => {
  it.each(cases)('%s', (_name, input, expected) => {
    const written = roundTripMarkdown(input);
    expect(written).toBe(expected);
    expect(roundTripMarkdown(written)).toBe(written);
  });
});

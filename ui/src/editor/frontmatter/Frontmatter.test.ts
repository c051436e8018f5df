import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { frontmatterPlugin } from './Frontmatter';

const md = new MarkdownIt({ html: true }).use(frontmatterPlugin);

describe('front matter rule', () => {
  it.each([
    ['closed by "---"', '---\na: 1\n---\ntext', '<pre data-type="frontmatter">a: 1</pre><p>text</p>\n'],
    ['closed by "..."', '---\na: 1\n...\n', '<pre data-type="frontmatter">a: 1</pre>'],
    ['lines taken whole, trimmed only for the fences', ' --- \n  a: 1\n\n b\n ---', '<pre data-type="frontmatter">  a: 1\n\n b</pre>'],
    ['empty', '---\n---', '<pre data-type="frontmatter"></pre>'],
    ['entities', '---\nt: "<a> & b"\n---', '<pre data-type="frontmatter">t: &quot;&lt;a&gt; &amp; b&quot;</pre>'],
  ])('reads front matter %s', (_name, input, expected) => {
    expect(md.render(input)).toBe(expected);
  });

  it.each([
    ['without a closing line', '---\na: 1\n', '<hr>\n<p>a: 1</p>\n'],
    ['not at the first line', 'x\n\n---\na\n---\n', '<p>x</p>\n<hr>\n<h2>a</h2>\n'],
    ['inside a block quote', '> ---\n> a\n> ---\n', '<blockquote>\n<hr>\n<h2>a</h2>\n</blockquote>\n'],
  ])('leaves text alone %s', (_name, input, expected) => {
    expect(md.render(input)).toBe(expected);
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, roundTripMarkdown, setMarkdown } from '../editor';
import { balanceBrackets, citationFromEdit, citationHTML, citationMarkdown, findCitekeys } from './citationSyntax';
import { registerCitations } from './register';

registerCitations();

function citationsOf(markdown: string): Array<{ citekeys: string[]; raw: string }> {
  const editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  setMarkdown(editor, markdown, { fromFile: true, emitUpdate: false });
  const found: Array<{ citekeys: string[]; raw: string }> = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'citation') found.push({ citekeys: node.attrs.citekeys, raw: node.attrs.raw });
  });
  editor.destroy();
  return found;
}

describe('reading citations', () => {
  const cases: Array<[string, string, Array<{ citekeys: string[]; raw: string }>]> = [
    ['one key', 'As shown [@smith2020].', [{ citekeys: ['smith2020'], raw: '@smith2020' }]],
    ['two keys', '[@smith2020; @doe2019]', [{ citekeys: ['smith2020', 'doe2019'], raw: '@smith2020; @doe2019' }]],
    ['prefix and locator', '[see @smith2020, pp. 10-15]', [{ citekeys: ['smith2020'], raw: 'see @smith2020, pp. 10-15' }]],
    ['a period after a key is not part of it', '[@smith2020.]', [{ citekeys: ['smith2020'], raw: '@smith2020.' }]],
    ['keys of any script', '[@張2019; @müller]', [{ citekeys: ['張2019', 'müller'], raw: '@張2019; @müller' }]],
    ["a braced key holds what a plain one cannot", "[@{O'Hara_1999}, p. 3]", [{ citekeys: ["O'Hara_1999"], raw: "@{O'Hara_1999}, p. 3" }]],
    ["without braces the key stops at the apostrophe", "[@O'Hara_1999]", [{ citekeys: ['O'], raw: "@O'Hara_1999" }]],
    ['key characters', '[@a:b.c#d$e%f&g-h+i?j<k>l~m/n]', [{ citekeys: ['a:b.c#d$e%f&g-h+i?j<k>l~m/n'], raw: '@a:b.c#d$e%f&g-h+i?j<k>l~m/n' }]],
    ['adjacent citations stay two', '[@a][@b]', [{ citekeys: ['a'], raw: '@a' }, { citekeys: ['b'], raw: '@b' }]],
    ['nested brackets belong to one citation', '[see [also] @a]', [{ citekeys: ['a'], raw: 'see [also] @a' }]],
    ['an e-mail address in brackets cites the part after "@"', '[mail jo@example.com]', [{ citekeys: ['example.com'], raw: 'mail jo@example.com' }]],
    ['duplicates are kept', '[@a; @a]', [{ citekeys: ['a', 'a'], raw: '@a; @a' }]],
    ['a link is not a citation', '[@smith2020](https://x.org)', []],
    ['an image is not a citation', '![@smith2020](x.png)', []],
    ['an escaped bracket is text', '\\[@smith2020\\]', []],
    ['an e-mail address outside brackets is text', 'write to jo@example.com', []],
    ['"@" needs a word character after it', '[@ nothing] [@-x]', []],
    ['a bracket without a key is text', '[just text]', []],
    ['an unclosed bracket is text', '[@a and more', []],
    ['a code span keeps its text', '`[@a]` and ``x [@b] y``', []],
    ['a code block keeps its text', '```\n[@a]\n```', []],
    ['a citation inside a link label is kept in the link', '[[@a]](https://x.org)', [{ citekeys: ['a'], raw: '@a' }]],
  ];
  it.each(cases)('%s', (_name, markdown, expected) => {
    expect(citationsOf(markdown)).toEqual(expected);
  });
});

describe('writing citations', () => {
  // What a file holds, and what the first save writes back.
  const cases: Array<[string, string, string]> = [
    ['a single key', 'As shown [@smith2020].', 'As shown [@smith2020].'],
    ['several keys', '[@smith2020; @doe2019]', '[@smith2020; @doe2019]'],
    ['prefix, locator and suffix', 'Text [see @smith2020, pp. 10-15; also @doe2019 ch. 2] end', 'Text [see @smith2020, pp. 10-15; also @doe2019 ch. 2] end'],
    ['spaces inside the bracket are trimmed', '[ @smith2020 ]', '[@smith2020]'],
    ['nothing inside is escaped', '[see *this* @a_b, p. 3]', '[see *this* @a_b, p. 3]'],
    ['escaped brackets stay escaped', '\\[@a\\] and [@b]', '\\[@a] and [@b]'],
    ['code keeps its brackets', '`[@a]` and [@b]', '`[@a]` and [@b]'],
    ['text after a citation that starts with "(" stays text', '[@a]\\(p3)', '[@a]\\(p3)'],
    ['a citation opening a paragraph before ":" stays a citation', '[@a]\\: noted', '[@a]\\: noted'],
    ['"!" before a citation is not an image', 'Wow\\![@a]\\(x)', 'Wow\\![@a]\\(x)'],
    ['a citation in a list item', '- [@a] one\n- two [@b; @c]', '- [@a] one\n- two [@b; @c]'],
    ['a citation in a table cell', '| a |\n| --- |\n| [@a] |', '| a |\n| --- |\n| [@a] |'],
    ['a citation spanning lines in a list', '- [see\n  @a]', '- [see\n  @a]'],
    ['adjacent citations', '[@a][@b]', '[@a][@b]'],
    ['a link whose text holds a citation stays a link', '[see [@a]](https://x.org)', '[see [@a]](https://x.org)'],
  ];
  it.each(cases)('%s', (_name, markdown, expected) => {
    const once = roundTripMarkdown(markdown);
    expect(once).toBe(expected);
    expect(roundTripMarkdown(once)).toBe(once);
  });

  it('writes a picked citation as its keys', () => {
    const editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
    setMarkdown(editor, 'Cite here.', { fromFile: true, emitUpdate: false });
    editor.commands.setTextSelection({ from: 6, to: 10 });
    editor.commands.insertCitation('smith2020');
    expect(getMarkdown(editor)).toBe('Cite [@smith2020].');
    editor.destroy();
  });

  it.each([
    ["O'Hara_1999", "[@{O'Hara_1999}]"],
    ['smith2020.', '[@{smith2020.}]'],
    ['張2019', '[@張2019]'],
    ['url:https://x.org/a?id=1', '[@{url:https://x.org/a?id=1}]'],
  ])('writes a picked key %j so that it reads back whole', (key, markdown) => {
    expect(citationMarkdown({ citekeys: [key], raw: '' })).toBe(markdown);
    expect(findCitekeys(markdown)).toEqual([key]);
  });
});

describe('the HTML form', () => {
  it('escapes attribute values and reads them back', () => {
    const html = citationHTML({ citekeys: ['a<b', 'c&d'], raw: 'see "@a<b" & @c&d' });
    expect(html).toBe(
      '<span data-type="citation" data-citekeys="a&lt;b,c&amp;d" data-raw="see &quot;@a&lt;b&quot; &amp; @c&amp;d"></span>',
    );
    const editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: `<p>${html}</p>` });
    expect(editor.state.doc.firstChild?.firstChild?.attrs).toEqual({ citekeys: ['a<b', 'c&d'], raw: 'see "@a<b" & @c&d' });
    editor.destroy();
  });
});

describe('editing a citation', () => {
  const cases: Array<[string, string, { citekeys: string[]; raw: string } | null]> = [
    ['keys with at signs keep the text', 'see @a, p. 3', { citekeys: ['a'], raw: 'see @a, p. 3' }],
    ['plain keys become a key list', 'smith2020, doe2019', { citekeys: ['smith2020', 'doe2019'], raw: '' }],
    ['semicolons split too', ' a;b ; c ', { citekeys: ['a', 'b', 'c'], raw: '' }],
    ['empty text changes nothing', '   ', null],
    ['only separators give no key', ' ; , ', null],
    ['a stray closing bracket is escaped', 'see @a] more', { citekeys: ['a'], raw: 'see @a\\] more' }],
  ];
  it.each(cases)('%s', (_name, typed, expected) => {
    expect(citationFromEdit(typed)).toEqual(expected);
  });

  it.each([
    ['@a]', '@a\\]'],
    ['[@a', '\\[@a'],
    ['[x] @a', '[x] @a'],
    ['@a \\', '@a \\\\'],
  ])('balances %j as %j, which reads back as one citation', (typed, balanced) => {
    expect(balanceBrackets(typed)).toBe(balanced);
    expect(citationsOf(`[${balanced}]`)).toEqual([{ citekeys: findCitekeys(balanced), raw: balanced }]);
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, roundTripMarkdown, setKeepUnedited, setMarkdown } from '../index';

// Each case: what a file holds, and what the editor writes back on its first save.
const cases: [string, string, string][] = [
  // front matter
  ['front matter is kept', '---\ntitle: Notes\n---\n\nBody', '---\ntitle: Notes\n---\n\nBody'],
  ['front matter closed by "..." is closed by "---"', '---\ntitle: Notes\n...\n\nBody', '---\ntitle: Notes\n---\n\nBody'],
  ['a later rule makes the text between front matter', '---\nIntro\n\nMore\n\n---\n\nEnd', '---\nIntro\n\nMore\n\n---\n\nEnd'],
  ['an unclosed "---" stays a rule', '---\n\nText', '---\n\nText'],
  ['indented front matter lines keep their indentation', '---\nlist:\n  - a\n---', '---\nlist:\n  - a\n---'],
  // blocks
  ['headings', '# One\n\n###### Six', '# One\n\n###### Six'],
  ['a heading keeps a trailing run of "#"', '# C \\#', '# C \\#'],
  ['blockquote', '> quote\n>\n> more', '> quote\n>\n> more'],
  ['horizontal rule', 'a\n\n***\n\nb', 'a\n\n---\n\nb'],
  ['code block with language', '```js\nlet a = 1;\n```', '```js\nlet a = 1;\n```'],
  ['code block holding a fence gets a longer fence', '````\n```\nx\n```\n````', '````\n```\nx\n```\n````'],
  ['code block keeps a trailing blank line', '```\na\n\n```', '```\na\n\n```'],
  // lists
  ['"*" and "+" bullets are written with "-"', '* a\n* b\n\n+ c', '- a\n- b\n\n* c'],
  ['a tight list stays tight', '- a\n- b', '- a\n- b'],
  ['a loose list stays loose', '- a\n\n- b', '- a\n\n- b'],
  ['continuation lines are indented by two blanks', '- a\n\n  more', '- a\n\n  more'],
  ['ordered list from its start number', '3. a\n4. b', '3. a\n4. b'],
  ['a list may start at zero', '0. a\n1. b', '0. a\n1. b'],
  ['numbers are right-aligned to the widest', '9. a\n10. b', ' 9. a\n10. b'],
  ['two adjacent ordered lists stay two', '1. a\n2. b\n\n1) c\n2) d', '1. a\n2. b\n\n1) c\n2) d'],
  ['three adjacent ordered lists stay three', '1. a\n\n1) b\n\n1. c', '1. a\n\n1) b\n\n1. c'],
  ['nested list in a tight item', '- a\n  - b\n- c', '- a\n  - b\n- c'],
  ['a task list right after a bullet list stays apart', '- a\n\n* [ ] b', '- a\n\n* [ ] b'],
  ['lists apart from each other keep their first marker', '- a\n\n1. b\n\n- c\n\npara\n\n1. d', '- a\n\n1. b\n\n- c\n\npara\n\n1. d'],
  ['task list', '- [ ] todo\n- [x] done\n- [X] also', '- [ ] todo\n- [x] done\n- [x] also'],
  ['a list mixing tasks and plain items keeps both', '- [ ] a\n- b\n- [x] c', '- [ ] a\n- b\n- [x] c'],
  ['a mixed list written after leaving a plain list stays one list', '- a\n\n- [ ] b', '- a\n\n- [ ] b'],
  ['an ordered item keeps its brackets as text', '1. [ ] x\n2. y', '1. \\[ ] x\n2. y'],
  // tables
  ['pipe table', '| a | b |\n|---|---|\n| 1 | |', '| a | b |\n| --- | --- |\n| 1 |  |'],
  ['column alignment is kept', '| a | b | c | d |\n|:--|--:|:-:|---|\n| 1 | 2 | 3 | 4 |', '| a | b | c | d |\n| :--- | ---: | :---: | --- |\n| 1 | 2 | 3 | 4 |'],
  ['a no-break space in a cell stays', '&nbsp; | a\n--- | ---\nx | y', '| &nbsp; | a |\n| --- | --- |\n| x | y |'],
  ['hard break and pipe in a cell', '| a |\n|---|\n| x<br>y \\| z |', '| a |\n| --- |\n| x<br>y \\| z |'],
  ['pipe in a code span of a cell', '| a |\n|---|\n| `p\\|q` |', '| a |\n| --- |\n| `p\\|q` |'],
  // inline
  ['hard break', 'foo\\\nbar', 'foo\\\nbar'],
  ['two trailing blanks become a backslash break', 'foo  \nbar', 'foo\\\nbar'],
  ['a hard break at the end of a block is written as HTML', 'foo<br>', 'foo<br>'],
  ['a hard break at the end of a list item', '- item<br>\n- two', '- item<br>\n- two'],
  ['a hard break at the end of a heading', '# Title<br>', '# Title<br>'],
  ['hard breaks at the end of a block are all kept', 'a\\\n<br><br>', 'a<br><br><br>'],
  ['a line break before any text', '<br>x', '\\\nx'],
  ['a soft line break stays a line break', 'foo\nbar', 'foo\nbar'],
  ['a soft line break keeps the next line\'s indentation', '!!! note\n    Body of\n    the note.', '!!! note\n    Body of\n    the note.'],
  ['a soft line break between marked words', '*a*\n*b* `c`\n`d` <u>e</u>\n<u>f</u>', '*a*\n*b* `c`\n`d` <u>e</u>\n<u>f</u>'],
  ['marks may span a soft line break', '**a\nb** c', '**a\nb** c'],
  ['line-start syntax after a soft line break is escaped', 'a\n\\- b\n\\# c\n1\\. d', 'a\n\\- b\n\\# c\n1\\. d'],
  ['a soft line break in a list item keeps the item\'s indentation', '- a\n  b\n\n  c\n  d', '- a\n  b\n\n  c\n  d'],
  ['a soft line break in a quote', '> a\n> b', '> a\n> b'],
  ['a soft line break in a setext heading becomes a blank', 'a\nb\n===', '# a b'],
  ['"<" and ">" that cannot start HTML are written as typed', 'a &lt; b &gt; c -> d <3', 'a < b > c -> d <3'],
  ['a "<" that could start HTML or an autolink is an entity', 'a &lt;b> &lt;/i> &lt;!x &lt;?y &lt;http://z>', 'a &lt;b> &lt;/i> &lt;!x &lt;?y &lt;http://z>'],
  ['an escaped entity stays text', '&amp;copy; and &copy;', '&amp;copy; and ©'],
  ['special characters', '\\* \\` \\\\ \\~ \\[x\\] \\_a\\_', '\\* \\` \\\\ \\~ [x] \\_a\\_'],
  ['a "]" in a link\'s text stays escaped', '[a \\] b](u) c]', '[a \\] b](u) c]'],
  ['an underscore inside a word stays plain', 'snake_case_name', 'snake_case_name'],
  ['line-start "-", "+" and "#"', '\\- a\n\n\\+ b\n\n\\# c', '\\- a\n\n\\+ b\n\n\\# c'],
  ['line-start numbers', '1\\. a\n\n2\\) b', '1\\. a\n\n2\\) b'],
  ['line starts after a hard break are escaped too', 'a\\\n\\- b\\\n\\# c', 'a\\\n\\- b\\\n\\# c'],
  ['bold, italic, strike', '**b** *i* ~~s~~ ***bi***', '**b** *i* ~~s~~ ***bi***'],
  ['white space moves outside the marks', 'x<strong> y </strong>z', 'x **y** z'],
  ['a delimiter that cannot close moves inward', 'a<strong>"q"</strong>b', 'a"**q**"b'],
  ['inline code', '`a` ``b`c`` `` `d ``', '`a` ``b`c`` `` `d ``'],
  ['link without title', '[text](http://a.com/x)', '[text](http://a.com/x)'],
  ['link with title', '[text](/p "The title")', '[text](/p "The title")'],
  ['link address with parentheses and quotes', '[t](/a\\(b\\)"c)', '[t](/a\\(b\\)%22c)'],
  ['link address with blanks', '[t](<a b>)', '[t](a%20b)'],
  ['autolink', '<https://example.com>', '<https://example.com>'],
  // the reader encodes an address; letters are written back as letters, anything else as read
  ['letters beyond ASCII in an address', '[介绍](#介绍) [a](/%E4%BB%8B%20x) [b](/%C2%A0x) [c](/%e4%bb%8b) [d](/%FF)', '[介绍](#介绍) [a](/介%20x) [b](/%C2%A0x) [c](/%e4%bb%8b) [d](/%FF)'],
  ['a link whose text is in brackets is no wikilink', '[[text]](https://x.org)', '[\\[text\\]](https://x.org)'],
  ['an address as text with a title stays a full link', '[http://a.com](http://a.com "t")', '[http://a.com](http://a.com "t")'],
  ['"!" before a link is escaped', 'Hi\\![x](y)', 'Hi\\![x](y)'],
  ['underline is HTML', '<u>under</u>', '<u>under</u>'],
  ['text colour is HTML, its style as written', '<span style="color: #ff0000">red</span> <span style="color:red;">r</span>', '<span style="color: #ff0000">red</span> <span style="color:red;">r</span>'],
  ['nested list in a loose list inside a tight one', '- a\n- b\n  - c\n\n  - d', '- a\n- b\n  - c\n\n  - d'],
  // images
  ['image address blanks become %20', '![a photo](./assets/my photo.png)', '![a photo](./assets/my%20photo.png)'],
  ['image title survives', '![a](./x y.png "T")', '![a](./x%20y.png "T")'],
  ['image parentheses are escaped', '![a](p\\(1\\).png)', '![a](p\\(1\\).png)'],
  ['an image inside a line stays there', 'before ![i](x.png) after', 'before ![i](x.png) after'],
  ['an image alone is a block', 'a\n\n![i](x.png)\n\nb', 'a\n\n![i](x.png)\n\nb'],
  ['an image\'s alternative text over several lines goes on one', '![Image *"alt"*\n    `code`\n    ---\n    # h\n    hard\\\n    break](i.png)', '![Image "alt" --- # h hard break](i.png)'],
  ['badges in a heading stay in it', '# Name [![CI](ci.svg)](https://ci.example) ![v](v.svg)', '# Name [![CI](ci.svg)](https://ci.example) ![v](v.svg)'],
  ['an image in a tight list item stays on its line', '- ![a](a.png)\n- text ![b](b.png)', '- ![a](a.png)\n- text ![b](b.png)'],
  ['a linked image in a table cell', '| [![t](a.png)](https://t "T") |\n|---|\n| x |', '| [![t](a.png)](https://t "T") |\n| --- |\n| x |'],
  ['an indented HTML block after a list is not taken into its last item', '<div markdown>\n\n-   **It**\n\n    Text\n\n  </div>\n</div>\n\nAfter', '<div markdown>\n\n- **It**\n\n  Text\n\n</div>\n</div>\n\nAfter'],
  ['a footnote\'s nested list moves to the line below', 'A[^p].\n\n[^p]: - a\n\n          - b', 'A[^p].\n\n[^p]:\n    - a\n\n      - b'],
  ['a note whose text starts on the line below, indented by two, is read as its text', 'A[^2].\n\n[^2]:\n  The link.\n  More.\n\nNext', 'A[^2].\n\n[^2]:\n    The link.\n    More.\n\nNext'],
  // a "[" of text stays escaped where, written plain, it would open something
  ['a "[" before a "](" stays escaped, one before " (" need not', '\\[x](y) and \\[x] (y)', '\\[x](y) and [x] (y)'],
  ['a "[" that would make a reference with a defined label', '\\[b] and \\[b]\\[] and \\[t]\\[b] and \\[t]\\[c]\n\n[b]: u', '\\[b] and \\[b][] and [t]\\[b] and [t][c]\n\n[b]: u'],
  ['wikilink, footnote and citation look-alikes', '\\[[w]] \\[^1] \\[@key] \\[[\\[x]]', '\\[\\[w]] \\[^1] \\[@key] \\[\\[\\[x]]'],
  ['a "]" hidden in code or HTML does not end the brackets', '\\[a `]` b](u) \\[a <span title="]">b</span>](u)', '\\[a `]` b](u) \\[a <span title="]">b</span>](u)'],
  ['brackets in a table cell', '| \\[a] | \\[b](c) |\n| --- | --- |\n| x | y |', '| [a] | \\[b](c) |\n| --- | --- |\n| x | y |'],
  // definitions indented under a list whose items move left would join its last item
  ['indented definitions after an indented list', 'Intro:\n\n - `a` one\n - `b` two\n\n  [x]: https://e.org/x\n  [y]: https://e.org/y', 'Intro:\n\n- `a` one\n- `b` two\n\n[x]: https://e.org/x\n[y]: https://e.org/y'],
];

// Each case: Markdown that must come back exactly as written.
const kept: [string, string][] = [
  // inline code with other marks
  ['a link whose text is code', 'See [`tox`](https://tox.org) docs.'],
  ['a link whose text is partly code', 'See [the `tox` tool](https://tox.org).'],
  ['bold, italic and strike around code', '**`x`** *`y`* ~~`z`~~ ***`w`***'],
  ['code in bold in a link', '[**`a`** b](u)'],
  // code spans keep their blanks, wherever they stand in the block
  ['blanks inside code spans', 'x `a  b` y ` ` `  c  ` ` d` `e ` f'],
  ['a code span of blanks alone', '`  `'],
  ['a code span ending in a blank at the end of a block', 'see `x `'],
  ['blanks of code spans in a table and a list', '| `a  b` | `x ` y |\n| --- | --- |\n| ` ` | z |\n\n- `c  d`\n  - e'],
  // links and images
  ['a linked image (a badge)', '[![CI](https://ci.example/badge.svg)](https://ci.example)'],
  ['two badges on one line', '[![a](a.svg)](https://a) [![b](b.svg)](https://b)'],
  ['addresses of any scheme', '[irc](irc://irc.libera.chat/x) [ftp](ftp://a/b) [app](obsidian://open?x=1) [file](file:///tmp/a)'],
  ['an empty address', '[a]()'],
  // HTML the schema does not model
  ['an HTML comment block', 'a\n\n<!-- note: keep -->\n\nb'],
  ['an inline comment', 'a <!-- note --> b'],
  ['superscript', '2<sup>30</sup> bytes'],
  ['keys', 'Press <kbd>Ctrl</kbd>+<kbd>C</kbd>.'],
  ['an anchor without address', '<a name="top"></a>Title'],
  ['a link with attributes the editor does not keep', 'see <a href="x" target="_blank">here</a>'],
  ['a link whose address Markdown would encode', 'by <a href="https://x.org/users/gałęcki-1/">G</a> and <a href="a b">c</a>'],
  ['an image whose address Markdown would encode', 'an <img src="ü.png" alt="u"> icon'],
  ['an image with a size', 'an <img src="i.png" width="20"> icon'],
  ['details', '<details>\n<summary>More</summary>\n\nHidden **text**\n\n</details>'],
  ['a centred paragraph', '<p align="center">\n  <img src="logo.png">\n</p>'],
  ['a closing tag on its own', '<div>\n\ntext\n\n</div>'],
  ['an element left open', 'a <span class="x">b'],
  ['inline HTML holding Markdown', 'x <sup>**b** [l](u)</sup> y'],
  ['a lone line break between blocks', 'a\n\n<br>\n\nb'],
  ['a span without attributes, in a heading', '## Heading with <span>html</span>'],
  ['inline code with a class, across lines', 'generally <code\nclass="language-markdown"># Summary</code>. This'],
  // lists
  ['an item that starts with a list', '- - a\n  - b\n- c'],
  ['an ordered item that starts with a list', '1. - a\n2. b'],
  ['an item that starts with a quote', '- > q\n- b'],
  ['a tight item holding a code block', '- a\n  ```\n  x\n  ```\n- b'],
  ['a tight item holding a heading and more', '- # h\n  text\n- b'],
  // task items holding other blocks (an item was once read empty and everything in it lost)
  ['a task item holding an HTML block', '- [ ] Task\n\n  <details>\n  <summary>More</summary>\n\n  Hidden **text**\n\n  </details>\n\n- [x] two'],
  ['a tight task item holding an HTML block', '- [ ] Task one\n  <details>\n  <summary>More</summary>\n  </details>\n- [x] two'],
  ['a tight item holding a comment', '- a\n  <!-- c -->\n- b'],
  // what vault and docs tools read
  ['wikilinks', 'See [[Project plan]], [[Note|alias]], [[Note#Heading]] and ![[image.png]].'],
  ['a wikilink in a table cell', '| a | b |\n| --- | --- |\n| [[Note\\|alias]] | x |'],
  ['footnotes where they stand', 'Text[^1] and more[^note].\n\n[^1]: The first.\n\n[^note]: Para one.\n\n    Para two.\n\nAfter.'],
  ['a footnote without text', 'A[^4].\n\n[^4]:\n\nNext'],
  ['a footnote holding a nested list, on the line below', 'A[^p].\n\n[^p]:\n    1. Item one\n       1. Sub-item\n    2. Item two'],
  ['a footnote holding a flat list on its line', 'A[^q].\n\n[^q]: - one\n    - two'],
  ['a footnote under a list item, its text on the line below', '- x\n\n  [^1]:\n    Under an item.'],
  ['a footnote reference without its definition', 'Defined elsewhere[^x].'],
  ['footnote definitions with their text on the next lines, or right after the colon', 'A[^1] b[^2] c[^3].\n\n[^1]:\n    The note text\n    goes on.\n\n[^2]:James (2018)\n\n[^3]:  Two blanks.'],
  ['reference links in every form, with their definitions', 'See [the docs][docs], [docs][] and [docs].\n\n[docs]: https://example.com/docs  "Docs"\n[other]: /x\n\nEnd [other].'],
  ['definitions indented under an admonition keep their indentation', '!!! note\n\n    body\n\n  [x]: https://e.org\n  [y]: /y\n\nSee [x] and [y].'],
  ['a definition inside a list item', '- item [a]\n\n  [a]: http://a'],
  ['image references in every form, with their definitions', 'A ![logo][img] and ![img][] and ![img] icon.\n\n![Block][img]\n\n[img]: ./logo.png "Logo"'],
  ['emphasis written around a link stays around it', '**[a](http://x.org)** *[b](u)* ~~[c](u)~~ ***[d](u)***'],
  ['emphasis written inside a link stays inside it', '[**a**](http://x.org) [*b*](u) [~~c~~](u)'],
  ['emphasis around and inside one link', '**[*a*](u)** and *[**b**](u)*'],
  ['a reference link inside emphasis keeps its form', '**[docs]** *[docs][]* **[the docs][docs]**\n\n**see [docs] now**\n\n[docs]: https://e.org'],
  ['reference links whose text is or holds code keep their form', 'See [`Book`], [`from_json()`][] and [the `x` tool].\n\n[`Book`]: https://a\n[`from_json()`]: https://b\n[the `x` tool]: https://c'],
  ['a reference link holding emphasis keeps its form', '[**docs**][docs]\n\n[docs]: https://e.org'],
  ['an image reference as a badge in a link reference', '[![CI][badge]][ci]\n\n[badge]: https://ci.example/b.svg\n[ci]: https://ci.example'],
  ['a shortcut image reference before a parenthesis', '![img][] (see)\n\n[img]: a.png'],
  ['references whose labels run over a line break', 'a [brand new\nplugin] b [text][brand\nnew plugin] [brand new\nplugin][]\n\n[brand new plugin]: x.md'],
  ['fence info strings', '```js run\nx\n```\n\n```{code-cell} ipython3\nx\n```\n\n```python title="a.py"\nx\n```'],
  ['a domain in a heading stays text', '# Support in k8s.io/client-go'],
  ['Windows line endings', '# T\r\n\r\nline one\r\nline two\r\n\r\n- a\r\n- b\r\n'],
  ['a <pre> HTML block keeps its entities and tags', '<pre>a &amp; <b>b</b>\n  c</pre>'],
  ['styled cells of an HTML table', '<table>\n<tr><td style="color: red">x</td></tr>\n</table>'],
  ['indentation made of em spaces', '&emsp;&emsp;Indented paragraph'],
  ['ideographic spaces inside a line', '中文\u3000文本'],
  ['a link without text', 'a [](http://x.org) b'],
  // code blocks read from lines indented by four stay indented where such a block can stand
  ['an indented code block', 'Text:\n\n    let a = 1;\n    let b = 2;'],
  ['an indented code block opening the note', '    code'],
  ['an admonition\'s body, a fence inside it', '!!! note "Title"\n\n    Body with `code` and [[a link]].\n\n    ```yaml\n    a: 1\n    ```\n\nAfter.'],
  ['a content tab\'s body', '=== "Tab"\n\n    ``` { .sh .no-copy }\n    x\n    ```'],
  ['an indented code block with blank lines inside', 'a\n\n    x\n\n    y'],
  ['an indented code block in a quote', '> q\n>\n>     code'],
  ['an indented code block in a loose list item', '- a\n\n      code\n\n- b'],
  ['an indented code block in a footnote', 'A[^1].\n\n[^1]: note\n\n        code'],
  ['a Markdown listing quoted as indented code', 'Example:\n\n    ## Backlinks\n    * [[201711181848 Separation]]\n        * [[x]] is about\n\nThe script finds `[[wiki links]]`.'],
  // brackets that open nothing are written as they stand
  ['bracketed text that is not a link', '[TOC]\n\n- [Empty reference][]\n- [Broken collapsed]\n- [Broken reference][missing]\n- a [ b and c ] d'],
  ['labels another file defines', 'The plugin scans the [`docs` directory][mkdocs.docs_dir] for [environment variables][mkdocs.env].'],
  ['brackets inside emphasis', '**[a] [b]** *[c]*'],
  ['a mail address as an autolink', '- <john@example.com>'],
  // escapes
  ['escaped underscores', '\\_\\_lt\\_\\_ and \\_a\\_'],
  ['underscores inside words', 'snake_case and a__b__c'],
  // final newline
  ['a final newline', 'text\n'],
  ['no final newline', 'text'],
];

describe('roundTripMarkdown', () => {
  it.each(cases)('%s', (_name, input, expected) => {
    const written = roundTripMarkdown(input);
    expect(written).toBe(expected);
    expect(roundTripMarkdown(written)).toBe(written);
  });

  it.each(kept)('keeps %s', (_name, input) => {
    expect(roundTripMarkdown(input)).toBe(input);
  });

  it('writes tables it cannot express as pipe tables as HTML that reads back as the same table', () => {
    // The editor's own HTML form; other HTML tables are kept as written.
    const table = (rows: string) => `<table class="editor-table">${rows}</table>`;
    const merged = table('<tr><th colspan="2">a</th></tr><tr><td>1</td><td>2</td></tr>');
    const twoParagraphs = table('<tr><th>a</th></tr><tr><td><p>one</p><p>two</p></td></tr>');
    const noHeader = table('<tr><td>a</td></tr>');
    for (const input of [merged, twoParagraphs, noHeader]) {
      const written = roundTripMarkdown(input);
      expect(written).toMatch(/^<table class="editor-table"[^>]*>\n[^]*\n<\/table>$/);
      expect(roundTripMarkdown(written)).toBe(written);
    }
    expect(roundTripMarkdown(merged)).toContain('<th colspan="2"><p>a</p></th>');
    expect(roundTripMarkdown(twoParagraphs)).toContain('<td><p>one</p><p>two</p></td>');
  });

  it('keeps blank lines of code inside an HTML table', () => {
    const input = '<table class="editor-table"><tr><td><pre><code>a\n&#10;b</code></pre></td></tr></table>';
    const written = roundTripMarkdown(input);
    expect(written.split('\n').some((line) => line.trim() === '')).toBe(false);
    expect(written).toContain('<pre><code>a\n&#10;b</code></pre>');
    expect(roundTripMarkdown(written)).toBe(written);
  });

  it('writes front matter that cannot open the document as HTML, and reads it back as front matter', () => {
    const input = 'Text\n\n<pre data-type="frontmatter">a: 1\n---\nb: &lt;2&gt;</pre>';
    const written = roundTripMarkdown(input);
    expect(written).toBe(input);
    expect(roundTripMarkdown(written)).toBe(written);
    const leadingNewline = 'Text\n\n<pre data-type="frontmatter">&#10;a: 1</pre>';
    expect(roundTripMarkdown(leadingNewline)).toBe(leadingNewline);
  });

  it('writes a code block read from indented lines fenced where indented lines would read otherwise', () => {
    type Json = Record<string, unknown>;
    const code = (text: string, attrs: Json = {}): Json => ({ type: 'codeBlock', attrs: { form: 'indented', ...attrs }, content: text ? [{ type: 'text', text }] : [] });
    const para = (text: string): Json => ({ type: 'paragraph', content: [{ type: 'text', text }] });
    const item = (...content: Json[]): Json => ({ type: 'listItem', content });
    const cases: [string, Json[], string][] = [
      ['after a list (it would join the last item)', [{ type: 'bulletList', content: [item(para('a'))] }, code('x')], '- a\n\n```\nx\n```'],
      ['after another indented block (the two would read as one)', [code('x'), code('y')], '    x\n\n```\ny\n```'],
      ['once given a language', [para('a'), code('x', { language: 'js' })], 'a\n\n```js\nx\n```'],
      ['when its code starts or ends with a blank line', [code('\nx'), para('a'), code('x\n  ')], '```\n\nx\n```\n\na\n\n```\nx\n  \n```'],
      ['when empty', [code('')], '```\n\n```'],
      ['under a paragraph in a tight list item', [{ type: 'bulletList', attrs: { tight: true }, content: [item(para('a'), code('x')), item(para('b'))] }], '- a\n  ```\n  x\n  ```\n- b'],
      ['opening a list item', [{ type: 'bulletList', content: [item(code('x'))] }], '- ```\n  x\n  ```'],
    ];
    const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
    for (const [name, content, expected] of cases) {
      editor.commands.setContent({ type: 'doc', content });
      const written = getMarkdown(editor);
      expect(written, name).toBe(expected);
      const doc = editor.state.doc;
      setMarkdown(editor, written, { fromFile: true, emitUpdate: false });
      expect(editor.state.doc.textContent, name).toBe(doc.textContent);
    }
    editor.destroy();
  });

  it('leaves image addresses inside code as written', () => {
    const input = '```\n![a](b c.png)\n```\n\n`![a](b c.png)`';
    expect(roundTripMarkdown(input)).toBe(input);
  });

  it('writes an image reference inline once its address or its definition has changed', () => {
    const open = () => {
      const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
      setKeepUnedited(editor, false);
      setMarkdown(editor, 'A ![logo][img] b\n\n[img]: a.png', { fromFile: true, emitUpdate: false });
      return editor;
    };
    const imageAt = (editor: Editor) => {
      let at = -1;
      editor.state.doc.descendants((node, pos) => {
        if (node.type.name.endsWith('mage')) at = pos;
      });
      return at;
    };
    const moved = open();
    const at = imageAt(moved);
    moved.view.dispatch(moved.state.tr.setNodeAttribute(at, 'src', 'b.png'));
    expect(getMarkdown(moved)).toBe('A ![logo](b.png) b\n\n[img]: a.png');
    const undefinedNow = open();
    undefinedNow.commands.setContent(undefinedNow.state.doc.child(0).toJSON());
    expect(getMarkdown(undefinedNow)).toBe('A ![logo](a.png) b');
    moved.destroy();
    undefinedNow.destroy();
  });

  it('puts emphasis written around a link inside its text once it could no longer open or close there', () => {
    const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
    setKeepUnedited(editor, false);
    // One edit per row of the text around "**[b](u)**", and what is written after it.
    const plain = (at: number, text: string) => editor.view.dispatch(editor.state.tr.insert(at, editor.schema.text(text)));
    const rows: [(at: { start: number; end: number }) => void, string][] = [
      [() => {}, 'a **[b](u)** c'],
      [({ start }) => editor.commands.deleteRange({ from: start - 1, to: start }), 'a[**b**](u) c'],
      [({ end }) => plain(end, 'x'), 'a [**b**](u)x c'],
      [({ end }) => plain(end, '.'), 'a **[b](u)**. c'],
    ];
    for (const [edit, expected] of rows) {
      setMarkdown(editor, 'a **[b](u)** c', { fromFile: true, emitUpdate: false });
      let start = -1;
      editor.state.doc.descendants((node, pos) => {
        if (node.isText && node.text === 'b') start = pos;
      });
      edit({ start, end: start + 1 });
      const written = getMarkdown(editor);
      expect(written).toBe(expected);
      expect(roundTripMarkdown(written)).toBe(written);
    }
    editor.destroy();
  });

  it('writes an empty document as empty text', () => {
    expect(roundTripMarkdown('')).toBe('');
    expect(roundTripMarkdown('\n\n')).toBe('');
  });
});

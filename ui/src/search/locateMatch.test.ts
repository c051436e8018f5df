// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import type { SearchMatch } from '../bridge';
import { createEditorExtensions, setMarkdown } from '../editor';
import { locateMatch, ordinalInSource } from './locateMatch';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

function open(text: string): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setMarkdown(editor, text, { fromFile: true });
  return editor;
}

/** The result the shell would give for the `nth` occurrence (from 0) of `needle` in `source`. */
function shellMatch(source: string, needle: string, nth: number): SearchMatch {
  let seen = 0;
  const lines = source.split('\n');
  for (let i = 0; i < lines.length; i++) {
    for (let at = lines[i].toLowerCase().indexOf(needle.toLowerCase()); at >= 0; at = lines[i].toLowerCase().indexOf(needle.toLowerCase(), at + needle.length)) {
      if (seen++ === nth) {
        return { file_path: '/v/a.md', file_name: 'a.md', line_number: i + 1, line_text: lines[i], match_start: at, match_end: at + needle.length };
      }
    }
  }
  throw new Error('no such occurrence');
}

/** The text of the block the range lies in and the range's own text. */
function located(editor: Editor, source: string, m: SearchMatch, caseSensitive = false) {
  const range = locateMatch(editor.state.doc, source, m, caseSensitive);
  if (!range) return null;
  const $from = editor.state.doc.resolve(range.from);
  return { text: editor.state.doc.textBetween(range.from, range.to), block: $from.parent.textContent, offset: $from.parentOffset };
}

describe('finding a search result in the document', () => {
  const source = '# Notes on cats\n\nThe cat sat.\n\n- a cat\n- **Cat** two\n\nLast cat here, cat there\n';

  it.each([
    [0, 'Notes on cats', 9],
    [1, 'The cat sat.', 4],
    [2, 'a cat', 2],
    [3, 'Cat two', 0],
    [4, 'Last cat here, cat there', 5],
    [5, 'Last cat here, cat there', 15],
  ])('occurrence %i lands in its own block', (nth, block, offset) => {
    const editor = open(source);
    expect(located(editor, source, shellMatch(source, 'cat', nth))).toEqual({ text: nth === 3 ? 'Cat' : 'cat', block, offset });
  });

  it('counts CRLF lines like the shell', () => {
    const crlf = 'one cat\r\n\r\ntwo cat\r\n';
    expect(ordinalInSource(crlf, shellMatch(crlf.replace(/\r/g, ''), 'cat', 1), false)).toEqual({ ordinal: 1, total: 2 });
  });

  it('looks in the block like the line when syntax hides an occurrence', () => {
    // The link address holds "cat" too: the file has one more occurrence than the document.
    const text = 'See [pets](https://cat.example)\n\nA cat here\n';
    const editor = open(text);
    expect(located(editor, text, shellMatch(text, 'cat', 1))).toMatchObject({ block: 'A cat here', offset: 2 });
  });

  it('gives nothing when the text is not in the document', () => {
    const editor = open('nothing to see');
    const m: SearchMatch = { file_path: '/v/a.md', file_name: 'a.md', line_number: 1, line_text: 'a cat', match_start: 2, match_end: 5 };
    expect(locateMatch(editor.state.doc, 'a cat', m, false)).toBeNull();
  });

  it('follows the case rule of the search', () => {
    const text = 'Cat and cat\n';
    const editor = open(text);
    const m: SearchMatch = { file_path: '/v/a.md', file_name: 'a.md', line_number: 1, line_text: 'Cat and cat', match_start: 8, match_end: 11 };
    expect(located(editor, text, m, true)).toMatchObject({ text: 'cat', offset: 8 });
  });
});

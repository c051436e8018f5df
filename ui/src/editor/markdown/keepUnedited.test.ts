// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, roundTripMarkdown, setKeepUnedited, setMarkdown } from '../index';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

function open(text: string, keep = true): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setKeepUnedited(editor, keep);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  return editor;
}

/** Types `text` at the end of the top-level block number `index`. */
function typeInto(editor: Editor, index: number, text: string): void {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += editor.state.doc.child(i).nodeSize;
  const block = editor.state.doc.child(index);
  const end = block.isTextblock ? pos + block.nodeSize - 1 : pos + block.nodeSize - 3;
  editor.view.dispatch(editor.state.tr.insertText(text, end));
}

// A file in a hand-written style the editor would write differently throughout.
const styled = [
  'Title',
  '=====',
  '',
  '* one',
  '* two   ',
  '',
  '__Bold__ and _italic_ text',
  'wrapped over two lines.',
  '',
  '<!-- generated: do not edit -->',
  '',
  '1) first',
  '2) second',
  '',
  '    indented code',
  '',
  'See [the docs][docs].',
  '',
  '',
  '[docs]: https://example.com/docs  "Docs"',
  '',
].join('\n');

describe('keeping the formatting of unedited paragraphs', () => {
  it('writes a file nobody edited back byte for byte', () => {
    const mixedEndings = 'crlf\r\n\r\n```\nlf inside\n```\r\n\r\n* a\r\n';
    for (const text of [styled, 'no final newline', 'crlf\r\n\r\n* a\r\n', mixedEndings, '\n\nleading blank lines\n\n\n']) {
      expect(roundTripMarkdown(text, { keepUnedited: true })).toBe(text);
    }
  });

  it('is off by default: the written form stays as specified', () => {
    expect(roundTripMarkdown('* a\n* b\n')).toBe('- a\n- b\n');
  });

  it('changes only the lines of the edited paragraph', () => {
    const editor = open(styled);
    typeInto(editor, 2, ' More.');
    const before = styled.split('\n');
    const after = getMarkdown(editor).split('\n');
    const changed = after.filter((line) => !before.includes(line));
    expect(changed).toEqual(['**Bold** and *italic* text', 'wrapped over two lines. More.']);
    expect(after.filter((line) => line.startsWith('__Bold__'))).toEqual([]);
    expect(getMarkdown(editor).endsWith('[docs]: https://example.com/docs  "Docs"\n')).toBe(true);
  });

  it('keeps reference definitions that kept blocks use when the block beside them is edited', () => {
    const editor = open('See [x][r].\n\nOther.\n\n[r]: https://u\n');
    typeInto(editor, 1, ' Edited.');
    const written = getMarkdown(editor);
    expect(written).toBe('See [x][r].\n\nOther. Edited.\n\n[r]: https://u\n');
  });

  it.each([
    ['a list edited between two kept lists of the same kind', '* a\n\n- b\n\n* c\n', 1, '- a\n\n* bX\n\n- c\n'],
    ['an indented code block after an edited block', '# T\n\n    code\n', 0, '# TX\n\n    code\n'],
    ['an indented code block after an edited list', '- a\n\n<!-- -->\n\n    code\n', 0, '- aX\n\n<!-- -->\n\n    code\n'],
  ])('writes %s so that it stays apart', (_name, text, index, expected) => {
    const editor = open(text);
    typeInto(editor, index, 'X');
    expect(getMarkdown(editor)).toBe(expected);
  });

  it('writes a list inserted after a kept list, with an empty paragraph between, as a list of its own', () => {
    const editor = open('- a\n- b\n');
    const { schema } = editor;
    const list = schema.nodes.bulletList.create({ tight: true }, schema.nodes.listItem.create(null, schema.nodes.paragraph.create(null, schema.text('new'))));
    const end = editor.state.doc.content.size;
    editor.view.dispatch(editor.state.tr.insert(end, [schema.nodes.paragraph.create(), list]));
    const written = getMarkdown(editor);
    expect(written).toBe('- a\n- b\n\n* new\n');
  });

  it('turned on while a document is shown, keeps the blocks not edited before or after', () => {
    const editor = open('* a\n* b\n\n__x__ one\n\n__y__ two\n', false);
    typeInto(editor, 1, '!');
    setKeepUnedited(editor, true);
    typeInto(editor, 2, '?');
    expect(getMarkdown(editor)).toBe('* a\n* b\n\n**x** one!\n\n**y** two?\n');
    setKeepUnedited(editor, false);
    setKeepUnedited(editor, true);
    expect(getMarkdown(editor)).toBe('* a\n* b\n\n**x** one!\n\n**y** two?\n');
  });

  it('writes a new paragraph typed at the end in the editor form, keeping the final newline', () => {
    const editor = open('* kept\n');
    editor.commands.insertContentAt(editor.state.doc.content.size, '<p>new</p>');
    expect(getMarkdown(editor)).toBe('* kept\n\nnew\n');
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterAll, describe, expect, it } from 'vitest';
import { registerFeatures } from '../../features';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, roundTripMarkdown, setKeepUnedited, setMarkdown } from '../index';

registerFeatures();

// What a note becomes when it is written from the editor: text typed into it, blocks made with
// the editor's commands. Each written text must read back as the same document.

const editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
afterAll(() => editor.destroy());

function open(text: string, keep = false): void {
  setKeepUnedited(editor, keep);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
}

/** Types `text` at the end of the first top-level block. */
function typeAtEnd(text: string): void {
  const first = editor.state.doc.firstChild!;
  editor.view.dispatch(editor.state.tr.insertText(text, first.nodeSize - 1));
}

function savedAndReread(): string {
  const written = getMarkdown(editor);
  const doc = editor.state.doc;
  open(written);
  expect(editor.state.doc.toJSON()).toEqual(doc.toJSON());
  return written;
}

describe('text typed in the editor', () => {
  it.each([
    ['two dollars are escaped, so no formula pairs them', 'It costs $5 and $10 later', 'It costs \\$5 and \\$10 later\n'],
    ['shell variables', 'echo $PATH and $HOME', 'echo \\$PATH and \\$HOME\n'],
    ['a lone dollar stays plain', 'It costs $5', 'It costs $5\n'],
    ['brackets that look like a display formula', '[Answer = 42]', '[Answer = 42]\n'],
    ['brackets that look like a wikilink or a footnote', '[[Note]] and [^1]: x', '\\[\\[Note]] and \\[^1]: x\n'],
    ['brackets beside the character the writer holds their place with', 'a \uFDD0[b] c', 'a \uFDD0\\[b] c\n'],
    ['arrows and comparisons as typed', 'a -> b, x < 3 > 2', 'a -> b, x < 3 > 2\n'],
    ['a "<" that could open a tag', 'see <b> and <http://x>', 'see &lt;b> and &lt;http://x>\n'],
    ['an escaped-parenthesis look-alike', '\\(1\\)', '\\\\(1\\\\)\n'],
  ])('%s', (_name, typed, expected) => {
    open('');
    typeAtEnd(typed);
    expect(savedAndReread()).toBe(expected);
  });

  it('brackets typed before a label the note defines stay escaped, and others stay plain', () => {
    open('Intro\n\n[ref]: https://e.org\n[other ref]: /x\n');
    typeAtEnd(' [ref], [text][ref], [Other Ref][], [x](y), ![i](p.png), [not defined] and [a][missing]');
    expect(savedAndReread()).toBe(
      'Intro \\[ref], [text]\\[ref], \\[Other Ref][], \\[x](y), !\\[i](p.png), [not defined] and [a][missing]\n\n[ref]: https://e.org\n[other ref]: /x\n',
    );
  });

  it('a block of very many brackets, one of them a defined label, reads back the same', () => {
    open('Intro\n\n[ref]: https://e.org\n');
    typeAtEnd(' ' + '[a] '.repeat(80) + '[ref]');
    const written = savedAndReread();
    expect(written).toContain('\\[ref]');
  });

  it('a "]" inside a formula does not end the brackets around it', () => {
    open('\\[a $]$ b](u) and [c $]$]\n');
    expect(savedAndReread()).toBe('\\[a $]$ b](u) and [c $]$]\n');
  });

  it('a new note ends with a newline; a file keeps its own ending', () => {
    open('');
    typeAtEnd('First line');
    expect(getMarkdown(editor)).toBe('First line\n');
    open('no ending');
    typeAtEnd('!');
    expect(getMarkdown(editor)).toBe('no ending!');
  });

  it('keeps a file\'s Windows line endings after an edit, in kept and written blocks alike', () => {
    for (const keep of [false, true]) {
      open('# Title\r\n\r\nfirst\r\nsecond\r\n\r\n- a\r\n- b\r\n', keep);
      typeAtEnd('!');
      expect(getMarkdown(editor)).toBe('# Title!\r\n\r\nfirst\r\nsecond\r\n\r\n- a\r\n- b\r\n');
    }
  });

  it('a task list started after leaving a bullet list stays a task list', () => {
    open('- a\n');
    const end = editor.state.doc.content.size;
    const { schema } = editor;
    const task = schema.nodes.taskList.create(null, schema.nodes.taskItem.create({ checked: false }, schema.nodes.paragraph.create(null, schema.text('b'))));
    editor.view.dispatch(editor.state.tr.insert(end, [schema.nodes.paragraph.create(), task]));
    const written = getMarkdown(editor);
    expect(written).toBe('- a\n\n* [ ] b\n');
    expect(roundTripMarkdown(written)).toBe(written);
  });
});

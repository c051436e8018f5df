// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../index';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

function open(text: string): Editor {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const editor = new Editor({ element, extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  return editor;
}

function sources(doc: PMNode): [string, string][] {
  const found: [string, string][] = [];
  doc.descendants((node) => {
    if (node.type.name === 'htmlBlock' || node.type.name === 'htmlInline') found.push([node.type.name, node.attrs.source]);
  });
  return found;
}

describe('HTML kept as written', () => {
  it.each([
    ['a comment block', '<!-- meta: 1 -->', [['htmlBlock', '<!-- meta: 1 -->']]],
    ['an element with its content', 'x 2<sup>3</sup> y', [['htmlInline', '<sup>3</sup>']]],
    ['nested unknown elements as one', '<kbd><sub>a</sub></kbd>', [['htmlInline', '<kbd><sub>a</sub></kbd>']]],
    ['a known element holding an unknown one', '<a href="u"><sup>1</sup></a>', [['htmlInline', '<a href="u"><sup>1</sup></a>']]],
    ['tags apart when they cut Markdown in two', '<sup>*a</sup>*', [['htmlInline', '<sup>'], ['htmlInline', '</sup>']]],
    ['nothing the schema models', '<u>u</u> <span style="color: red">r</span> <b>b</b>', []],
  ])('reads %s', (_name, text, expected) => {
    expect(sources(open(text).state.doc)).toEqual(expected);
  });

  it('shows the source muted and lets it be edited as source', () => {
    const editor = open('a <kbd>Ctrl</kbd> b');
    const shown = editor.view.dom.querySelector('.html-source--inline')!;
    expect(shown.textContent).toBe('<kbd>Ctrl</kbd>');
    shown.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    const field = shown.querySelector('input')!;
    field.value = '<kbd>Alt</kbd>';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(getMarkdown(editor)).toBe('a <kbd>Alt</kbd> b');
  });

  it('closes a block the file left open when something is written after it', () => {
    const editor = open('a\n\n<!-- unfinished\nnote');
    expect(getMarkdown(editor)).toBe('a\n\n<!-- unfinished\nnote');
    editor.commands.insertContentAt(editor.state.doc.content.size, '<p>typed</p>');
    const written = getMarkdown(editor);
    expect(written).toBe('a\n\n<!-- unfinished\nnote\n-->\n\ntyped');
    expect(sources(open(written).state.doc)).toEqual([['htmlBlock', '<!-- unfinished\nnote\n-->']]);
  });
});

// @vitest-environment happy-dom
// KaTeX comes in its own chunk, loaded when the first formula is drawn. Until then a formula shows
// its source; the document, and so what is written to disk, never depends on whether it has come.
import { Editor } from '@tiptap/core';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown } from '../../editor';
import { loadedKatex, loadKatex } from './katex';
import { registerFormulas } from './register';

registerFormulas();

const NOTE = 'Euler: $e^{i\\pi} + 1 = 0$ and $a<b$\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nAfter';

let editor: Editor;
// KaTeX refuses to typeset in quirks mode; happy-dom does not say which mode it is in, and the
// page's document (with its doctype) is in standards mode.
beforeAll(() => {
  Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });
});
beforeEach(() => {
  editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
});
afterEach(() => editor.destroy());

const rendered = () => Array.from(editor.view.dom.querySelectorAll<HTMLElement>('.math-inline__rendered, .math-block__rendered'));
const typeset = () => rendered().every((el) => el.querySelector('.katex') !== null);

describe('formulas drawn before and after the typesetter loads', () => {
  it('show their source at first, are typeset once it has come, and never change the Markdown', async () => {
    expect(loadedKatex()).toBeNull();
    setMarkdown(editor, NOTE, { fromFile: true });
    expect(rendered().map((el) => el.textContent)).toEqual(['e^{i\\pi} + 1 = 0', 'a<b', '\\int_0^1 x\\,dx']);
    expect(editor.view.dom.querySelector('.katex')).toBeNull();
    expect(getMarkdown(editor)).toBe(NOTE);

    await loadKatex();
    await vi.waitFor(() => expect(typeset()).toBe(true));
    expect(rendered().some((el) => el.classList.contains('math-inline__rendered--source'))).toBe(false);
    expect(getMarkdown(editor)).toBe(NOTE);
  });

  it('draws the formula as it stands when the typesetter comes, not as it stood when it was asked for', async () => {
    setMarkdown(editor, 'x $a$ y', { fromFile: true });
    let pos = -1;
    editor.state.doc.descendants((n, p) => void (n.type.name === 'mathInline' && (pos = p)));
    editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, { latex: 'b^2' }));
    await loadKatex();
    await vi.waitFor(() => expect(typeset()).toBe(true));
    const annotation = editor.view.dom.querySelector('.math-inline__rendered annotation');
    expect(annotation?.textContent).toBe('b^2');
    expect(getMarkdown(editor)).toBe('x $b^2$ y');
  });
});

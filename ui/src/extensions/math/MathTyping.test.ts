// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown } from '../../editor';
import { typeKeys } from '../../../test-support/typing';
import { registerFormulas } from './register';

registerFormulas();

let editor: Editor;
beforeEach(() => {
  editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  editor.commands.focus('end');
});
afterEach(() => editor.destroy());

const formulas = () => {
  const found: string[] = [];
  editor.state.doc.descendants((n) => void (n.type.name.startsWith('math') && found.push(`${n.type.name}:${n.attrs.latex}`)));
  return found;
};

describe('formulas typed in Markdown', () => {
  it.each([
    ['an inline formula', 'Energy $E=mc^2$ holds', ['mathInline:E=mc^2'], 'Energy $E=mc^2$ holds'],
    ['a one-character formula', 'let $x$ be', ['mathInline:x'], 'let $x$ be'],
    ['a display formula on a line of its own', '$$\\frac{a}{b}$$', ['mathBlock:\\frac{a}{b}'], '$$\n\\frac{a}{b}\n$$'],
  ])('%s', (_name, typed, found, written) => {
    typeKeys(editor, typed);
    expect(formulas()).toEqual(found);
    expect(getMarkdown(editor).trimEnd()).toBe(written);
  });

  it.each([
    ['two prices', 'costs $5 and $10'],
    ['an escaped dollar', 'pay \\$5 or $'],
    ['a blank after the opening dollar', 'a $ b$'],
    ['"$$" inside a line', 'a $$x$$ b'],
  ])('leaves %s as text', (_name, typed) => {
    typeKeys(editor, typed);
    expect(formulas()).toEqual([]);
    expect(editor.state.doc.textContent).toBe(typed);
  });

  it('"$$" and Enter open a new display formula for editing; undo gives back the "$$"', () => {
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    typeKeys(editor, 'Intro\n$$\n');
    expect(formulas()).toEqual(['mathBlock:']);
    expect(editor.state.doc.child(0).textContent).toBe('Intro');
    expect(frames).toHaveBeenCalled();
    editor.commands.undo();
    expect(formulas()).toEqual([]);
    expect(editor.state.doc.child(1).textContent).toBe('$$');
    frames.mockRestore();
  });

  it('undo right after an inline formula gives back the typed text', () => {
    typeKeys(editor, 'x $a^2$');
    editor.commands.undo();
    expect(formulas()).toEqual([]);
    expect(editor.state.doc.textContent).toBe('x $a^2$');
  });

  it('"$$" and Enter in the middle of a line is an ordinary Enter', () => {
    typeKeys(editor, 'a $$\nb');
    expect(formulas()).toEqual([]);
    expect(editor.state.doc.childCount).toBeGreaterThanOrEqual(2);
    expect(editor.state.doc.child(0).textContent).toBe('a $$');
  });
});

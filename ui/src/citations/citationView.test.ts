// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown } from '../editor';
import { parseBibtex } from './bibtexReader';
import { editorStore } from '../stores/editorStore';
import { referenceStore } from './referenceStore';
import { registerCitations } from './register';

registerCitations();

let editor: Editor;
let host: HTMLElement;

const rendered = () => [...host.querySelectorAll('.citation__rendered')].map((e) => e.textContent);

function loadLibrary(text: string): void {
  const entries = parseBibtex(text);
  referenceStore.setState({ entries, entriesByPath: { '/v/a.bib': entries }, bibFilePaths: ['/v/a.bib'], primaryBibPath: '/v/a.bib' });
}

beforeEach(() => {
  loadLibrary('');
  host = document.createElement('div');
  document.body.appendChild(host);
  editor = new Editor({ element: host, extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  setMarkdown(editor, 'See [@smith2020; @missing] and [p. 3 @smith2020].', { fromFile: true, emitUpdate: false });
});
afterEach(() => {
  editor.destroy();
  host.remove();
});

describe('the citation on screen', () => {
  it('shows keys until the library holds them, then their labels', () => {
    expect(rendered()).toEqual(['(smith2020; missing)', '(smith2020)']);
    const citation = host.querySelector('.citation') as HTMLElement;
    expect(citation.title).toBe('Citation: @smith2020; @missing');
    loadLibrary('@article{smith2020,\n  author = {Smith, John and Doe, Jane},\n  year = {2020}\n}');
    expect(rendered()).toEqual(['(Smith & Doe, 2020; missing)', '(Smith & Doe, 2020)']);
    loadLibrary('');
    expect(rendered()).toEqual(['(smith2020; missing)', '(smith2020)']);
  });

  it.each([
    ['plain keys become a key list', 'smith2020, doe2019', 'See [@smith2020; @doe2019] and [p. 3 @smith2020].'],
    ['text with keys is kept as typed', 'see @doe2019, ch. 2', 'See [see @doe2019, ch. 2] and [p. 3 @smith2020].'],
    ['empty text leaves the citation', '  ', 'See [@smith2020; @missing] and [p. 3 @smith2020].'],
  ])('an edit: %s', (_name, typed, markdown) => {
    const citation = host.querySelector('.citation') as HTMLElement;
    citation.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    const input = host.querySelector('.citation--editing .citation__input') as HTMLInputElement;
    expect(input.value).toBe('@smith2020; @missing');
    expect(input.placeholder).toBe('citekey1; citekey2');
    input.value = typed;
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(getMarkdown(editor)).toBe(markdown);
    expect(host.querySelector('.citation--editing')).toBeNull();
  });

  it('Mod-Shift-c opens the picker', () => {
    referenceStore.setState({ pickerOpen: false });
    editor.commands.focus();
    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'C', code: 'KeyC', keyCode: 67, ctrlKey: true, shiftKey: true, bubbles: true }));
    expect(referenceStore.getState().pickerOpen).toBe(true);
    referenceStore.setState({ pickerOpen: false });
  });

  it('asked for in the raw view, the picker is refused and does not come back with the rich view', async () => {
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    await act(async () => editorStore.setState({ expertMode: true }));
    await act(async () => referenceStore.getState().setPickerOpen(true));
    expect(referenceStore.getState().pickerOpen).toBe(false);
    await act(async () => editorStore.setState({ expertMode: false }));
    expect(document.querySelector('.citation-picker')).toBeNull();
    await act(async () => referenceStore.getState().setPickerOpen(true));
    expect(document.querySelector('.citation-picker')).not.toBeNull();
    await act(async () => referenceStore.getState().setPickerOpen(false));
  });
});

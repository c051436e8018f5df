// @vitest-environment happy-dom
// The keys that the tooltips and the help panel name are the keys the editor binds.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown, KEY_BINDINGS, editorKeyOf, editorKeys, installFormattingKeys } from '../editor';
import { registerFormulas } from '../extensions/math/register';
import { registerCitations } from '../citations/register';
import { promptStore } from '../services/prompt';
import { editorStore } from '../stores/editorStore';
import { HELP_SHORTCUTS } from './helpShortcuts';

registerFormulas();
registerCitations();

let editor: Editor;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  editor = new Editor({ element: host, extensions: createEditorExtensions(), content: '' });
  setMarkdown(editor, 'strike me', { fromFile: true, emitUpdate: false });
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 1, 7)));
});
afterEach(() => {
  promptStore.getState().pending?.resolve(null);
  editorStore.setState({ expertMode: false });
  editor.destroy();
  host.remove();
});

/** Gives a key press to the editor as the browser would. */
function press(key: string, mods: { shift?: boolean } = {}): boolean {
  const event = new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: mods.shift ?? false, keyCode: key.toUpperCase().charCodeAt(0) });
  let handled = false;
  editor.view.someProp('handleKeyDown', (f) => (handled = f(editor.view, event) || handled));
  return handled;
}

describe('strike-through key', () => {
  it('{mod}+Shift+X strikes the selection; {mod}+Shift+S does not', () => {
    const stop = installFormattingKeys(editor);
    press('S', { shift: true });
    expect(getMarkdown(editor).trim()).toBe('strike me');
    press('X', { shift: true });
    expect(getMarkdown(editor).trim()).toBe('~~strike~~ me');
    stop();
    // Taken away again, the editor's own binding is back: the key above was really held off.
    press('S', { shift: true });
    expect(getMarkdown(editor).trim()).toBe('strike me');
  });

  it('the help panel names the bound keys', () => {
    const keys = Object.fromEntries(HELP_SHORTCUTS.map((r) => [r.action, r.keys.join(' / ')]));
    expect(keys.Strikethrough).toBe('{mod}+Shift+X');
    expect(keys['Toggle source mode']).toBe('{mod}+/');
    expect(keys.Link).toBe('{mod}+K');
    expect(keys.Find).toBe('{mod}+F');
    expect(keys['Heading 1 … 6']).toBe('{mod}+Alt+1 … {mod}+Alt+6');
  });
});

describe('the key binding table', () => {
  /** A key of the table pressed on the editor, as the browser reports it. */
  function pressKey(target: Editor, key: string): boolean {
    const parts = key.split('-');
    const name = parts.pop() as string;
    const event = new KeyboardEvent('keydown', {
      key: name,
      ctrlKey: parts.includes('Mod'),
      shiftKey: parts.includes('Shift'),
      altKey: parts.includes('Alt'),
      keyCode: name.length === 1 ? name.toUpperCase().charCodeAt(0) : 0,
    });
    let handled = false;
    target.view.someProp('handleKeyDown', (f) => (handled = f(target.view, event) || handled));
    return handled;
  }

  const editorRows = KEY_BINDINGS.flatMap((b) => (b.place === 'editor' ? b.keys.map((k) => [b.action, k] as const) : []));
  it.each(editorRows)('%s: %s is bound in the editor', (action, key) => {
    const full = new Editor({ element: host, extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
    const stop = installFormattingKeys(full);
    setMarkdown(full, '# Title\n\nsome text', { fromFile: true, emitUpdate: false });
    full.view.dispatch(full.state.tr.setSelection(TextSelection.create(full.state.doc, 10, 14)));
    full.commands.insertContent('more');
    if (action === 'Redo') full.commands.undo();
    if (action === 'Paragraph') full.commands.setHeading({ level: 2 });
    expect(pressKey(full, key)).toBe(true);
    stop();
    full.destroy();
  });

  it('every window key of the table is a window key of the editor view, and back', () => {
    const listed = KEY_BINDINGS.filter((b) => b.place === 'window').flatMap((b) => b.keys.map((k) => k.split('-').pop()));
    const named = (k: string) => (k.length === 1 ? k.toLowerCase() : k);
    expect(new Set(listed.map((k) => named(k as string)))).toEqual(new Set(Object.keys(editorKeys)));
  });
});

describe('window keys', () => {
  it.each([
    ['a letter', { key: 'f', code: 'KeyF', shiftKey: false }, 'f'],
    ['a letter with Caps Lock on', { key: 'H', code: 'KeyH', shiftKey: false }, 'h'],
    ['a letter with Shift, left to others', { key: 'F', code: 'KeyF', shiftKey: true }, null],
    ['a letter with Shift and Caps Lock', { key: 'f', code: 'KeyF', shiftKey: true }, null],
    ['Tab reported as Unidentified', { key: 'Unidentified', code: 'Tab', shiftKey: true }, 'Tab'],
    ['a sign', { key: '/', code: 'Slash', shiftKey: false }, '/'],
  ])('%s', (_name, event, key) => {
    expect(editorKeyOf(event)).toBe(key);
  });


  const event = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true });

  it('{mod}+/ switches between the rich editor and the raw view', () => {
    editorKeys['/']!(editor, event);
    expect(editorStore.getState().expertMode).toBe(true);
    editorKeys['/']!(editor, event);
    expect(editorStore.getState().expertMode).toBe(false);
  });

  it('{mod}+K opens the link prompt in the rich editor only', () => {
    editorStore.setState({ expertMode: true });
    editorKeys.k!(editor, event);
    expect(promptStore.getState().pending).toBeNull();
    editorStore.setState({ expertMode: false });
    editorKeys.k!(editor, event);
    expect(promptStore.getState().pending?.options).toMatchObject({ title: 'Insert link', label: 'URL' });
  });
});

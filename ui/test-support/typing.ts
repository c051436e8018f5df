import type { Editor } from '@tiptap/core';

/**
 * Types `text` into the editor one character at a time, as the view hands key presses on: each
 * character goes through the text-input handlers first (where input rules run), "\n" is the
 * Enter key.
 */
export function typeKeys(editor: Editor, text: string): void {
  const view = editor.view;
  for (const ch of text) {
    if (ch === '\n') {
      const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
      if (!view.someProp('handleKeyDown', (f) => f(view, event))) editor.commands.enter();
      continue;
    }
    const { from, to } = view.state.selection;
    const insert = () => view.state.tr.insertText(ch, from, to);
    if (!view.someProp('handleTextInput', (f) => f(view, from, to, ch, insert))) view.dispatch(insert());
  }
}

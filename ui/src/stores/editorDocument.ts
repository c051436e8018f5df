// How the workspace puts documents into the one editor instance.
import type { Editor } from '@tiptap/core';
import type { StoreApi } from 'zustand/vanilla';
import type { EditorState } from './editorStore';
import type { DocumentText } from './documentText';

/** Shows a tab's Markdown; image addresses are encoded as for text read from a file. */
export function showDocument(text: DocumentText, editor: Editor, markdown: string): void {
  text.setMarkdown(editor, markdown, { fromFile: true });
  // A document is shown from its top, caret included: replacing the whole document leaves the
  // selection at the end of what was read, and giving the editor the keyboard would scroll there.
  editor.commands.setTextSelection(0);
}

/** Leaves the editor empty without the change counting as an edit. */
export function emptyEditor(editor: Editor): void {
  editor.commands.setContent('', { emitUpdate: false });
}

/**
 * Gives the editor the keyboard once it shows a document: a document just opened is made
 * editable by the editor view after the store update, so the editor is asked on the next frames
 * until it is editable (or gone).
 */
export function focusEditorSoon(editors: StoreApi<EditorState>, text: DocumentText, frames = 30): void {
  const editor = editors.getState().editor;
  if (!editor || editor.isDestroyed) return;
  // A long note still being read in is given the keyboard once it is whole: taking the focus
  // earlier would finish reading it at once, before the later parts could be laid out as boxes.
  if (!text.isDocumentComplete(editor)) {
    void text.whenDocumentComplete(editor).then(() => focusEditorSoon(editors, text, frames));
    return;
  }
  if (editor.isEditable) {
    editor.commands.focus(null, { scrollIntoView: false });
    return;
  }
  if (frames > 0) requestAnimationFrame(() => focusEditorSoon(editors, text, frames - 1));
}

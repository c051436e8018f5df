// How the workspace puts documents into the one editor instance.
import type { Editor } from '@tiptap/core';
import { setMarkdown } from '../editor/markdown/document';

/** Shows a tab's Markdown; image addresses are encoded as for text read from a file. */
export function showDocument(editor: Editor, markdown: string): void {
  setMarkdown(editor, markdown, { fromFile: true });
}

/** Leaves the editor empty without the change counting as an edit. */
export function emptyEditor(editor: Editor): void {
  editor.commands.setContent('', { emitUpdate: false });
}

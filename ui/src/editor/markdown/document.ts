import type { Editor } from '@tiptap/core';
import type { MarkdownIOStorage } from './MarkdownIO';
import { encodeImageSpaces } from './reader/imageAddresses';

function markdownStorage(editor: Editor): MarkdownIOStorage {
  return (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;
}

/** The whole document as Markdown: what is written to disk. */
export function getMarkdown(editor: Editor): string {
  return markdownStorage(editor).getMarkdown();
}

/** Markdown to HTML with the editor's reader alone. */
export function markdownToHTML(editor: Editor, text: string): string {
  return markdownStorage(editor).parser.parse(text);
}

/**
 * Replaces the document with Markdown text. Text from a file or a tab record
 * (`fromFile`) first has the blanks of its image addresses encoded; text from
 * the raw view or the clipboard is read as it is. `emitUpdate: false` keeps the
 * change from counting as an edit.
 */
export function setMarkdown(editor: Editor, text: string, options: { fromFile: boolean; emitUpdate?: boolean }): void {
  const source = options.fromFile ? encodeImageSpaces(text) : text;
  const storage = markdownStorage(editor);
  storage.pendingOriginal = source === text ? null : { encoded: source, original: text };
  editor.commands.setContent(source, { emitUpdate: options.emitUpdate ?? true });
}

/** "Keep the formatting of unedited paragraphs": takes effect from the next document read. */
export function setKeepUnedited(editor: Editor, keep: boolean): void {
  markdownStorage(editor).keepUnedited = keep;
}

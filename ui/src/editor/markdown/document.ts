import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { DocumentText } from '../../stores/documentText';
import { completeDocument, isDocumentComplete, unfinishedText, whenDocumentComplete } from './loading';
import type { MarkdownIOStorage } from './MarkdownIO';
import { encodeImageSpaces } from './reader/imageAddresses';

function markdownStorage(editor: Editor): MarkdownIOStorage {
  return (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;
}

/** The whole document as Markdown: what is written to disk. A document still being read is read in first. */
export function getMarkdown(editor: Editor): string {
  completeDocument(editor);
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

/**
 * "Keep the formatting of unedited paragraphs". Turned on while a document is shown, the blocks
 * of the document that still read exactly as the file's blocks do are found at once (matched from
 * the start and from the end), so they are written as the file had them from the next save on.
 */
export function setKeepUnedited(editor: Editor, keep: boolean): void {
  const storage = markdownStorage(editor);
  if (storage.keepUnedited === keep) return;
  completeDocument(editor);
  storage.keepUnedited = keep;
  const source = storage.source;
  if (!keep || !source || source.blocks.length) return;
  const { doc: read, record } = storage.parser.parseWithSource(encodeImageSpaces(source.text), source.text);
  const doc = editor.state.doc;
  const adopt = (node: PMNode, readNode: PMNode) => {
    const info = record.nodes.get(readNode);
    if (!info || !node.eq(readNode)) return false;
    record.nodes.set(node, info);
    return true;
  };
  let front = 0;
  while (front < Math.min(doc.childCount, read.childCount) && adopt(doc.child(front), read.child(front))) front++;
  for (let back = 1; back <= Math.min(doc.childCount, read.childCount) - front; back++) {
    if (!adopt(doc.child(doc.childCount - back), read.child(read.childCount - back))) break;
  }
  storage.source = record;
}

/** What the workspace's stores use to put documents into the editor and read them back. */
export const documentText: DocumentText = { getMarkdown, setMarkdown, unfinishedText, isDocumentComplete, whenDocumentComplete };

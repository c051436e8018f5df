// What the stores need of the editor to put a document into it and take it out again. The stores
// declare it and never import the editor: the editor view hands its functions over when it
// creates the page's editor, before any document can be shown; a test may give a store its own.
import type { Editor } from '@tiptap/core';

export interface DocumentText {
  /** The whole document as Markdown, read in first if it is still being read. */
  getMarkdown(editor: Editor): string;
  /** Replaces the document; `fromFile` text has its image addresses encoded, `emitUpdate: false` is not an edit. */
  setMarkdown(editor: Editor, text: string, options: { fromFile: boolean; emitUpdate?: boolean }): void;
  /** The text of a document still being read in, or null once it is whole. */
  unfinishedText(editor: Editor): string | null;
  isDocumentComplete(editor: Editor): boolean;
  whenDocumentComplete(editor: Editor): Promise<void>;
}

let handed: DocumentText | null = null;

/** Called with the editor's functions before the page's editor is put into the editor store. */
export function handDocumentText(text: DocumentText): void {
  handed = text;
}

function handedText(): DocumentText {
  if (!handed) throw new Error('The stores were not handed the editor’s document functions');
  return handed;
}

/** The page's: what the editor handed over, looked up on each call. */
export const pageDocumentText: DocumentText = {
  getMarkdown: (editor) => handedText().getMarkdown(editor),
  setMarkdown: (editor, text, options) => handedText().setMarkdown(editor, text, options),
  unfinishedText: (editor) => handedText().unfinishedText(editor),
  isDocumentComplete: (editor) => handedText().isDocumentComplete(editor),
  whenDocumentComplete: (editor) => handedText().whenDocumentComplete(editor),
};

import { Editor } from '@tiptap/core';
import { createEditorExtensions } from './extensions';
import { editorFeatureOptions } from './features';
import { getMarkdown, setKeepUnedited, setMarkdown } from './markdown/document';

export { createEditorExtensions, PLACEHOLDER_NONE, PLACEHOLDER_OPEN, type EditorExtensionOptions } from './extensions';
export { documentText, getMarkdown, markdownToHTML, setKeepUnedited, setMarkdown } from './markdown/document';
export { encodeImageSpaces } from './markdown/reader/imageAddresses';
export { completeDocument, isDocumentComplete, unfinishedText, whenDocumentComplete } from './markdown/loading';
export type { MarkdownPlugin, MarkdownSpec, MarkdownSpecContext } from './markdown/markdownHooks';
export type { MarkWriter, MarkdownWriterState, NodeWriter } from './markdown/writer';
export type { PasteHandler } from './pasteOrder';
export { editorFeatureOptions, registerEditorFeature, type EditorFeature } from './features';

let headless: Editor | null = null;

/**
 * Loads Markdown into an editor with the full extension set, exactly as
 * opening a file does, and writes it back: what a document becomes on its
 * first save. One editor is kept and reused, as the page keeps one. With
 * `keepUnedited`, the unedited blocks (here: all of them) are written as read.
 */
export function roundTripMarkdown(text: string, options: { keepUnedited?: boolean } = {}): string {
  headless ??= new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  setKeepUnedited(headless, options.keepUnedited ?? false);
  setMarkdown(headless, text, { fromFile: true, emitUpdate: false });
  return getMarkdown(headless);
}

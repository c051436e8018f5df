import { Editor } from '@tiptap/core';
import { createEditorExtensions } from './extensions';
import { editorFeatureOptions } from './features';
import { getMarkdown, setKeepUnedited, setMarkdown } from './markdown/document';

export { createEditorExtensions, PLACEHOLDER_NONE, PLACEHOLDER_OPEN, type EditorExtensionOptions } from './extensions';
export { documentText, getMarkdown, markdownToHTML, setKeepUnedited, setMarkdown } from './markdown/document';
export { encodeImageSpaces } from './markdown/reader/imageAddresses';
export { completeDocument, isDocumentComplete, loadingSizes, unfinishedText, whenDocumentComplete } from './markdown/loading';
export type { MarkdownIOStorage } from './markdown/MarkdownIO';
export { elementFromHTML } from './markdown/reader';
export { codeFence } from './markdown/writer/rules';
export type { MarkdownPlugin, MarkdownSpec, MarkdownSpecContext } from './markdown/markdownHooks';
export type { MarkWriter, MarkdownWriterState, NodeWriter } from './markdown/writer';
export type { PasteHandler } from './pasteOrder';
export { EditorView } from './EditorView';
export { ViewSwitch } from './ViewSwitch';
export { FindBarHost } from './find/FindBar';
export { centreOnPosition } from './find/findActions';
export { findMatches, queryPattern, type MatchRange } from './find/matching';
export { applyLinkAnswer, linkPrompt, type Prompt } from './links/linkPrompt';
export { KEY_BINDINGS, keyLabel } from './keyBindings';
export { editorKeyOf, editorKeys, installFormattingKeys } from './editorKeys';
export { vaultRelativePath } from './image/addresses';
export { editorFeatureOptions, registerEditorFeature, type EditorFeature } from './features';
export { registerImages } from './image/register';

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

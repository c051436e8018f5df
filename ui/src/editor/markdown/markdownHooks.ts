import type { AnyExtension, Editor } from '@tiptap/core';
import type MarkdownIt from 'markdown-it';
import type { MarkWriter, NodeWriter } from './writer/state';

/** What `this` is inside an extension's Markdown hooks. */
export interface MarkdownSpecContext<Options = unknown> {
  editor: Editor;
  options: Options;
}

/**
 * An extension takes part in reading and writing Markdown by returning this
 * object as `markdown` from its `addStorage()`:
 * - `serialize`: the node writer, or the mark's open/close strings;
 * - `parse.preprocess`: a pass over the Markdown text before markdown-it sees it
 *   (run in extension order);
 * - `parse.setup`: adds rules to the markdown-it instance, once, when the editor is created;
 * - `parse.updateDOM`: adjusts the rendered HTML before the schema reads it.
 */
export interface MarkdownSpec {
  serialize?: NodeWriter | MarkWriter;
  parse?: {
    preprocess?: (this: MarkdownSpecContext, text: string) => string;
    setup?: (this: MarkdownSpecContext, md: MarkdownIt) => void;
    updateDOM?: (this: MarkdownSpecContext, element: HTMLElement) => void;
  };
}

/** A markdown-it plug-in that belongs to no node type, with the same hooks. */
export interface MarkdownPlugin {
  name: string;
  preprocess?: (text: string) => string;
  setup?: (md: MarkdownIt) => void;
  updateDOM?: (element: HTMLElement) => void;
}

export function markdownSpecOf(extension: AnyExtension): MarkdownSpec | null {
  const storage = (extension as { storage?: { markdown?: MarkdownSpec } }).storage;
  return storage?.markdown ?? null;
}

import Image from '@tiptap/extension-image';
import type { NodeViewRenderer } from '@tiptap/core';
import type { MarkdownSpec } from '../markdown/markdownHooks';
import { imageReference } from '../linkref/LinkReferences';
import { escapeHTMLText } from '../markdown/writer/escape';
import type { MarkdownWriterState, NodeWriter } from '../markdown/writer/state';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { dropEmbeddedImages } from './embedded';
import { dropImages } from './intake';
import './images.css';

/**
 * `![alt](address "title")`, with blanks in the address as "%20"; an image read from a reference
 * (`![alt][label]`) is written so while its address is the definition's. `next` is the text that
 * follows it.
 */
export function imageMarkdown(state: MarkdownWriterState, node: PMNode, next = ''): string {
  // The alternative text goes on one line: a line of its own inside the brackets would be read as a
  // line of the block ("---" under text makes a heading, "# x" one too); as an attribute its line
  // breaks were blanks anyway.
  const alt = state.esc(escapeHTMLText(String(node.attrs.alt ?? '').replace(/[ \t]*(?:\r?\n[ \t]*)+/g, ' ')));
  const reference = imageReference(node, alt, state.linkLabels, next);
  if (reference) return reference;
  const src = String(node.attrs.src ?? '')
    .replace(/ /g, '%20')
    .replace(/[()]/g, '\\$&');
  const title = node.attrs.title ? ` "${String(node.attrs.title).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"` : '';
  return `![${alt}](${src}${title})`;
}

/** A block image: its Markdown on a block of its own. */
export const writeImage: NodeWriter = (state, node) => {
  state.write(imageMarkdown(state, node));
  state.closeBlock(node);
};

/** How an image read from a reference was written (see linkref/LinkReferences.ts). */
export const imageReferenceAttribute = {
  default: null,
  parseHTML: (element: HTMLElement) => element.getAttribute('data-reference'),
  renderHTML: (attributes: Record<string, unknown>) => (attributes.reference ? { 'data-reference': String(attributes.reference) } : {}),
};

export interface BlockImageOptions {
  /** The address an image is displayed from; the node keeps the address as written. */
  resolveSrc: ((src: string) => string) | null;
}

/** Draws an image from its display address; the node keeps the address as written. */
export function imageNodeView(resolve: ((src: string) => string) | null, block: boolean): NodeViewRenderer | null {
  if (!resolve) return null;
  return ({ node, HTMLAttributes }) => {
    const img = document.createElement('img');
    for (const [key, value] of Object.entries(HTMLAttributes)) if (value != null) img.setAttribute(key, String(value));
    img.classList.add(block ? 'editor-image--block' : 'editor-image--inline');
    let shown = '';
    try {
      shown = resolve(String(node.attrs.src ?? ''));
    } catch {
      shown = String(node.attrs.src ?? '');
    }
    img.setAttribute('src', shown);
    return { dom: img };
  };
}

/** Images that stand as blocks of their own; data addresses are accepted. */
export const BlockImage = Image.extend<BlockImageOptions & Parameters<typeof Image.configure>[0]>({
  addOptions() {
    return { ...this.parent!(), inline: false, allowBase64: true, resolveSrc: null };
  },

  addAttributes() {
    return { ...this.parent?.(), reference: imageReferenceAttribute };
  },

  addNodeView() {
    return imageNodeView(this.options.resolveSrc, true);
  },

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeImage };
    return { markdown };
  },

  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      new Plugin({
        key: new PluginKey('imageDrop'),
        props: {
          handleDrop: (view, event, slice, moved) => dropImages(view, event) || dropEmbeddedImages(view, event, slice, moved),
        },
      }),
    ];
  },
});

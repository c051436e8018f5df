import Image from '@tiptap/extension-image';
import type { MarkdownSpec } from '../markdown/markdownHooks';
import { escapeHTMLText } from '../markdown/writer/escape';
import type { NodeWriter } from '../markdown/writer/state';

/** `![alt](address "title")`, with blanks in the address as "%20"; a block of its own. */
export const writeImage: NodeWriter = (state, node) => {
  const alt = state.esc(escapeHTMLText(String(node.attrs.alt ?? '')));
  const src = String(node.attrs.src ?? '')
    .replace(/ /g, '%20')
    .replace(/[()]/g, '\\$&');
  const title = node.attrs.title ? ` "${String(node.attrs.title).replace(/"/g, '\\"')}"` : '';
  state.write(`![${alt}](${src}${title})`);
  state.closeBlock(node);
};

export interface BlockImageOptions {
  /** The address an image is displayed from; the node keeps the address as written. */
  resolveSrc: ((src: string) => string) | null;
}

/** Images are blocks of their own; data addresses are accepted. */
export const BlockImage = Image.extend<BlockImageOptions & Parameters<typeof Image.configure>[0]>({
  addOptions() {
    return { ...this.parent!(), inline: false, allowBase64: true, resolveSrc: null };
  },

  addNodeView() {
    const resolve = this.options.resolveSrc;
    if (!resolve) return null;
    return ({ node, HTMLAttributes }) => {
      const img = document.createElement('img');
      for (const [key, value] of Object.entries(HTMLAttributes)) if (value != null) img.setAttribute(key, String(value));
      img.setAttribute('src', resolve(String(node.attrs.src ?? '')));
      return { dom: img };
    };
  },

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeImage };
    return { markdown };
  },
});

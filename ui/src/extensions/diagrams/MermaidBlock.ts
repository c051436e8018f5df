import { Node, type CommandProps } from '@tiptap/core';
import type MarkdownIt from 'markdown-it';
import type { MarkdownSpec, NodeWriter } from '../../editor';
import { codeFence } from '../../editor';
import { MermaidView } from './MermaidView';
import { diagramSource } from './source';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    mermaidBlock: { insertMermaidBlock: (code: string) => ReturnType };
  }
}

/** Fences of language "mermaid" (any case, backticks or tildes, no further words) become diagrams. */
export function mermaidFencePlugin(md: MarkdownIt): void {
  const previous = md.renderer.rules.fence!;
  md.renderer.rules.fence = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    if (token.info.trim().toLowerCase() !== 'mermaid') return previous(tokens, idx, options, env, self);
    const code = md.utils.escapeHtml(diagramSource(token.content));
    return `<div data-type="mermaidBlock" data-code="${code}"></div>`;
  };
}

/**
 * Written as a "mermaid" fence of three backticks; a longer fence only when
 * the source itself holds a line of backticks that would close it early.
 */
export const writeMermaid: NodeWriter = (state, node) => {
  const code = String(node.attrs.code ?? '');
  const fence = codeFence(code, 'mermaid');
  state.write(`${fence}mermaid\n`);
  state.text(code, false);
  state.text('\n', false);
  state.write(fence);
  state.closeBlock(node);
};

export const MermaidBlock = Node.create({
  name: 'mermaidBlock',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: true,

  addAttributes() {
    return {
      code: {
        default: '',
        parseHTML: (element: HTMLElement) => element.getAttribute('data-code') ?? '',
        renderHTML: (attrs: Record<string, unknown>) => ({ 'data-code': String(attrs.code ?? '') }),
      },
    };
  },

  parseHTML: () => [{ tag: 'div[data-type="mermaidBlock"]' }],
  renderHTML: ({ HTMLAttributes }) => ['div', { 'data-type': 'mermaidBlock', ...HTMLAttributes }],

  addNodeView() {
    return ({ node, view, getPos }) => new MermaidView(node, view, getPos);
  },

  addCommands() {
    return {
      insertMermaidBlock:
        (code: string) =>
        ({ chain }: CommandProps) =>
          chain().focus().insertContent({ type: this.name, attrs: { code } }).run(),
    };
  },

  addStorage() {
    const markdown: MarkdownSpec = {
      serialize: writeMermaid,
      parse: { setup: (md) => mermaidFencePlugin(md) },
    };
    return { markdown };
  },
});

import { Node } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { NodeSelection } from '@tiptap/pm/state';
import type { MarkdownSpec, MarkdownSpecContext } from '../markdown/markdownHooks';
import type { NodeWriter } from '../markdown/writer/state';
import { htmlBlockHTML, htmlInlineHTML, preserveHTML } from './markdownRules';
import { sourceNodeView } from './sourceView';
import './htmlSource.css';

// HTML that no node or mark models (comments, <sup>, <details>, <p align>, …), kept exactly as
// written: `htmlBlock` for an HTML block, `htmlInline` for inline HTML. Both are atoms holding their
// source; the writer puts the source back unchanged.

const sourceAttribute = {
  source: {
    default: '',
    parseHTML: (element: HTMLElement) => element.getAttribute('data-source') ?? '',
    renderHTML: (attributes: Record<string, unknown>) => ({ 'data-source': String(attributes.source ?? '') }),
  },
};

/** HTML blocks that run until a closing sequence, or to the end of the file when it is missing. */
const RUNS_TO_CLOSE: [RegExp, RegExp, (open: RegExpExecArray) => string][] = [
  [/^<!--/, /-->/, () => '-->'],
  [/^<\?/, /\?>/, () => '?>'],
  [/^<!\[CDATA\[/, /\]\]>/, () => ']]>'],
  [/^<![A-Za-z]/, />/, () => '>'],
  [/^<(script|pre|style|textarea)(?=[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i, (open) => `</${open[1]}>`],
];

/** What closes a block that the file left open (it ran to the end of the file), if anything. */
export function missingClose(source: string): string | null {
  for (const [open, close, closing] of RUNS_TO_CLOSE) {
    const match = open.exec(source);
    if (match) return close.test(source.slice(match[0].length)) ? null : closing(match);
  }
  return null;
}

function followedByContent(parent: PMNode, index: number): boolean {
  for (let i = index + 1; i < parent.childCount; i++) if (parent.child(i).content.size > 0 || parent.child(i).isAtom) return true;
  return false;
}

/**
 * The source unchanged. A block the file left open ran to the end of the file; when something now
 * follows it, it is closed, or it would swallow what follows on the next reading.
 */
const writeBlock: NodeWriter = (state, node, parent, index) => {
  let source = String(node.attrs.source);
  // Right after a list, an indented first line ("  </div>" closing a grid around the list) would be
  // read as more of its last item wherever the list is written with narrower markers than the file
  // had: it starts at the margin, where it stood for every reader (up to three blanks mean nothing).
  if (index > 0 && /List$/.test(parent.child(index - 1).type.name)) source = source.replace(/^[ \t]+/, '');
  const close = followedByContent(parent, index) ? missingClose(source) : null;
  state.write();
  state.text(close ? `${source}\n${close}` : source, false);
  state.closeBlock(node);
};

const writeInline: NodeWriter = (state, node) => {
  state.text(String(node.attrs.source), false);
};

export const HtmlBlock = Node.create({
  name: 'htmlBlock',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: true,
  priority: 1000,

  addAttributes: () => sourceAttribute,
  parseHTML: () => [{ tag: 'div[data-type="htmlBlock"]' }],
  renderHTML: ({ node }) => ['div', { 'data-type': 'htmlBlock', 'data-source': String(node.attrs.source) }],
  addNodeView: () => sourceNodeView(true),

  addStorage() {
    const markdown: MarkdownSpec = {
      serialize: writeBlock,
      parse: {
        setup(this: MarkdownSpecContext, md) {
          preserveHTML(md, () => this.editor.schema);
        },
      },
    };
    return { markdown };
  },
});

export const HtmlInline = Node.create({
  name: 'htmlInline',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,
  priority: 1000,

  addAttributes: () => sourceAttribute,
  parseHTML: () => [{ tag: 'span[data-type="htmlInline"]', priority: 100 }],
  renderHTML: ({ node }) => ['span', { 'data-type': 'htmlInline', 'data-source': String(node.attrs.source) }],
  addNodeView: () => sourceNodeView(false),

  addKeyboardShortcuts() {
    // Enter on a selected HTML node opens its source.
    return {
      Enter: ({ editor }) => {
        const { selection } = editor.state;
        if (!(selection instanceof NodeSelection) || !['htmlInline', 'htmlBlock'].includes(selection.node.type.name)) return false;
        const dom = editor.view.nodeDOM(selection.from) as HTMLElement | null;
        dom?.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
        return true;
      },
    };
  },

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeInline };
    return { markdown };
  },
});

export { htmlBlockHTML, htmlInlineHTML };

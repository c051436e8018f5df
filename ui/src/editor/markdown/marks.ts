import { Code } from '@tiptap/extension-code';
import { Paragraph } from '@tiptap/extension-paragraph';
import { Link, isAllowedUri } from '@tiptap/extension-link';
import { Extension, mergeAttributes } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { AddMarkStep } from '@tiptap/pm/transform';
import type MarkdownIt from 'markdown-it';
import type Token from 'markdown-it/lib/token.mjs';
import type { MarkdownSpec } from './markdownHooks';

/** The emphasis tokens whose marks a link may stand inside, by the name of their mark. */
const EMPHASIS_MARKS: Record<string, string> = { strong_open: 'bold', em_open: 'italic', s_open: 'strike' };

/**
 * Notes on each link the emphasis that encloses exactly it ("**[text](address)**"), outermost
 * first. The document holds the same marks for "[**text**](address)"; the writer keeps the order
 * as written from this note (see the link's rule in writer/rules.ts).
 */
export function linkEnclosingMarks(md: MarkdownIt): void {
  md.core.ruler.after('inline', 'link_within', (state) => {
    for (const token of state.tokens) {
      const children = token.children;
      if (token.type !== 'inline' || !children) continue;
      for (let i = 0; i < children.length; i++) {
        if (children[i].type !== 'link_open') continue;
        let close = i + 1;
        while (close < children.length && children[close].type !== 'link_close') close++;
        // Reading "***" leaves empty text between the delimiters it opens and closes.
        const empty = (t: Token) => t.type === 'text' && !t.content;
        const within: string[] = [];
        for (let before = i - 1, after = close + 1; ; before--, after++) {
          while (before >= 0 && empty(children[before])) before--;
          while (after < children.length && empty(children[after])) after++;
          if (before < 0 || after >= children.length) break;
          const name = EMPHASIS_MARKS[children[before].type];
          if (!name || children[after].type !== children[before].type.replace(/_open$/, '_close')) break;
          within.unshift(name);
        }
        if (within.length) children[i].attrSet('data-within', within.join(' '));
      }
    }
  });
}


/** The mark an opening or closing token stands for, Markdown emphasis or an HTML tag of one. */
const HTML_MARKS: Record<string, string> = { b: 'bold', strong: 'bold', i: 'italic', em: 'italic', s: 'strike', del: 'strike', strike: 'strike', u: 'underline', span: 'textStyle' };

/** A text attribute that the editor's HTML carries as `data-…`, left out while it is unset. */
function dataAttribute(name: string, html: string) {
  return {
    default: null,
    parseHTML: (element: HTMLElement) => element.getAttribute(html),
    renderHTML: (attributes: Record<string, unknown>) => (attributes[name] ? { [html]: String(attributes[name]) } : {}),
  };
}

function markOf(token: Token): { name: string; opens: boolean; key: string } | null {
  const name = EMPHASIS_MARKS[token.type.replace(/_close$/, '_open')];
  if (name) return { name, opens: token.nesting === 1, key: token.type.replace(/_(open|close)$/, '') };
  if (token.type !== 'html_inline') return null;
  const tag = /^<(\/?)([A-Za-z]+)[\s/>]/.exec(token.content);
  const html = tag && HTML_MARKS[tag[2].toLowerCase()];
  return html ? { name: html, opens: !tag[1], key: tag[2].toLowerCase() } : null;
}

/** The index of the token that closes the one opened at `open`, or -1. */
function closingIndex(children: Token[], open: number): number {
  const { key } = markOf(children[open])!;
  let depth = 0;
  for (let i = open; i < children.length; i++) {
    const mark = markOf(children[i]);
    if (!mark || mark.key !== key) continue;
    depth += mark.opens ? 1 : -1;
    if (depth === 0) return i;
  }
  return -1;
}

/**
 * Notes on each paragraph and heading how marks that cover the same text were nested as written
 * ("~~**a**~~", "**_a_**", "**<span style>a</span>**"): one entry per such run, in the order of the
 * text, its marks outermost first ("strike>bold"). The document holds the same marks either way;
 * the writer nests marks of the same extent as the entry says (see its inline renderer), and in
 * its own order wherever their extents differ.
 */
export function recordMarkOrder(md: MarkdownIt): void {
  md.core.ruler.after('inline', 'mark_order', (state) => {
    const tokens = state.tokens;
    for (let t = 1; t < tokens.length; t++) {
      const children = tokens[t].children;
      const block = tokens[t - 1];
      if (tokens[t].type !== 'inline' || !children || (block.type !== 'paragraph_open' && block.type !== 'heading_open')) continue;
      const empty = (i: number) => children[i]?.type === 'text' && !children[i].content;
      const runs: string[] = [];
      for (let i = 0; i < children.length; i++) {
        const first = markOf(children[i]);
        if (!first?.opens) continue;
        // The openers that follow this one directly and close directly before it closes.
        const names = [first.name];
        let open = i;
        let close = closingIndex(children, i);
        for (;;) {
          let j = open + 1;
          while (empty(j)) j++;
          const inner = j < children.length ? markOf(children[j]) : null;
          if (!inner?.opens || names.includes(inner.name)) break;
          const innerClose = closingIndex(children, j);
          let k = innerClose + 1;
          while (empty(k)) k++;
          if (innerClose < 0 || k !== close) break;
          names.push(inner.name);
          open = j;
          close = innerClose;
        }
        if (names.length > 1) runs.push(names.join('>'));
        i = open;
      }
      if (!runs.length) continue;
      block.attrSet('data-mark-order', runs.join(' '));
      // A tight list item's paragraph is rendered without its tag, which carries the note: it is
      // rendered, and the list stays tight by the note that it was hidden (see tightLists).
      if (block.hidden) {
        block.hidden = false;
        tokens[t + 1].hidden = false;
        block.meta = { ...(block.meta ?? {}), tight: true };
      }
    }
  });
}

/** A coloured span's style as written ("color:red;"), for the writer to keep (see styleTag). */
export const WrittenStyle = Extension.create({
  name: 'writtenStyle',

  addGlobalAttributes() {
    return [
      {
        types: ['textStyle'],
        attributes: {
          writtenStyle: {
            default: null,
            parseHTML: (element: HTMLElement) => element.getAttribute('style'),
            renderHTML: () => ({}),
          },
        },
      },
    ];
  },

  // A span restyled in the editor forgets how it was written, so that it joins the text around it
  // that has the same style (the writer checks the written style anyway: see styleTag).
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('writtenStyle'),
        appendTransaction(transactions, _old, state) {
          const ranges: [number, number][] = [];
          for (const tr of transactions) {
            for (const step of tr.steps) {
              if (step instanceof AddMarkStep && step.mark.type.name === 'textStyle') ranges.push([step.from, step.to]);
            }
          }
          if (!ranges.length) return null;
          const tr = state.tr;
          const size = state.doc.content.size;
          for (const [from, to] of ranges) {
            state.doc.nodesBetween(Math.min(from, size), Math.min(to, size), (node, pos) => {
              const mark = node.isText ? node.marks.find((m) => m.type.name === 'textStyle' && m.attrs.writtenStyle) : undefined;
              if (mark) tr.addMark(pos, pos + node.nodeSize, mark.type.create({ ...mark.attrs, writtenStyle: null }));
            });
          }
          return tr.docChanged ? tr : null;
        },
      }),
    ];
  },
});

/** The nesting order of same-extent marks as read, on the blocks that hold text (see recordMarkOrder). */
export const MarkOrder = Extension.create({
  name: 'markOrder',

  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading'],
        attributes: {
          markOrder: dataAttribute('markOrder', 'data-mark-order'),
        },
      },
    ];
  },

  addStorage() {
    const markdown: MarkdownSpec = { parse: { setup: recordMarkOrder } };
    return { markdown };
  },
});

/**
 * A code span's text is kept to the blank ("`a  b`", "` `", "`x ` y"): the HTML reading collapses
 * white space except where an element's style says it is preformatted, so the code, and the block
 * around it where that holds no line break (which would be read as a hard break), say so.
 */
function keepCodeSpaces(element: HTMLElement): void {
  for (const code of Array.from(element.getElementsByTagName('code'))) {
    if (code.closest('pre')) continue;
    code.style.whiteSpace = 'pre-wrap';
    let block = code.parentElement?.closest<HTMLElement>('p, h1, h2, h3, h4, h5, h6, th, td');
    if (!block || block.textContent!.includes('\n')) continue;
    if (block.matches('th, td')) {
      // A cell holds a paragraph: its own is made here, where its white space can be kept.
      const paragraph = block.ownerDocument.createElement('p');
      paragraph.append(...Array.from(block.childNodes));
      block.append(paragraph);
      block = paragraph;
    }
    block.style.whiteSpace = 'pre-wrap';
    if (block.matches('p')) block.setAttribute('data-blanks', 'kept');
  }
}

/**
 * Paragraphs read from Markdown; one marked as holding code spans keeps its white space to its
 * end too, where reading HTML would otherwise trim it ("see `x `", "`  `").
 */
export const KeptParagraph = Paragraph.extend({
  parseHTML() {
    return [{ tag: 'p[data-blanks="kept"]', preserveWhitespace: true, priority: 60 }, ...(this.parent?.() ?? [])];
  },
});

/** Inline code that may also be linked, bold, italic or struck (`[`tox`](…)`, `**`x`**`). */
export const InlineCode = Code.extend({
  excludes: '',

  addStorage() {
    const markdown: MarkdownSpec = { parse: { updateDOM: keepCodeSpaces } };
    return { markdown };
  },
});

/**
 * Links keep every address as written, whatever its scheme (irc:, ftp:, an app's own). Only an
 * address the editor considers safe to follow is rendered as `href`; any other is carried in
 * `data-href`, so that copying and pasting inside the editor keeps it too. Opening links is
 * restricted elsewhere (the URL opener takes web and mail addresses only).
 */
export const KeptLink = Link.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      // How a reference-style link was written (see linkref/LinkReferences.ts).
      reference: dataAttribute('reference', 'data-reference'),
      // The emphasis written around the link rather than inside its text, outermost first.
      within: dataAttribute('within', 'data-within'),
    };
  },

  addStorage() {
    const markdown: MarkdownSpec = { parse: { setup: linkEnclosingMarks } };
    return { markdown };
  },

  parseHTML() {
    return [
      { tag: 'a[href]' },
      { tag: 'a[data-href]', getAttrs: (dom) => ({ href: dom.getAttribute('data-href') }) },
    ];
  },

  renderHTML({ HTMLAttributes }) {
    const href = String(HTMLAttributes.href ?? '');
    const attributes = mergeAttributes(this.options.HTMLAttributes, HTMLAttributes);
    if (href && !isAllowedUri(href, this.options.protocols)) {
      delete attributes.href;
      attributes['data-href'] = href;
    }
    return ['a', attributes, 0];
  },
});

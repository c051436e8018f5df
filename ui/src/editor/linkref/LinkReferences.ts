import { Node, type NodeViewRenderer } from '@tiptap/core';
import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import MarkdownIt from 'markdown-it';
import type StateBlock from 'markdown-it/lib/rules_block/state_block.mjs';
import type StateInline from 'markdown-it/lib/rules_inline/state_inline.mjs';
import { HTML_INLINE_TOKEN } from '../html/markdownRules';
import { sourceNodeView } from '../html/sourceView';
import type { MarkdownSpec } from '../markdown/markdownHooks';
import type { NodeWriter } from '../markdown/writer/state';

// Reference-style links, "[text][label]", "[text][]" and "[label]", with their definitions
// "[label]: address "title"" where the author put them. markdown-it resolves such a link to its
// address and drops the definition; here the definitions become a block holding their lines as
// written, and each link remembers the form it was written in, so that both are written back as
// they stood. A link whose address was changed, or whose definition is gone, is written inline.

const { normalizeReference } = new MarkdownIt().utils;

export type ReferenceKind = 'full' | 'collapsed' | 'shortcut';

/** How a link was written; kept on the link mark as `reference`. */
export interface LinkReference {
  kind: ReferenceKind;
  label: string;
  /** The address the definition gave when the note was read. */
  href: string;
}

export function parseLinkReference(value: unknown): LinkReference | null {
  if (typeof value !== 'string' || !value) return null;
  try {
    const parsed = JSON.parse(value) as LinkReference;
    return typeof parsed.label === 'string' && typeof parsed.href === 'string' ? parsed : null;
  } catch {
    return null;
  }
}

type BlockRule = (state: StateBlock, startLine: number, endLine: number, silent: boolean) => boolean;
type InlineRule = (state: StateInline, silent: boolean) => boolean;
type Rules<T> = { __rules__: { name: string; fn: T }[] };

/** The labels a definition block defines, normalised as markdown-it matches them. */
export function definedLabels(source: string): string[] {
  return [...source.matchAll(/^ {0,3}\[((?:\\.|[^\\\]])+)\]:/gm)].map((m) => normalizeReference(m[1]));
}

function keepDefinitions(md: MarkdownIt): void {
  const reference = (md.block.ruler as unknown as Rules<BlockRule>).__rules__.find((r) => r.name === 'reference')!.fn;
  md.block.ruler.at('reference', (state, startLine, endLine, silent) => {
    if (!reference(state, startLine, endLine, silent)) return false;
    if (silent) return true;
    const token = state.push('link_definitions', 'div', 0);
    token.block = true;
    token.map = [startLine, state.line];
    token.content = state.getLines(startLine, state.line, state.blkIndent, false).replace(/\n$/, '');
    return true;
  });
  // Definitions on consecutive lines are one block, as they were written.
  md.core.ruler.after('block', 'join_link_definitions', (state) => {
    const tokens = state.tokens;
    for (let i = tokens.length - 1; i > 0; i--) {
      const [before, token] = [tokens[i - 1], tokens[i]];
      if (token.type !== 'link_definitions' || before.type !== 'link_definitions' || before.level !== token.level) continue;
      if (!before.map || !token.map || before.map[1] !== token.map[0]) continue;
      before.content += '\n' + token.content;
      before.map = [before.map[0], token.map[1]];
      tokens.splice(i, 1);
    }
  });
  md.renderer.rules.link_definitions = (tokens, idx) =>
    `<div data-type="linkDefinitions" data-source="${md.utils.escapeHtml(tokens[idx].content)}"></div>`;
}

/** Notes on each link read from a reference how it was written. */
function rememberReferenceForm(md: MarkdownIt): void {
  const link = (md.inline.ruler as unknown as Rules<InlineRule>).__rules__.find((r) => r.name === 'link')!.fn;
  md.inline.ruler.at('link', (state, silent) => {
    const start = state.pos;
    const count = state.tokens.length;
    if (!link(state, silent)) return false;
    // Text pending before the link is pushed ahead of it.
    const open = silent ? undefined : state.tokens.slice(count).find((t) => t.type === 'link_open');
    if (!open) return true;
    open.meta = { ...(open.meta ?? {}), source: state.src.slice(start, state.pos) };
    const labelEnd = md.helpers.parseLinkLabel(state, start, true);
    const src = state.src;
    const after = src[labelEnd + 1];
    if (after === '(' && src[state.pos - 1] === ')') return true;
    let kind: ReferenceKind = 'shortcut';
    let label = src.slice(start + 1, labelEnd);
    if (after === '[' && state.pos > labelEnd + 2) {
      const written = src.slice(labelEnd + 2, state.pos - 1);
      kind = written ? 'full' : 'collapsed';
      if (written) label = written;
    }
    const reference: LinkReference = { kind, label, href: open.attrGet('href') ?? '' };
    open.attrSet('data-reference', JSON.stringify(reference));
    return true;
  });
}

/**
 * A link without text ("[](address)") has nothing for its mark to stand on and would be dropped:
 * it is kept as written, as source the writer puts back unchanged.
 */
function keepEmptyLinks(md: MarkdownIt): void {
  md.core.ruler.after('inline', 'empty_links', (state) => {
    for (const token of state.tokens) {
      const children = token.children;
      if (token.type !== 'inline' || !children) continue;
      for (let i = children.length - 2; i >= 0; i--) {
        const source = children[i].meta?.source;
        if (children[i].type !== 'link_open' || children[i + 1].type !== 'link_close' || typeof source !== 'string') continue;
        const kept = new state.Token(HTML_INLINE_TOKEN, '', 0);
        kept.content = source;
        children.splice(i, 2, kept);
      }
    }
  });
}

/** Notes on each image read from a reference ("![alt][label]", "![alt][]", "![alt]") how it was written. */
function rememberImageReferenceForm(md: MarkdownIt): void {
  const image = (md.inline.ruler as unknown as Rules<InlineRule>).__rules__.find((r) => r.name === 'image')!.fn;
  md.inline.ruler.at('image', (state, silent) => {
    const start = state.pos;
    const count = state.tokens.length;
    if (!image(state, silent)) return false;
    const token = silent ? undefined : state.tokens.slice(count).find((t) => t.type === 'image');
    if (!token) return true;
    const src = state.src;
    const labelEnd = md.helpers.parseLinkLabel(state, start + 1, false);
    const after = src[labelEnd + 1];
    if (labelEnd < 0 || (after === '(' && src[state.pos - 1] === ')')) return true;
    let kind: ReferenceKind = 'shortcut';
    let label = src.slice(start + 2, labelEnd);
    if (after === '[' && state.pos > labelEnd + 2) {
      const written = src.slice(labelEnd + 2, state.pos - 1);
      kind = written ? 'full' : 'collapsed';
      if (written) label = written;
    }
    const reference: LinkReference = { kind, label, href: token.attrGet('src') ?? '' };
    token.attrSet('data-reference', JSON.stringify(reference));
    return true;
  });
}

export function linkReferencesPlugin(md: MarkdownIt): void {
  keepDefinitions(md);
  rememberReferenceForm(md);
  rememberImageReferenceForm(md);
  keepEmptyLinks(md);
}

/**
 * How an image is written when it is still the reference it was read as: "![alt][label]",
 * "![alt][]" or "![alt]" (`alt` as the writer escapes it). Null when it must be written inline.
 */
export function imageReference(node: PMNode, alt: string, labels: ReadonlySet<string>, next: string): string | null {
  const reference = parseLinkReference(node.attrs.reference);
  if (!reference || reference.href !== String(node.attrs.src ?? '') || !labels.has(normalizeReference(reference.label))) return null;
  const full = `![${alt}][${reference.label}]`;
  if (reference.kind === 'full' || alt !== String(node.attrs.alt ?? '') || normalizeReference(alt) !== normalizeReference(reference.label)) return full;
  // "![label]" directly followed by "(" or "[" would read as another form.
  return reference.kind === 'collapsed' || /^[([]/.test(next) ? `![${alt}][]` : `![${alt}]`;
}

/** The labels defined anywhere in `doc` (definitions stand among blocks, not inside text). */
export function documentLabels(doc: PMNode): Set<string> {
  const labels = new Set<string>();
  doc.descendants((node) => {
    if (node.type.name === 'linkDefinitions') for (const label of definedLabels(String(node.attrs.source))) labels.add(label);
    return !node.isTextblock && !node.isAtom;
  });
  return labels;
}

/**
 * The text a link mark covers as the writer writes it, from the child where it ends (`index`,
 * exclusive) backwards; null when it holds anything the writer would write with escapes or more
 * syntax than a code span (atoms, marks other than code and those written `outside` the link).
 */
function plainLinkText(mark: Mark, parent: PMNode, index: number, outside: readonly Mark[], escape: (text: string) => string): string | null {
  let text = '';
  for (let i = index - 1; i >= 0 && mark.isInSet(parent.child(i).marks); i--) {
    const child = parent.child(i);
    const others = child.marks.filter((m) => m !== mark && !m.isInSet(outside));
    // A label may run over a line break as written ("[brand new\nplugin]").
    if (child.type.name === 'softBreak' && !others.length) text = '\n' + text;
    else if (!child.isText) return null;
    else if (!others.length && escape(child.text!) === child.text) text = child.text + text;
    // "[`Book`]": a code span written with one backtick on either side and nothing else.
    else if (others.length === 1 && others[0].type.name === 'code' && /^[^`|]+$/.test(child.text!) && !/^ .* $/.test(child.text!)) text = '`' + child.text + '`' + text;
    else return null;
  }
  return text;
}

/**
 * How a link closes when it is still the reference it was read as: "][label]", "][]" or "]".
 * Null when it must be written inline (its address changed, or its definition is gone).
 */
export function referenceClose(
  mark: Mark,
  parent: PMNode,
  index: number,
  labels: ReadonlySet<string>,
  escape: (text: string) => string,
  outside: readonly Mark[] = [],
): string | null {
  const reference = parseLinkReference(mark.attrs.reference);
  if (!reference || reference.href !== String(mark.attrs.href ?? '') || !labels.has(normalizeReference(reference.label))) return null;
  const full = `][${reference.label}]`;
  if (reference.kind === 'full') return full;
  // The text stands for the label only as written: labels are matched before escapes are read.
  const text = plainLinkText(mark, parent, index, outside, escape);
  if (text === null || normalizeReference(text) !== normalizeReference(reference.label)) return full;
  if (reference.kind === 'collapsed') return '][]';
  // "[label]" directly followed by "(" or "[" would read as another form.
  const next = index < parent.childCount ? (parent.child(index).text ?? '') : '';
  return /^[([]/.test(next) ? '][]' : ']';
}

/** Blocks whose content goes on in indented lines after a blank line. */
const TAKES_INDENTED_LINES = new Set(['bulletList', 'orderedList', 'taskList', 'footnoteDefinition']);

const writeDefinitions: NodeWriter = (state, node, parent, index) => {
  state.write();
  // The indentation before a definition means nothing where it stands and is kept (MkDocs notes
  // indent them under an admonition), but written after a list whose items start further left it
  // would put the definitions inside the list's last item.
  const before = index > 0 ? parent.child(index - 1).type.name : '';
  const source = String(node.attrs.source);
  state.text(TAKES_INDENTED_LINES.has(before) ? source.replace(/^ {1,3}(?=\[)/gm, '') : source, false);
  state.closeBlock(node);
};

const definitionsView: NodeViewRenderer = (props) => {
  const view = sourceNodeView(true)(props) as { dom: HTMLElement };
  view.dom.setAttribute('data-type', 'linkDefinitions');
  view.dom.classList.add('link-definitions');
  view.dom.title = 'Link definitions, kept as written (double-click to edit)';
  return view as ReturnType<NodeViewRenderer>;
};

export const LinkDefinitions = Node.create({
  name: 'linkDefinitions',
  group: 'block',
  atom: true,
  selectable: true,
  draggable: true,

  addAttributes() {
    return {
      source: {
        default: '',
        parseHTML: (element) => element.getAttribute('data-source') ?? '',
        renderHTML: (attributes) => ({ 'data-source': String(attributes.source ?? '') }),
      },
    };
  },

  parseHTML: () => [{ tag: 'div[data-type="linkDefinitions"]' }],
  renderHTML: ({ HTMLAttributes }) => ['div', { ...HTMLAttributes, 'data-type': 'linkDefinitions' }],
  addNodeView: () => definitionsView,

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeDefinitions, parse: { setup: linkReferencesPlugin } };
    return { markdown };
  },
});

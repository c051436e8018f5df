import { Node } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type MarkdownIt from 'markdown-it';
import footnotePlugin from 'markdown-it-footnote';
import type { MarkdownSpec } from '../markdown/markdownHooks';
import type { NodeWriter } from '../markdown/writer/state';
import './footnotes.css';

// Footnotes as Pandoc and vault tools write them: a reference "[^label]" in the text, and a
// definition "[^label]: text" (later paragraphs indented by four blanks) where the author put it.
// markdown-it-footnote reads the definitions; they stay where they stood (its rule that gathers
// them at the end is left out), and a reference is kept whether or not its definition is in the
// same note.

type InlineRule = Parameters<MarkdownIt['inline']['ruler']['after']>[2];
type BlockRule = Parameters<MarkdownIt['block']['ruler']['before']>[2];

/** "[^label]": a label without blanks, not followed by "(" (then it is a link) or ":" (a definition). */
export const footnoteReferenceRule: InlineRule = (state, silent) => {
  const { src, pos, posMax } = state;
  if (src.charCodeAt(pos) !== 0x5b || src.charCodeAt(pos + 1) !== 0x5e) return false;
  let end = pos + 2;
  while (end < posMax && !/[\]\s[]/.test(src[end])) end++;
  if (end === pos + 2 || end >= posMax || src[end] !== ']') return false;
  if (src[end + 1] === '(') return false;
  if (!silent) state.push('footnote_reference', 'sup', 0).meta = { label: src.slice(pos + 2, end) };
  state.pos = end + 1;
  return true;
};

const escapeAttribute = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

type RuleList = { __rules__: { name: string; fn: BlockRule }[] };

export function footnotesPlugin(md: MarkdownIt): void {
  md.use(footnotePlugin as unknown as (md: MarkdownIt) => void);
  md.core.ruler.disable('footnote_tail');
  // Pandoc's inline notes "^[…]" stay text.
  md.inline.ruler.disable(['footnote_inline', 'footnote_ref']);
  md.inline.ruler.after('image', 'footnote_reference', footnoteReferenceRule);
  // The definition's lines, so that it counts as a block of the source.
  const definition = (md.block.ruler as unknown as RuleList).__rules__.find((r) => r.name === 'footnote_def')!.fn;
  md.block.ruler.at('footnote_def', (state, startLine, endLine, silent) => {
    const at = state.tokens.length;
    // "[^label]:" alone on its line, its text on the next line indented by fewer than four blanks
    // (MkDocs notes): that line is the start of the note's text, as MkDocs reads it, rather than a
    // paragraph after an empty note. It is read as if indented by four, as the note is written.
    const next = startLine + 1;
    const bare = /^\[\^[^\]\s]+\]:[ \t]*$/.test(state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]));
    const shallow =
      bare && next < endLine && !state.isEmpty(next) && state.sCount[next] > state.sCount[startLine] && state.sCount[next] < state.blkIndent + 4;
    const nextIndent = state.sCount[next];
    if (shallow) state.sCount[next] = state.blkIndent + 4;
    const read = definition(state, startLine, endLine, silent);
    if (shallow) state.sCount[next] = nextIndent;
    if (!read) return false;
    const open = silent ? undefined : state.tokens[at];
    if (!open) return true;
    open.map = [startLine, state.line];
    // What stands between "]:" and the text, when it is not one blank: none, or a line break
    // (MkDocs notes whose text starts on the indented line below).
    const line = state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]);
    const after = /^\[\^[^\]]*\]:([ \t]*)(.?)/.exec(line);
    if (after) open.meta = { ...open.meta, gap: after[2] ? after[1] : '\n' };
    return true;
  });
  const { rules } = md.renderer;
  rules.footnote_reference = (tokens, idx) =>
    `<sup data-type="footnoteReference" data-label="${escapeAttribute(tokens[idx].meta.label)}"></sup>`;
  rules.footnote_reference_open = (tokens, idx) => {
    const { label, gap } = tokens[idx].meta;
    const written = typeof gap === 'string' && gap !== ' ' ? ` data-gap="${escapeAttribute(gap)}"` : '';
    return `<div data-type="footnoteDefinition" data-label="${escapeAttribute(label)}"${written}>`;
  };
  rules.footnote_reference_close = () => '</div>';
}

const labelAttribute = {
  label: {
    default: '',
    parseHTML: (element: HTMLElement) => element.getAttribute('data-label') ?? '',
    renderHTML: (attributes: Record<string, unknown>) => ({ 'data-label': String(attributes.label ?? '') }),
  },
};

const writeReference: NodeWriter = (state, node) => {
  state.text(`[^${String(node.attrs.label)}]`, false);
};

/** Whether `block` is a list one of whose items holds more than its first block. */
function nestsUnderItems(block: PMNode | null): boolean {
  if (!block || !/List$/.test(block.type.name)) return false;
  let nests = false;
  block.forEach((item) => void (nests ||= item.childCount > 1));
  return nests;
}

/**
 * "[^label]: " and the first block on that line, with the gap after the colon as written (none,
 * or a line break before an indented first line) while that block is a paragraph; the later lines
 * indented by four blanks.
 */
const writeDefinition: NodeWriter = (state, node) => {
  if (node.childCount === 1 && node.firstChild!.type.name === 'paragraph' && node.firstChild!.childCount === 0) {
    // A note without text: a blank line under its colon would be a line of blanks.
    state.write(`[^${String(node.attrs.label)}]:`);
    state.closeBlock(node);
    return;
  }
  // A list whose items hold more than a line is started on the line below: on the label's line its
  // items' text would stand further right than the lines nested under them, which then fall out.
  const gap = typeof node.attrs.gap === 'string' && node.firstChild?.type.name === 'paragraph' ? node.attrs.gap : nestsUnderItems(node.firstChild) ? '\n' : ' ';
  const first = `[^${String(node.attrs.label)}]:` + (gap === '\n' ? '\n    ' : /^[ \t]*$/.test(gap) ? gap : ' ');
  state.wrapBlock('    ', first, node, () => state.renderContent(node));
};

export const FootnoteReference = Node.create({
  name: 'footnoteReference',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes: () => labelAttribute,
  parseHTML: () => [{ tag: 'sup[data-type="footnoteReference"]' }],
  renderHTML: ({ node, HTMLAttributes }) => [
    'sup',
    { ...HTMLAttributes, 'data-type': 'footnoteReference', class: 'footnote-ref' },
    String(node.attrs.label),
  ],
  renderText: ({ node }) => `[^${String(node.attrs.label)}]`,

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeReference, parse: { setup: footnotesPlugin } };
    return { markdown };
  },
});

export const FootnoteDefinition = Node.create({
  name: 'footnoteDefinition',
  group: 'block',
  content: 'block+',
  defining: true,

  addAttributes: () => ({
    ...labelAttribute,
    gap: {
      default: null,
      parseHTML: (element: HTMLElement) => element.getAttribute('data-gap'),
      renderHTML: (attributes: Record<string, unknown>) => (typeof attributes.gap === 'string' ? { 'data-gap': attributes.gap } : {}),
    },
  }),
  parseHTML: () => [{ tag: 'div[data-type="footnoteDefinition"]' }],
  renderHTML: ({ HTMLAttributes }) => ['div', { ...HTMLAttributes, 'data-type': 'footnoteDefinition', class: 'footnote-def' }, 0],

  addStorage() {
    const markdown: MarkdownSpec = { serialize: writeDefinition };
    return { markdown };
  },
});

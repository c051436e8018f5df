import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import { fenceInfoOf, keepsIndentedForm } from '../../codeblock/FenceInfo';
import { parseLinkReference, referenceClose } from '../../linkref/LinkReferences';
import { escapeHTMLText, linkDestination, linkTitle } from './escape';
import { markTags, nodeToHTML, styleTag } from './html';
import type { MarkWriter, MarkdownWriterState, NodeWriter } from './state';

function isTopLevel(parent: PMNode): boolean {
  return parent.type === parent.type.schema.topNodeType;
}

/** Any node without a Markdown form: its HTML. */
export const writeHTMLNode: NodeWriter = (state, node, parent) => {
  state.write(nodeToHTML(node, isTopLevel(parent)));
  if (node.isBlock) state.closeBlock(node);
};

/** Any mark without a Markdown form: its HTML tags. */
export function htmlMark(): MarkWriter {
  return { open: (_s, mark) => markTags(mark)[0], close: (_s, mark) => markTags(mark)[1] };
}

/**
 * How many lists of the same family directly precede this one. Two adjacent
 * lists with the same marker would be read as one list, so adjacent lists
 * alternate their markers. Counted as the lists are written, in constant time.
 */
function adjacentLists(state: MarkdownWriterState, parent: PMNode, index: number, family: string): number {
  const previous = state.listRuns.get(parent);
  const run = previous && previous.index === index - 1 && previous.family === family ? previous.run + 1 : 0;
  state.listRuns.set(parent, { index, family, run });
  return run;
}

const writeBulletList: NodeWriter = (state, node, parent, index) => {
  const marker = adjacentLists(state, parent, index, 'bullet') % 2 ? '* ' : '- ';
  state.renderList(node, '  ', () => marker);
};

const writeOrderedList: NodeWriter = (state, node, parent, index) => {
  const start = typeof node.attrs.start === 'number' ? node.attrs.start : 1;
  const width = String(start + node.childCount - 1).length;
  const separator = adjacentLists(state, parent, index, 'ordered') % 2 ? ') ' : '. ';
  state.renderList(node, ' '.repeat(width + 2), (i) => String(start + i).padStart(width, ' ') + separator);
};

/** A fence longer than any fence-like run inside the code, so the code can never close it early. */
export function codeFence(text: string, language: string): string {
  const char = language.includes('`') ? '~' : '`';
  const runs = text.match(char === '`' ? /^ {0,3}`{3,}/gm : /^ {0,3}~{3,}/gm) ?? [];
  const longest = runs.reduce((max, run) => Math.max(max, run.trim().length), 0);
  return char.repeat(Math.max(3, longest + 1));
}

/** Blocks whose content goes on in lines indented after a blank line: an indented block there would join them. */
const TAKES_INDENTED_LINES = new Set(['bulletList', 'orderedList', 'taskList', 'footnoteDefinition']);

/** Whether a code block is written as lines indented by four (see keepsIndentedForm) rather than fenced. */
function writtenIndented(node: PMNode, parent: PMNode, index: number): boolean {
  const language = fenceInfoOf(String(node.attrs.language ?? ''), node.attrs.info);
  if (!keepsIndentedForm(language, node.attrs.form, node.textContent)) return false;
  if (index === 0) return isTopLevel(parent);
  const before = parent.child(index - 1);
  // Two indented blocks with only a blank line between them would be read as one.
  if (before.type === node.type) return !writtenIndented(before, parent, index - 1);
  return !TAKES_INDENTED_LINES.has(before.type.name);
}

const writeCodeBlock: NodeWriter = (state, node, parent, index) => {
  // Indented lines directly under a paragraph's line would go on with the paragraph: a blank line
  // must come before them, which a tight list item does not leave (its writer closed the gap).
  if ((state.closed || state.length === 0) && writtenIndented(node, parent, index)) {
    state.writeIndented(node.textContent, '    ');
    state.closeBlock(node);
    return;
  }
  const language = fenceInfoOf(String(node.attrs.language ?? ''), node.attrs.info);
  const fence = codeFence(node.textContent, language);
  state.write(fence + language + '\n');
  state.text(node.textContent, false);
  state.text('\n', false);
  state.write(fence);
  state.closeBlock(node);
};

/**
 * A line break is a backslash before the newline; at the end of a block, where a backslash would be
 * read as text, it is written as HTML (`item<br>`), so it is kept rather than dropped.
 */
const writeHardBreak: NodeWriter = (state, node, parent, index) => {
  for (let i = index + 1; i < parent.childCount; i++) {
    if (parent.child(i).type !== node.type && parent.child(i).type.name !== 'softBreak') {
      state.write(state.inTable ? '<br>' : '\\\n');
      return;
    }
  }
  // A block of nothing but line breaks would be read back as an HTML block: it is written empty.
  for (let i = 0; i < index; i++) if (parent.child(i).type !== node.type) return void state.write('<br>');
};

function hasSpan(cell: PMNode): boolean {
  return cell.attrs.colspan > 1 || cell.attrs.rowspan > 1;
}

/** A pipe table can hold only a header row of plain cells over body rows of plain cells. */
export function isPipeTable(table: PMNode): boolean {
  let expressible = table.childCount > 0;
  table.forEach((row, _, rowIndex) => {
    row.forEach((cell) => {
      const header = cell.type.name === 'tableHeader';
      const single = cell.childCount === 1 && cell.firstChild!.type.name === 'paragraph';
      if (header !== (rowIndex === 0) || hasSpan(cell) || !single) expressible = false;
    });
  });
  return expressible;
}

const writeTable: NodeWriter = (state, node, parent, index) => {
  if (!isPipeTable(node)) {
    writeHTMLNode(state, node, parent, index);
    return;
  }
  state.inTable = true;
  node.forEach((row, _, rowIndex) => {
    state.ensureNewLine();
    state.write('| ');
    row.forEach((cell, __, cellIndex) => {
      if (cellIndex) state.write(' | ');
      state.renderInline(cell.firstChild!, false);
    });
    state.write(' |');
    if (rowIndex === 0) {
      state.ensureNewLine();
      state.write(alignmentRow(row));
    }
  });
  state.inTable = false;
  state.closeBlock(node);
};

const writeParagraph: NodeWriter = (state, node, parent, index) => {
  // An empty paragraph writes nothing: the lists on either side of it would meet, so the run of
  // adjacent lists goes on through it (a task list typed after leaving a bullet list stays apart).
  const run = node.childCount === 0 ? state.listRuns.get(parent) : undefined;
  if (run && run.index === index - 1) state.listRuns.set(parent, { ...run, index });
  state.renderInline(node);
  state.closeBlock(node);
};

const writeHeading: NodeWriter = (state, node) => {
  state.write('#'.repeat(node.attrs.level) + ' ');
  state.renderInline(node, false);
  state.closeBlock(node);
};

const writeText: NodeWriter = (state, node, parent, index) => {
  const text = node.text ?? '';
  if (state.inAutolink) {
    state.text(text, false);
  } else if (parent.type.name === 'heading' && index === parent.childCount - 1 && /(^|[ \t])#+[ \t]*$/.test(text)) {
    // A heading's trailing run of "#" would be read as its closing sequence.
    state.text(state.esc(escapeHTMLText(text), false, state.inLinkText).replace(/(^|[ \t])#(#*[ \t]*)$/, '$1\\#$2'), false);
  } else {
    state.text(escapeHTMLText(text));
  }
};

/** CommonMark's block-level tag names: an HTML block opened by one of them may follow a paragraph directly. */
const BLOCK_TAGS =
  'address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul';
const INTERRUPTING_HTML = new RegExp(`^(?:<(?:script|pre|style|textarea)(?:\\s|>|$)|<!--|<\\?|<![A-Za-z]|<!\\[CDATA\\[|</?(?:${BLOCK_TAGS})(?:\\s|/?>|$))`, 'i');

/** Whether an HTML block may stand directly under a paragraph (else it would be read as inline HTML). */
function htmlInterruptsParagraph(source: string): boolean {
  return INTERRUPTING_HTML.test(source);
}

/** Blocks that end a paragraph without a blank line, so a tight item can hold them. */
const INTERRUPTS = new Set(['codeBlock', 'blockquote', 'heading']);
/** Blocks after which a paragraph starts without a blank line. */
const CLOSED = new Set(['codeBlock', 'heading']);

/**
 * A list item's blocks. An item that starts with another block (`- - a`, `- > q`) holds an empty
 * paragraph first, which the schema requires; the block is written on the marker's line instead.
 * In a tight list, blocks that need no blank line before them get none, so the list stays tight.
 */
function writeItemContent(state: MarkdownWriterState, node: PMNode): void {
  node.forEach((child, _, i) => {
    if (i === 0 && child.type.name === 'paragraph' && child.childCount === 0 && node.childCount > 1) return;
    // "- ---" would be a rule of its own, not an item holding one.
    if (i === 1 && child.type.name === 'horizontalRule' && node.firstChild!.childCount === 0) {
      state.write('***');
      state.closeBlock(child);
      return;
    }
    if (i > 0 && state.inTightList) {
      const previous = node.child(i - 1).type.name;
      const next = child.type.name;
      const interrupts = INTERRUPTS.has(next) || (next === 'htmlBlock' && htmlInterruptsParagraph(String(child.attrs.source)));
      if (interrupts || (next === 'paragraph' && CLOSED.has(previous))) state.flushClose(1);
    }
    state.render(child, node, i);
  });
}

function alignmentRow(row: PMNode): string {
  const cells: string[] = [];
  row.forEach((cell) => {
    const align = String(cell.attrs.align ?? '');
    cells.push(align === 'left' ? ':---' : align === 'right' ? '---:' : align === 'center' ? ':---:' : '---');
  });
  return `| ${cells.join(' | ')} |`;
}

export const nodeWriters: Record<string, NodeWriter> = {
  paragraph: writeParagraph,
  heading: writeHeading,
  blockquote: (state, node) => state.wrapBlock('> ', null, node, () => state.renderContent(node)),
  bulletList: writeBulletList,
  taskList: writeBulletList,
  orderedList: writeOrderedList,
  listItem: writeItemContent,
  taskItem: (state, node) => {
    state.write(node.attrs.checked ? '[x] ' : '[ ] ');
    writeItemContent(state, node);
  },
  codeBlock: writeCodeBlock,
  horizontalRule: (state, node) => {
    state.write('---');
    state.closeBlock(node);
  },
  hardBreak: writeHardBreak,
  table: writeTable,
  text: writeText,
};

/** An address markdown-it reads between "<" and ">" as a mail link (`<a@b.org>`, to `mailto:a@b.org`). */
const EMAIL = /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

/**
 * An address is written in its short form `<address>` when the link text is that address, and a
 * mail address as `<a@b.org>` when the link goes to `mailto:` it.
 */
function isPlainURL(link: Mark, parent: PMNode, index: number): boolean {
  const href = String(link.attrs.href ?? '');
  if (link.attrs.title || !/^[a-zA-Z][a-zA-Z0-9+.-]{1,31}:[^\s<>]*$/.test(href)) return false;
  const content = parent.child(index);
  const text = content.text ?? '';
  const short = text === href || (href === `mailto:${text}` && EMAIL.test(text));
  if (!content.isText || !short || content.marks[content.marks.length - 1] !== link) return false;
  return index === parent.childCount - 1 || !link.isInSet(parent.child(index + 1).marks);
}

function backticksFor(node: PMNode, side: 'open' | 'close'): string {
  const text = node.isText ? node.text! : '';
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const ticks = '`'.repeat(longest + 1);
  // A code span drops one blank at each end when it has both; pad so that the text survives.
  const padded = (/^`|`$/.test(text) || (text.startsWith(' ') && text.endsWith(' '))) && !/^ *$/.test(text);
  return side === 'open' ? ticks + (padded ? ' ' : '') : (padded ? ' ' : '') + ticks;
}

export const markWriters: Record<string, MarkWriter> = {
  bold: { open: '**', close: '**', mixable: true, expelEnclosingWhitespace: true },
  italic: { open: (state) => state.italicDelimiter, close: (state) => state.italicDelimiter, mixable: true, expelEnclosingWhitespace: true },
  strike: { open: '~~', close: '~~', mixable: true, expelEnclosingWhitespace: true },
  // A coloured span keeps its style as written when that still says what the mark says.
  textStyle: { open: (_s, mark) => styleTag(mark), close: (_s, mark) => markTags(mark)[1] },
  code: {
    open: (_s, _m, parent, index) => backticksFor(parent.child(index), 'open'),
    close: (_s, _m, parent, index) => backticksFor(parent.child(index - 1), 'close'),
    escape: false,
  },
  link: {
    open: (state: MarkdownWriterState, mark, parent, index) => {
      state.inAutolink = !parseLinkReference(mark.attrs.reference) && isPlainURL(mark, parent, index);
      state.inLinkText = !state.inAutolink;
      return state.inAutolink ? '<' : '[';
    },
    close: (state: MarkdownWriterState, mark, parent, index) => {
      const autolink = state.inAutolink;
      state.inAutolink = undefined;
      state.inLinkText = false;
      if (autolink) return '>';
      const reference = referenceClose(mark, parent, index, state.linkLabels, (text) => state.esc(escapeHTMLText(text), false, true), state.marksOutsideLink);
      if (reference) return reference;
      return '](' + linkDestination(String(mark.attrs.href ?? '')) + linkTitle(mark.attrs.title) + ')';
    },
    mixable: true,
  },
};

import type { Node as PMNode } from '@tiptap/pm/model';
import type { MarkdownWriterState } from './state';

// Saving after a small edit of a big note. ProseMirror keeps every top-level block an edit did not
// touch as the same node object in the new document, so the Markdown written for such a block at
// the last save can be written again, provided that everything else the writer reads while
// writing it is as it was then. That is the writer's state where the block starts: the pending
// blank line of the block before, the last characters written, whether anything was written at
// all, the line prefix and flags, and the list run the block may continue (adjacent lists
// alternate their markers). The text is stored with that state and reused only where the writer
// stands in the same state again; elsewhere the block is written afresh. Entries are keyed by the
// node itself, so they go when the document goes.

/**
 * Top-level node types whose writers read nothing but the node and the writer's state: not their
 * neighbours, nor their position (front matter is written as such only when it opens the
 * document; an HTML block left open is closed when anything follows it). Any type not listed is
 * always written afresh.
 */
const REUSABLE = new Set([
  'paragraph',
  'heading',
  'blockquote',
  'bulletList',
  'orderedList',
  'taskList',
  'codeBlock',
  'horizontalRule',
  'table',
  'image',
  'mathBlock',
  'mermaidBlock',
]);

const UNCHANGED = Symbol('unchanged');

/** What the writer can see of the output and of its own state where a top-level block starts. */
interface Context {
  closed: boolean;
  /** Nothing has been written yet (no blank line goes before the first block written). */
  empty: boolean;
  atBlockStart: boolean;
  inTightList: boolean;
  inTable: boolean;
  inAutolink: boolean | undefined;
  delim: string;
  linkLabelsKey: string;
  /** The last characters written (the writer looks no further back); empty before anything is. */
  tail: string;
  /** The list run a list here would continue: its family and length, or null. */
  listFamily: string | null;
  listRun: number;
}

interface Written {
  context: Context;
  text: string;
  /** The writer's state where the block ended, so that the next block starts as it did then. */
  closed: PMNode | null | typeof UNCHANGED;
  delim: string;
  inAutolink: boolean | undefined;
  atBlockStart: boolean;
  inTightList: boolean;
  inTable: boolean;
  /** The list run the block started or continued, or null when it left the run alone. */
  list: { family: string; run: number } | null;
}

function contextOf(state: MarkdownWriterState, parent: PMNode, index: number): Context {
  const run = state.listRuns.get(parent);
  const continues = run !== undefined && run.index === index - 1;
  return {
    closed: state.closed !== null,
    empty: state.length === 0,
    atBlockStart: state.atBlockStart,
    inTightList: state.inTightList,
    inTable: state.inTable,
    inAutolink: state.inAutolink,
    delim: state.delim,
    linkLabelsKey: state.linkLabelsKey,
    tail: state.lastChars,
    listFamily: continues ? run.family : null,
    listRun: continues ? run.run : 0,
  };
}

/** Whether the writer stands where `context` was taken, compared without building anything. */
function sameContext(state: MarkdownWriterState, context: Context, parent: PMNode, index: number): boolean {
  if (
    context.closed !== (state.closed !== null) ||
    context.empty !== (state.length === 0) ||
    context.atBlockStart !== state.atBlockStart ||
    context.inTightList !== state.inTightList ||
    context.inTable !== state.inTable ||
    context.inAutolink !== state.inAutolink ||
    context.delim !== state.delim ||
    context.linkLabelsKey !== state.linkLabelsKey ||
    context.tail !== state.lastChars
  ) {
    return false;
  }
  const run = state.listRuns.get(parent);
  if (run === undefined || run.index !== index - 1) return context.listFamily === null;
  return context.listFamily === run.family && context.listRun === run.run;
}

export class BlockCache {
  private written = new WeakMap<PMNode, Written>();

  /** Writes the top-level block `node` (child `index` of `parent`), reusing its text where it can. */
  render(state: MarkdownWriterState, node: PMNode, parent: PMNode, index: number): void {
    // A code block kept indented is written so only as its neighbours allow (see the code block's writer).
    if (!REUSABLE.has(node.type.name) || node.attrs.form === 'indented') {
      state.render(node, parent, index);
      return;
    }
    const known = this.written.get(node);
    if (known && sameContext(state, known.context, parent, index)) {
      replay(state, known, parent, index);
      return;
    }
    const context = contextOf(state, parent, index);
    const closedBefore = state.closed;
    const runBefore = state.listRuns.get(parent);
    const start = state.checkpoint();
    state.render(node, parent, index);
    const text = state.writtenSince(start);
    const runAfter = state.listRuns.get(parent);
    // A block that changed what was written before it, or a list run not its own, is not stored.
    if (text === null || (runAfter !== runBefore && runAfter?.index !== index)) {
      this.written.delete(node);
      return;
    }
    this.written.set(node, {
      context,
      text,
      closed: state.closed === closedBefore ? UNCHANGED : state.closed,
      delim: state.delim,
      inAutolink: state.inAutolink,
      atBlockStart: state.atBlockStart,
      inTightList: state.inTightList,
      inTable: state.inTable,
      list: runAfter !== runBefore && runAfter ? { family: runAfter.family, run: runAfter.run } : null,
    });
  }
}

function replay(state: MarkdownWriterState, known: Written, parent: PMNode, index: number): void {
  state.append(known.text);
  if (known.closed !== UNCHANGED) state.closed = known.closed;
  state.delim = known.delim;
  state.inAutolink = known.inAutolink;
  state.atBlockStart = known.atBlockStart;
  state.inTightList = known.inTightList;
  state.inTable = known.inTable;
  if (known.list) state.listRuns.set(parent, { index, family: known.list.family, run: known.list.run });
}

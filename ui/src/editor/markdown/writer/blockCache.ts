import type { Node as PMNode } from '@tiptap/pm/model';
import type { MarkdownWriterState } from './state';

// Saving after a small edit of a big note. ProseMirror keeps every top-level block an edit did not
// touch as the same node object in the new document, so the Markdown written for such a block at
// the last save can be written again, provided that everything else the writer reads while
// writing it is as it was then. That is the writer's state where the block starts: the pending
// blank line of the block before, the last characters written, whether anything was written at
// all, the line prefix and flags, and the list run the block may continue (adjacent lists
// alternate their markers). It is the key of the stored text; a block found under another key is
// written afresh. Entries are keyed by the node itself, so they go when the document goes.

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

interface Written {
  /** The writer's state where the block started (see `contextKey`). */
  key: string;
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

const flag = (value: boolean | undefined) => (value === undefined ? 'u' : value ? '1' : '0');

/** What the writer can see of the output and its state when a block at `index` of `parent` starts. */
function contextKey(state: MarkdownWriterState, parent: PMNode, index: number): string {
  const run = state.listRuns.get(parent);
  const list = run && run.index === index - 1 ? `${run.family}:${run.run}` : '';
  const flags =
    flag(state.closed !== null) +
    flag(state.length === 0) +
    flag(state.atBlockStart) +
    flag(state.inTightList) +
    flag(state.inTable) +
    flag(state.inAutolink);
  const tail = state.lastChars;
  return `${flags}${state.delim.length}:${state.delim}${tail.length}:${tail}${list}`;
}

export class BlockCache {
  private written = new WeakMap<PMNode, Written>();

  /** Writes the top-level block `node` (child `index` of `parent`), reusing its text where it can. */
  render(state: MarkdownWriterState, node: PMNode, parent: PMNode, index: number): void {
    if (!REUSABLE.has(node.type.name)) {
      state.render(node, parent, index);
      return;
    }
    const key = contextKey(state, parent, index);
    const known = this.written.get(node);
    if (known && known.key === key) {
      replay(state, known, parent, index);
      return;
    }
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
      key,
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

// A long note is shown first screen first: its first blocks go into the editor at once, the rest
// is added in short tasks after the first paint. Until the last block is in, the document is
// unfinished, and nothing may treat it as the note: its Markdown is asked for only after the rest
// has been read in (getMarkdown finishes it first), an edit of any kind first finishes it (a key,
// an input, a paste or drop, a click outside the file tree and the tab bar), and a change that
// still reaches it without that is refused. Showing another document drops what was not read.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { DocumentParts, SourceRecord } from './reader';

/** Transactions of the loading carry this meta; so do those that plug-ins append to them. */
export const LOADING_META = 'dravoDocumentLoading';

/** How a long text is cut (tests use small sizes). */
export const loadingSizes = {
  /**
   * Texts up to this many characters are read and shown whole. Above it, reading the first part
   * alone and the rest after the first paint pays: a 100 KB note shows in a fraction of the time
   * its whole reading takes.
   */
  wholeUpTo: 30_000,
  /** About this much text is shown first: more than a tall window holds. */
  firstPart: 12_000,
  /** Each later task reads parts of this size until its time is up, then adds them to the view. */
  part: 8_000,
  /**
   * A task's time for reading, growing from the first to the last: adding blocks to the view
   * costs several times their reading, and each addition has a cost of its own besides.
   */
  firstTaskMs: 16,
  lastTaskMs: 100,
};

interface LoadingHost {
  loading: DocumentLoading | null;
}

function hostOf(editor: Editor): LoadingHost | undefined {
  return (editor.storage as unknown as { markdown?: LoadingHost }).markdown;
}

function loadingOf(editor: Editor): DocumentLoading | null {
  return hostOf(editor)?.loading ?? null;
}

export function isLoaderTransaction(tr: Transaction): boolean {
  return Boolean(tr.getMeta(LOADING_META));
}

/** Marks a transaction as the loading's own; all but the last keep the trailing paragraph away. */
export function markLoaderTransaction(tr: Transaction, last: boolean): Transaction {
  tr.setMeta(LOADING_META, true).setMeta('addToHistory', false).setMeta('preventAutolink', true);
  if (!last) tr.setMeta('skipTrailingNode', true);
  return tr;
}

/** The reading of one document after its first part is shown. */
export class DocumentLoading {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private ended = false;
  private taskMs = loadingSizes.firstTaskMs;
  private readonly waiters: (() => void)[] = [];
  private readonly stopListening: () => void;

  constructor(
    private readonly editor: Editor,
    private readonly parts: DocumentParts,
  ) {
    this.stopListening = this.listenForUse();
    this.schedule();
  }

  /** The text the document is read from, as the file holds it. */
  get original(): string {
    return this.parts.record.text;
  }

  get record(): SourceRecord {
    return this.parts.record;
  }

  /** Reads and shows every block left, now. */
  finish(): void {
    if (this.ended) return;
    this.append(this.parts.readRest());
  }

  /** Stops without reading the rest: another document replaces this one. */
  cancel(): void {
    this.end();
  }

  /** Resolves once this document is whole or has been replaced. */
  settled(): Promise<void> {
    return this.ended ? Promise.resolve() : new Promise((resolve) => this.waiters.push(resolve));
  }

  private schedule(): void {
    this.timer = setTimeout(() => this.step(), 0);
  }

  private step(): void {
    this.timer = null;
    if (this.ended) return;
    if (this.editor.isDestroyed) return this.end();
    const start = performance.now();
    const nodes: PMNode[] = [];
    while (!this.parts.done && performance.now() - start < this.taskMs) nodes.push(...this.parts.read(loadingSizes.part));
    this.taskMs = Math.min(loadingSizes.lastTaskMs, this.taskMs * 1.5);
    this.append(nodes);
    if (!this.ended) this.schedule();
  }

  private append(nodes: PMNode[]): void {
    const last = this.parts.done;
    const { state, view } = this.editor;
    const tr = markLoaderTransaction(state.tr, last).setMeta('preventUpdate', true);
    const from = tr.doc.childCount;
    if (nodes.length) tr.insert(tr.doc.content.size, nodes);
    view.dispatch(tr);
    this.adopt(nodes, from);
    if (last) this.end();
  }

  /** Where the view holds equal copies of the nodes read, they stand for them in the record. */
  private adopt(nodes: PMNode[], from: number): void {
    const { record } = this.parts;
    if (!record.blocks.length) return;
    const doc = this.editor.state.doc;
    nodes.forEach((node, i) => {
      const info = record.nodes.get(node);
      const shown = from + i < doc.childCount ? doc.child(from + i) : null;
      if (info && shown && shown !== node && shown.eq(node)) record.nodes.set(shown, info);
    });
  }

  private end(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.stopListening();
    const host = hostOf(this.editor);
    if (host?.loading === this) host.loading = null;
    this.waiters.splice(0).forEach((resolve) => resolve());
  }

  /**
   * Any key, and a press of the pointer anywhere but the file tree and the tab bar (which only
   * show another document), may lead to an edit, a search or a count: the rest is read first.
   */
  private listenForUse(): () => void {
    const onKey = () => this.finish();
    const onPointer = (event: Event) => {
      const target = event.target as Element | null;
      if (target?.closest?.('.sidebar, .tabbar')) return;
      this.finish();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }
}

/** Whether the shown document holds all of what it is read from. */
export function isDocumentComplete(editor: Editor): boolean {
  return loadingOf(editor) === null;
}

/** Reads in the rest of the shown document now, if some of it is still being read. */
export function completeDocument(editor: Editor): void {
  loadingOf(editor)?.finish();
}

/** Resolves when the shown document is whole (or was replaced before it was). */
export function whenDocumentComplete(editor: Editor): Promise<void> {
  return loadingOf(editor)?.settled() ?? Promise.resolve();
}

/** The text an unfinished document is being read from (as the file holds it), else null. */
export function unfinishedText(editor: Editor): string | null {
  return loadingOf(editor)?.original ?? null;
}

/**
 * Refuses changes to an unfinished document other than the loading's own, and finishes it first
 * when an input event in the editor is about to change it.
 */
export function loadingGuard(editor: Editor): Plugin {
  const finishFirst = () => {
    completeDocument(editor);
    return false;
  };
  // Plug-ins' answers to a transaction of the loading (the trailing paragraph, table repairs)
  // are filtered before they are marked as appended: they are let through until the view has
  // taken the loading's transaction.
  let answering = false;
  return new Plugin({
    key: new PluginKey('documentLoading'),
    filterTransaction: (tr) => {
      if (isLoaderTransaction(tr)) {
        answering = true;
        return true;
      }
      return !tr.docChanged || answering || isDocumentComplete(editor);
    },
    view: () => ({
      update: () => {
        answering = false;
      },
    }),
    props: {
      handleDOMEvents: {
        keydown: finishFirst,
        beforeinput: finishFirst,
        compositionstart: finishFirst,
        paste: finishFirst,
        cut: finishFirst,
        drop: finishFirst,
        dragstart: finishFirst,
      },
    },
  });
}

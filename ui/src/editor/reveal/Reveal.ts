import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import type { EditorView } from '@tiptap/pm/view';
import { isLoaderTransaction } from '../markdown/loading';

// Keeping the work in sight. The caret never sits at the very edge of the scrolled area while
// typing, and a formula, diagram, table or image that was just inserted is scrolled into view
// once it is drawn (a diagram is drawn a moment later and grows, so it is followed for a while).

/** Space kept between the caret and the top and bottom of the visible area, in pixels. */
export const CARET_MARGIN = { top: 48, bottom: 96, left: 8, right: 8 };

/** Blocks scrolled into view when they are inserted. */
const REVEALED = new Set(['mathBlock', 'mermaidBlock', 'table', 'image']);

/**
 * How long an inserted block is kept in view while it is still being drawn, in ms: the first
 * diagram of a session waits for the diagram library to load. Scrolling by hand ends it sooner.
 */
const FOLLOW_MS = 10000;

/**
 * Whether a transaction loads a document rather than edits it: it replaces the whole document,
 * or it adds a later part of a long note being read in.
 */
function isLoad(tr: Transaction): boolean {
  if (isLoaderTransaction(tr)) return true;
  return tr.steps.some((step, i) => step instanceof ReplaceStep && step.from === 0 && step.to === tr.docs[i].content.size);
}

/** The position of the first block of a revealed type that the change put into the document. */
export function insertedBlock(before: EditorState['doc'], after: EditorState['doc']): number | null {
  const start = before.content.findDiffStart(after.content);
  if (start == null) return null;
  const end = before.content.findDiffEnd(after.content);
  const to = Math.max(start, end ? end.b : after.content.size);
  let found: number | null = null;
  after.nodesBetween(start, Math.min(to, after.content.size), (node, pos) => {
    if (found !== null) return false;
    if (pos >= start && REVEALED.has(node.type.name)) {
      found = pos;
      return false;
    }
    return true;
  });
  return found;
}

/** The element that scrolls the document. */
function scroller(el: HTMLElement): HTMLElement | null {
  for (let node: HTMLElement | null = el.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

/** Scrolls `container` as little as needed to show `el` with the margins (its top if too tall). */
export function keepInView(container: HTMLElement, el: HTMLElement): void {
  const box = container.getBoundingClientRect();
  const rect = el.getBoundingClientRect();
  const top = box.top + CARET_MARGIN.top;
  const bottom = box.bottom - CARET_MARGIN.bottom;
  if (rect.bottom > bottom) container.scrollTop += Math.min(rect.bottom - bottom, rect.top - top);
  else if (rect.top < top) container.scrollTop -= top - rect.top;
}

function reveal(view: EditorView, el: HTMLElement): void {
  if (view.isDestroyed || !el.isConnected) return;
  const container = scroller(view.dom);
  if (!container) return;
  keepInView(container, el);
  if (typeof ResizeObserver === 'undefined') return;
  const follow = new ResizeObserver(() => {
    if (el.isConnected) keepInView(container, el);
  });
  const stop = () => {
    follow.disconnect();
    clearTimeout(timer);
    container.removeEventListener('wheel', stop);
    container.removeEventListener('pointerdown', stop);
  };
  const timer = setTimeout(stop, FOLLOW_MS);
  container.addEventListener('wheel', stop, { passive: true });
  container.addEventListener('pointerdown', stop);
  follow.observe(el);
}

const key = new PluginKey<{ pos: number } | null>('reveal');

export const Reveal = Extension.create({
  name: 'reveal',

  addProseMirrorPlugins() {
    return [
      new Plugin<{ pos: number } | null>({
        key,
        state: {
          init: () => null,
          apply: (tr, value, oldState, newState) => {
            // What another plug-in appends to the same change (the trailing line) keeps what it found.
            const appended = value !== null && tr.getMeta('appendedTransaction') !== undefined;
            if (!tr.docChanged) return appended ? value : null;
            if (isLoad(tr)) return null;
            const pos = insertedBlock(oldState.doc, newState.doc);
            if (pos !== null) return { pos };
            return appended ? { pos: tr.mapping.map(value.pos) } : null;
          },
        },
        props: {
          scrollMargin: CARET_MARGIN,
          scrollThreshold: CARET_MARGIN,
        },
        view: () => {
          let handled: { pos: number } | null = null;
          return {
            update: (view) => {
              const inserted = key.getState(view.state);
              if (!inserted || inserted === handled) return;
              handled = inserted;
              const el = view.nodeDOM(inserted.pos);
              // Once laid out: a node view may fill itself in only after it is placed.
              if (el instanceof HTMLElement) requestAnimationFrame(() => reveal(view, el));
            },
          };
        },
      }),
    ];
  },
});

// Word and character counts of the shown document. Words are the pieces between runs of white
// space; block boundaries and line breaks separate words too, so the last word of one paragraph
// and the first of the next are two words. Characters are the text's UTF-16 length, without any
// separator. Formulas, citations and diagrams keep their source in attributes and add nothing.
//
// Counting runs off the keystroke path: a document change only schedules a count for after the
// next paint, and each count reuses the figures of every top-level block that the change did not
// replace (ProseMirror keeps unchanged nodes as the same objects), so a keystroke in a large
// note recounts one block.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { isDocumentComplete } from '../../editor';

export interface Counts {
  words: number;
  characters: number;
}

export const NO_COUNTS: Counts = { words: 0, characters: 0 };

/** The characters that JavaScript's `\s` matches. */
function isSpace(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 160) return false;
  return (
    c === 160 || c === 5760 || (c >= 8192 && c <= 8202) || c === 8232 || c === 8233 || c === 8239 || c === 8287 || c === 12288 || c === 65279
  );
}

/** Counts one node and everything inside it. */
export function countNode(node: PMNode): Counts {
  let words = 0;
  let characters = 0;
  let inWord = false;
  const visit = (n: PMNode) => {
    if (n.isText) {
      const text = n.text ?? '';
      characters += text.length;
      for (let i = 0; i < text.length; i++) {
        if (isSpace(text.charCodeAt(i))) inWord = false;
        else if (!inWord) {
          words++;
          inWord = true;
        }
      }
      return;
    }
    // A block, or an inline leaf that is a line break, ends the word; other inline atoms add nothing.
    if (n.isBlock || n.type.name === 'hardBreak') inWord = false;
    n.forEach(visit);
    if (n.isBlock) inWord = false;
  };
  visit(node);
  return { words, characters };
}

/**
 * Counts a document, reusing the figures of the document counted before: only the top-level
 * blocks between the first and the last one that are not the very same nodes as before are
 * counted again (their old figures taken off, the new ones added), so a keystroke in a long note
 * costs one block and a walk comparing references.
 */
export function createDocumentCounter(): (doc: PMNode) => Counts {
  const cache = new WeakMap<PMNode, Counts>();
  const of = (block: PMNode): Counts => {
    let counted = cache.get(block);
    if (!counted) {
      counted = countNode(block);
      cache.set(block, counted);
    }
    return counted;
  };
  let last: PMNode | null = null;
  let totals: Counts = NO_COUNTS;
  return (doc) => {
    const prev = last;
    let front = 0;
    let back = 0;
    if (prev) {
      const shorter = Math.min(prev.childCount, doc.childCount);
      while (front < shorter && prev.child(front) === doc.child(front)) front++;
      while (back < shorter - front && prev.child(prev.childCount - 1 - back) === doc.child(doc.childCount - 1 - back)) back++;
    }
    let { words, characters } = prev ? totals : NO_COUNTS;
    for (let i = front; prev && i < prev.childCount - back; i++) {
      const old = of(prev.child(i));
      words -= old.words;
      characters -= old.characters;
    }
    for (let i = front; i < doc.childCount - back; i++) {
      const counted = of(doc.child(i));
      words += counted.words;
      characters += counted.characters;
    }
    last = doc;
    totals = { words, characters };
    return totals;
  };
}

export type Schedule = (run: () => void) => () => void;

/** After the next paint: a frame callback runs just before it, a task queued there right after. */
export const afterPaint: Schedule = (run) => {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
};

/**
 * Follows the editor's counts: once now, then after every change of the document, at most once
 * per `schedule` turn. Returns the function that stops following.
 */
export function followCounts(editor: Editor, onCounts: (counts: Counts) => void, schedule: Schedule = afterPaint): () => void {
  const count = createDocumentCounter();
  let scheduled = false;
  let cancel: (() => void) | null = null;
  const run = () => {
    scheduled = false;
    if (editor.isDestroyed) return;
    // A note still being read in is counted once it is whole (its last part is a change too).
    onCounts(isDocumentComplete(editor) ? count(editor.state.doc) : NO_COUNTS);
  };
  const onTransaction = ({ transaction }: { transaction: { docChanged: boolean } }) => {
    if (!transaction.docChanged || scheduled) return;
    scheduled = true;
    cancel = schedule(run);
  };
  editor.on('transaction', onTransaction);
  run();
  return () => {
    editor.off('transaction', onTransaction);
    if (scheduled) cancel?.();
    scheduled = false;
  };
}

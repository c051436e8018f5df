// What the model sees of the document: the text around the cursor, whether the user has just
// finished a sentence, and the word being typed.
import type { Node as PMNode } from '@tiptap/pm/model';

export interface WritingContext {
  before: string;
  after: string;
}

/**
 * The document as plain text, a newline between blocks and one for every leaf that is not text
 * (image, formula, hard break, citation), split at the cursor. The cursor's offset is the length
 * of the same extraction up to it, so both halves come from one reading.
 */
export function splitAtCursor(doc: PMNode, pos: number): WritingContext {
  const text = doc.textBetween(0, doc.content.size, '\n', '\n');
  const offset = doc.textBetween(0, pos, '\n', '\n').length;
  return { before: text.slice(0, offset), after: text.slice(offset) };
}

/** Ends in sentence punctuation, or the cursor stands at the start of a new line or block. */
export function isSentenceFinished(before: string): boolean {
  const trailing = /\s*$/.exec(before)?.[0] ?? '';
  if (/[\n\r]/.test(trailing)) return true;
  return /[.!?:;]$/.test(before.slice(0, before.length - trailing.length));
}

/** The run of non-white characters right before the cursor; empty after white space. */
export function currentWord(before: string): string {
  return /\S+$/.exec(before)?.[0] ?? '';
}

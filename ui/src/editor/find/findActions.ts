// What the find bar does to the editor: search, step, replace one, replace all. Each action reads
// the match list from the highlight layer, which keeps it true to the document as it is edited.
import type { Editor } from '@tiptap/core';
import { closeHistory } from '@tiptap/pm/history';
import { findState, setFindState } from './highlight';
import { findMatches, holdsMatch, indexAfterReplace, stepIndex, type MatchRange } from './matching';
import { drawAround } from '../windowing/windowing';

/** Searches the document afresh; the first match becomes the current one. */
export function runFind(editor: Editor, query: string, matchCase: boolean): void {
  const matches = findMatches(editor.state.doc, query, matchCase);
  setFindState(editor, { query, matchCase, matches, current: matches.length > 0 ? 0 : -1 });
}

export function stepMatch(editor: Editor, by: 1 | -1): void {
  const state = findState(editor);
  if (!state || state.matches.length === 0) return;
  setFindState(editor, { ...state, current: stepIndex(state.current, state.matches.length, by) });
}

/**
 * Puts the replacement in place of a range. The text is read as inline Markdown, as every insert
 * into the editor is; an empty replacement deletes the range.
 */
function replaceRange(editor: Editor, range: MatchRange, replacement: string): boolean {
  if (replacement === '') return editor.chain().deleteRange(range).run();
  return editor.chain().insertContentAt(range, replacement).run();
}

/**
 * Replaces the current match if its range still holds the query. When it does not (the text
 * changed under it), nothing is replaced and the list is searched afresh. Returns whether a
 * replacement was made.
 */
export function replaceCurrent(editor: Editor, replacement: string): boolean {
  const state = findState(editor);
  if (!state || state.current < 0 || state.current >= state.matches.length) return false;
  const { query, matchCase } = state;
  const range = state.matches[state.current];
  if (!holdsMatch(editor.state.doc, range, query, matchCase)) {
    runFind(editor, query, matchCase);
    return false;
  }
  const sizeBefore = editor.state.doc.content.size;
  if (!replaceRange(editor, range, replacement)) return false;
  const insertedEnd = range.to + (editor.state.doc.content.size - sizeBefore);
  const matches = findMatches(editor.state.doc, query, matchCase);
  setFindState(editor, { query, matchCase, matches, current: indexAfterReplace(matches, insertedEnd) });
  return true;
}

/**
 * Replaces every match that still holds the query, last first so that earlier positions stay
 * valid, in one command (one undo step). The list is then emptied. Returns how many were replaced.
 */
export function replaceAll(editor: Editor, replacement: string): number {
  const state = findState(editor);
  if (!state || state.matches.length === 0) return 0;
  const { query, matchCase } = state;
  const doc = editor.state.doc;
  const valid = state.matches.filter((m) => holdsMatch(doc, m, query, matchCase));
  if (valid.length > 0) {
    // Its own undo step, apart from any typing just before it.
    let chain = editor.chain().command(({ tr }) => {
      closeHistory(tr);
      return true;
    });
    for (const range of [...valid].reverse()) {
      chain = replacement === '' ? chain.deleteRange(range) : chain.insertContentAt(range, replacement);
    }
    if (!chain.run()) return 0;
  }
  setFindState(editor, { query, matchCase, matches: [], current: -1 });
  return valid.length;
}

/** Scrolls the editor area so that the position sits in the middle of it. */
export function centreOnPosition(editor: Editor, pos: number): void {
  const view = editor.view;
  try {
    const scroller = view.dom.closest('.layout__editor');
    if (!scroller) {
      const at = view.domAtPos(pos);
      const element = at.node instanceof Element ? at.node : at.node.parentElement;
      element?.scrollIntoView({ block: 'center', behavior: 'smooth' });
      return;
    }
    drawAround(view, pos);
    const coords = view.coordsAtPos(pos);
    const box = scroller.getBoundingClientRect();
    scroller.scrollBy({ top: coords.top - (box.top + box.height / 2), behavior: 'smooth' });
  } catch {
    // A view that is hidden or being torn down has nothing to scroll.
  }
}

/** Scrolls the editor area so that the current match sits in the middle of it. */
export function scrollToCurrent(editor: Editor): void {
  const state = findState(editor);
  const match = state && state.current >= 0 ? state.matches[state.current] : undefined;
  if (match) centreOnPosition(editor, match.from);
}

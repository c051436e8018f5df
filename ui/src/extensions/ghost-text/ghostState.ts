// The ghost text held in the editor state: the suggestion, where it stands, and its drawing.
import { PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface GhostState {
  suggestion: string | null;
  pos: number | null;
  decorations: DecorationSet;
}

/** Transaction metadata under `ghostTextKey`: show a suggestion at a position, or clear it. */
export type GhostMeta = { clear: true } | { suggestion: string; pos: number };

export const ghostTextKey = new PluginKey<GhostState>('ghostText');

export const EMPTY_GHOST: GhostState = { suggestion: null, pos: null, decorations: DecorationSet.empty };

function ghostWidget(text: string): HTMLElement {
  const span = document.createElement('span');
  span.className = 'ghost-text';
  span.textContent = text;
  return span;
}

/** A suggestion comes only from metadata; a change of the document drops it. */
export function applyGhost(tr: Transaction, value: GhostState, _old: EditorState, state: EditorState): GhostState {
  const meta = tr.getMeta(ghostTextKey) as GhostMeta | undefined;
  if (meta && 'clear' in meta) return EMPTY_GHOST;
  if (meta && 'suggestion' in meta) {
    // After the position: a cursor there stands before the ghost text.
    const widget = Decoration.widget(meta.pos, () => ghostWidget(meta.suggestion), {
      side: 1,
      ignoreSelection: true,
      key: `ghost:${meta.pos}:${meta.suggestion}`,
    });
    return { suggestion: meta.suggestion, pos: meta.pos, decorations: DecorationSet.create(state.doc, [widget]) };
  }
  // Only a change of the document moves anything, and that drops the suggestion.
  return tr.docChanged ? EMPTY_GHOST : value;
}

export function ghostState(state: EditorState): GhostState {
  return ghostTextKey.getState(state) ?? EMPTY_GHOST;
}

import type { Editor } from '@tiptap/core';
import { useEffect, useState } from 'react';
import { EMPTY_TOOLBAR_STATE, sameToolbarState, toolbarState, type ToolbarState } from './activeStates';

/** The buttons' states, kept current with the editor; the toolbar redraws only when one changes. */
export function useToolbarState(editor: Editor | null): ToolbarState {
  const [state, setState] = useState<ToolbarState>(() => (editor ? toolbarState(editor) : EMPTY_TOOLBAR_STATE));
  useEffect(() => {
    if (!editor) return;
    const update = () => {
      if (editor.isDestroyed) return;
      const next = toolbarState(editor);
      setState((prev) => (sameToolbarState(prev, next) ? prev : next));
    };
    update();
    editor.on('transaction', update);
    return () => {
      editor.off('transaction', update);
    };
  }, [editor]);
  return state;
}

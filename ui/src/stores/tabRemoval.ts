import type { Editor } from '@tiptap/core';
import type { DocumentText } from './documentText';
import { emptyEditor, showDocument } from './editorDocument';
import type { Tab, WorkspaceData } from './workspaceTypes';

/**
 * Removes tab `removed` from `tabs` (the list to work from, possibly a snapshot) and says what
 * the workspace becomes. `active` is the active index before the removal; `shownPath` is the
 * document the editor shows. The editor is emptied or loaded here, before the caller's single
 * update, so that the load's own change notification cannot leave a stale dirty flag behind.
 */
export function removeTab(
  tabs: readonly Tab[],
  removed: number,
  active: number,
  shownPath: string | null,
  editor: Editor | null,
  text: DocumentText,
): Pick<WorkspaceData, 'openTabs' | 'activeTabIndex' | 'currentFilePath' | 'isDirty'> {
  const remaining = tabs.filter((_, i) => i !== removed);
  if (remaining.length === 0) {
    if (editor) emptyEditor(editor);
    return { openTabs: [], activeTabIndex: -1, currentFilePath: null, isDirty: false };
  }
  let next: number;
  if (removed === active) next = Math.min(removed, remaining.length - 1);
  else if (removed < active) next = active - 1;
  else next = active;
  const target = remaining[next];
  if (editor && shownPath !== null && shownPath === tabs[removed]?.path) showDocument(text, editor, target.content);
  return { openTabs: remaining, activeTabIndex: next, currentFilePath: target.path, isDirty: target.isDirty };
}

// Window keys of the editor view. A letter matches only as the lower-case letter, so the
// shifted combinations stay free for others ({mod}+Shift+F belongs to the sidebar).
import type { Editor } from '@tiptap/core';
import { useEffect } from 'react';
import { hasMod } from '../shell/keys';
import { editorStore } from '../stores/editorStore';
import { workspaceStore } from '../stores/workspaceStore';
import { openFindBar } from './find/findBarStore';

export type EditorKeyAction = (editor: Editor | null, e: KeyboardEvent) => void;

/** The find bar belongs to the rich view: the raw Markdown view leaves the keys alone. */
const find =
  (withReplace: boolean): EditorKeyAction =>
  (editor) => {
    if (editor && !editorStore.getState().expertMode) openFindBar(withReplace);
  };

/** Keys with {mod} held, by the key the event reports. */
export const editorKeys: Record<string, EditorKeyAction> = {
  s: () => void workspaceStore.getState().saveCurrentFile(),
  f: find(false),
  h: find(true),
  Tab: (_editor, e) => workspaceStore.getState().cycleTab(e.shiftKey ? -1 : 1),
};

export function useEditorKeys(editor: Editor | null): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!hasMod(e)) return;
      // With Shift held WebKitGTK can report the Tab key as "Unidentified"; its code stays "Tab".
      const key = e.code === 'Tab' ? 'Tab' : e.key;
      const action = Object.hasOwn(editorKeys, key) ? editorKeys[key] : undefined;
      if (!action) return;
      e.preventDefault();
      action(editor, e);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [editor]);
}

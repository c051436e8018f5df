// Documents queued before the editor existed (the last session's tabs, a file handed over by
// the operating system) are opened as soon as there is an editor.
import type { StoreApi } from 'zustand/vanilla';
import { pageDocumentText, type DocumentText } from './documentText';
import { focusEditorSoon } from './editorDocument';
import type { EditorState } from './editorStore';
import type { WorkspaceState } from './workspaceTypes';

async function openQueued(store: StoreApi<WorkspaceState>, paths: string[], activeIndex: number): Promise<void> {
  // A queue replaced or dropped meanwhile (an open-file request, another vault) stops this one:
  // its documents must not land beside the ones asked for now.
  const current = () => store.getState().pendingRestorePaths === paths;
  for (const path of paths) {
    if (!current()) return;
    await store.getState().openFile(path);
  }
  if (!current()) return;
  const wanted = paths[activeIndex];
  if (wanted !== undefined) {
    const index = store.getState().openTabs.findIndex((t) => t.path === wanted);
    if (index >= 0) store.getState().switchTab(index);
  }
}

/**
 * Opens the queued documents whenever an editor exists and the queue is not empty, checking
 * again when either changes. Returns the function that stops following.
 */
export function followPendingRestore(
  store: StoreApi<WorkspaceState>,
  editors: StoreApi<EditorState>,
  text: DocumentText = pageDocumentText,
): () => void {
  let running = false;
  let stopped = false;

  const check = async (): Promise<void> => {
    if (running || stopped) return;
    const { pendingRestorePaths: queued, pendingRestoreActiveIndex } = store.getState();
    if (queued.length === 0 || !editors.getState().editor) return;
    running = true;
    try {
      await openQueued(store, queued, pendingRestoreActiveIndex);
    } finally {
      running = false;
    }
    // A request queued while these were opening replaced the list: open it too rather than
    // clearing it unseen.
    if (store.getState().pendingRestorePaths === queued) {
      store.getState().clearPendingRestore();
      // Back where the user left off: the keyboard goes to the shown document.
      if (store.getState().currentFilePath !== null) focusEditorSoon(editors, text);
    } else void check();
  };

  const stopStore = store.subscribe((s, prev) => {
    if (s.pendingRestorePaths !== prev.pendingRestorePaths) void check();
  });
  const stopEditor = editors.subscribe((s, prev) => {
    if (s.editor !== prev.editor) void check();
  });
  void check();
  return () => {
    stopped = true;
    stopStore();
    stopEditor();
  };
}

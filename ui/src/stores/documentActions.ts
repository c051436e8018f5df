// The document actions of the workspace: open, switch, cycle, close, save, and taking over a
// change another program made. Documents are swapped in and out of the one editor; the editor
// view turns every change notification into the dirty flag and restarts the autosave timer.
import type { Editor } from '@tiptap/core';
import type { StoreApi } from 'zustand/vanilla';
import { invoke } from '../bridge';
import { getMarkdown, setMarkdown } from '../editor/markdown/document';
import { confirmDialog } from '../shell/confirmDialog';
import { showDocument } from './editorDocument';
import type { EditorState } from './editorStore';
import { baseName } from './paths';
import { flushPendingEdits } from './pendingEdits';
import { isOwnEcho, noteWrite } from './recentWrites';
import { removeTab } from './tabRemoval';
import type { DocumentActions, Tab, WorkspaceState } from './workspaceTypes';

export interface DocumentContext {
  set: StoreApi<WorkspaceState>['setState'];
  get: () => WorkspaceState;
  editorStore: StoreApi<EditorState>;
}

export type DocumentActionsFactory = (ctx: DocumentContext) => DocumentActions;

/**
 * The tab list with the shown document's Markdown and dirty flag copied into its record, or
 * null when there is no editor or no tab. Edits still held outside the editor (the raw view)
 * are put into it first so they stay with their document.
 */
export function snapshotActiveTab(state: WorkspaceState, editor: Editor | null): Tab[] | null {
  if (!editor || state.openTabs.length === 0) return null;
  flushPendingEdits();
  const { activeTabIndex, isDirty } = state;
  return state.openTabs.map((t, i) => (i === activeTabIndex ? { ...t, content: getMarkdown(editor), isDirty } : t));
}

export const createDocumentActions: DocumentActionsFactory = ({ set, get, editorStore }) => {
  const editorNow = () => editorStore.getState().editor;
  const indexOf = (path: string) => get().openTabs.findIndex((t) => t.path === path);
  const snapshot = () => snapshotActiveTab(get(), editorNow()) ?? get().openTabs;

  // While an "Unsaved changes" question is open the autosave timer does not write: the answer
  // decides. A firing in that time is remembered and carried out once the question is settled.
  let questionsOpen = 0;
  let deferredAutosave = false;

  const switchTab = (index: number): void => {
    const { openTabs, activeTabIndex } = get();
    if (index < 0 || index >= openTabs.length || index === activeTabIndex) return;
    const editor = editorNow();
    const tabs = snapshot();
    const target = tabs[index];
    if (editor) showDocument(editor, target.content);
    set({ openTabs: tabs, activeTabIndex: index, currentFilePath: target.path, isDirty: target.isDirty });
  };

  /** Writes the shown document if it is dirty; false only when the write failed. */
  const save = async (): Promise<boolean> => {
    const editor = editorNow();
    const { currentFilePath: path, isDirty } = get();
    if (path === null || !isDirty || !editor) return true;
    flushPendingEdits();
    const text = getMarkdown(editor);
    noteWrite(path);
    // The flags are cleared before the write so that an edit made while it is in flight sets
    // them again and survives, and a write that ends after another document is shown touches
    // only its own tab. A failed write puts the flag back.
    set((s) => ({
      openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, isDirty: false } : t)),
      isDirty: s.currentFilePath === path ? false : s.isDirty,
    }));
    try {
      await invoke('write_file', { path, content: text });
    } catch (err) {
      console.error('Failed to save file:', err);
      set((s) => ({
        openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, isDirty: true } : t)),
        isDirty: s.currentFilePath === path ? true : s.isDirty,
      }));
      return false;
    }
    if (indexOf(path) >= 0) {
      set((s) => ({ openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, content: text } : t)) }));
    }
    return true;
  };

  const saveCurrentFile = async (): Promise<void> => {
    if (questionsOpen > 0) {
      deferredAutosave = true;
      return;
    }
    await save();
  };

  const askToSave = async (name: string): Promise<boolean> => {
    questionsOpen++;
    try {
      return await confirmDialog(`Save changes to "${name}" before closing?`, {
        title: 'Unsaved changes',
        okLabel: 'Save',
        cancelLabel: 'Discard',
      });
    } finally {
      questionsOpen--;
    }
  };

  const closeTab = async (index: number): Promise<boolean> => {
    const asked = get().openTabs[index];
    if (index < 0 || !asked) return false;
    const path = asked.path;
    const answer = asked.isDirty ? await askToSave(asked.name) : false;
    // The question may have taken a while: find the tab and the shown document afresh.
    const activeBefore = get().openTabs[get().activeTabIndex]?.path ?? null;
    if (indexOf(path) < 0) return false;
    if (answer) {
      if (get().currentFilePath !== path) switchTab(indexOf(path));
      // A document whose changes could not be written stays open rather than losing them.
      if (!(await save()) || indexOf(path) < 0) return false;
    }
    const tabs = snapshot();
    const removed = tabs.findIndex((t) => t.path === path);
    const active = activeBefore === null ? get().activeTabIndex : tabs.findIndex((t) => t.path === activeBefore);
    set(removeTab(tabs, removed, active, get().currentFilePath, editorNow()));
    if (deferredAutosave && questionsOpen === 0) {
      deferredAutosave = false;
      await save();
    }
    return true;
  };

  return {
    openFile: async (path) => {
      const open = indexOf(path);
      if (open >= 0) {
        switchTab(open);
        return;
      }
      if (!editorNow()) return;
      let text: string;
      try {
        text = await invoke('read_file', { path });
      } catch (err) {
        console.error('Failed to open file:', err);
        return;
      }
      // A second request for the same file may have finished first.
      const meanwhile = indexOf(path);
      if (meanwhile >= 0) {
        switchTab(meanwhile);
        return;
      }
      const editor = editorNow();
      if (!editor) return;
      // Taken only now: edits typed while the file was being read belong to the old document.
      const tabs = [...snapshot(), { path, name: baseName(path), isDirty: false, content: text }];
      showDocument(editor, text);
      set({ currentFilePath: path, isDirty: false, openTabs: tabs, activeTabIndex: tabs.length - 1 });
    },

    switchTab,

    cycleTab: (step = 1) => {
      const { openTabs, activeTabIndex } = get();
      const count = openTabs.length;
      if (count < 2) return;
      switchTab((((activeTabIndex + step) % count) + count) % count);
    },

    closeTab,

    saveCurrentFile,

    externalReloadFile: async (path) => {
      const before = get().openTabs.find((t) => t.path === path);
      if (!before || before.isDirty) return;
      let text: string;
      try {
        text = await invoke('read_file', { path });
      } catch (err) {
        console.error('Failed to reload externally-changed file:', err);
        return;
      }
      // Unsaved changes always win, also those made while the file was being read.
      const tab = get().openTabs.find((t) => t.path === path);
      if (!tab || tab.isDirty || tab.content === text) return;
      const editor = editorNow();
      if (get().currentFilePath === path && editor) {
        setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
      }
      set((s) => ({ openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, content: text } : t)) }));
    },
  };
};

/** Answers `md-changed` (payload: the changed files' paths). */
export function handleMdChanged(store: StoreApi<WorkspaceState>, paths: unknown): void {
  const now = Date.now();
  const list = Array.isArray(paths) ? paths : [];
  for (const path of list) {
    if (typeof path !== 'string') continue;
    if (isOwnEcho(path, now)) continue;
    void store.getState().externalReloadFile(path);
  }
}

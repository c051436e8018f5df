// The document actions of the workspace: open, switch, cycle, close, save, and taking over a
// change another program made. Documents are swapped in and out of the one editor; the editor
// view turns every change notification into the dirty flag and restarts the autosave timer.
import type { Editor } from '@tiptap/core';
import type { StoreApi } from 'zustand/vanilla';
import { invoke } from '../bridge';
import { askSaveBeforeClosing, type UnsavedAnswer } from '../services/choice';
import type { DocumentText } from './documentText';
import { showDocument } from './editorDocument';
import type { EditorState } from './editorStore';
import { baseName } from './paths';
import { flushPendingEdits } from './pendingEdits';
import { isOwnEcho, noteWrite } from './recentWrites';
import { removeTab } from './tabRemoval';
import { VaultLifecycle } from './vaultLifecycle';
import type { DocumentActions, SaveFailure, Tab, WorkspaceState } from './workspaceTypes';

export interface DocumentContext {
  set: StoreApi<WorkspaceState>['setState'];
  get: () => WorkspaceState;
  editorStore: StoreApi<EditorState>;
  /** How a document is put into the editor and read back out. */
  text: DocumentText;
  /** Shared with the vault actions: the vault's generation and the moves in progress. */
  lifecycle?: VaultLifecycle;
}

export type DocumentActionsFactory = (ctx: DocumentContext) => DocumentActions;

/**
 * The tab list with the shown document's Markdown and dirty flag copied into its record, or
 * null when there is no editor or no tab. Edits still held outside the editor (the raw view)
 * are put into it first so they stay with their document.
 */
export function snapshotActiveTab(state: WorkspaceState, editor: Editor | null, text: DocumentText): Tab[] | null {
  if (!editor || state.openTabs.length === 0) return null;
  flushPendingEdits();
  const { activeTabIndex, isDirty } = state;
  // A document still being read in cannot have been edited: its record already holds its text.
  const unfinished = text.unfinishedText(editor);
  const contentOf = (t: Tab) => (unfinished !== null && unfinished === t.content ? t.content : text.getMarkdown(editor));
  return state.openTabs.map((t, i) => (i === activeTabIndex ? { ...t, content: contentOf(t), isDirty } : t));
}

export const createDocumentActions: DocumentActionsFactory = ({ set, get, editorStore, text: documentText, lifecycle = new VaultLifecycle() }) => {
  const editorNow = () => editorStore.getState().editor;
  const indexOf = (path: string) => get().openTabs.findIndex((t) => t.path === path);
  const snapshot = () => snapshotActiveTab(get(), editorNow(), documentText) ?? get().openTabs;

  // While an "Unsaved changes" question is open the autosave timer does not write: the answer
  // decides. A firing in that time is remembered and carried out once the question is settled.
  let questionsOpen = 0;
  let deferredAutosave = false;

  // Files with a write on its way, and those whose change report came in meanwhile: what the
  // disk holds is known only once the write is done, so the report is looked at again then.
  const writing = new Map<string, number>();
  const recheck = new Set<string>();

  const switchTab = (index: number): void => {
    const { openTabs, activeTabIndex } = get();
    if (index < 0 || index >= openTabs.length || index === activeTabIndex) return;
    const editor = editorNow();
    const tabs = snapshot();
    const target = tabs[index];
    if (editor) showDocument(documentText, editor, target.content);
    set({ openTabs: tabs, activeTabIndex: index, currentFilePath: target.path, isDirty: target.isDirty });
  };

  const markDirty = (path: string, flag: boolean) =>
    set((s) => ({
      openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, isDirty: flag } : t)),
      isDirty: s.currentFilePath === path ? flag : s.isDirty,
    }));

  const countWrite = (path: string, step: 1 | -1) => {
    const left = (writing.get(path) ?? 0) + step;
    if (left > 0) writing.set(path, left);
    else writing.delete(path);
  };

  /**
   * Writes `text` as the document at `path`; answers null, or the failure's message. The flags
   * are cleared before the write so that an edit made while it is in flight sets them again and
   * survives, and a write that ends after another document is shown touches only its own tab.
   * The text written becomes the tab's record only if nothing newer was put there meanwhile.
   */
  const writeDocument = async (path: string, text: string): Promise<string | null> => {
    const mark = lifecycle.mark();
    noteWrite(path, text);
    markDirty(path, false);
    countWrite(path, 1);
    let failure: string | null = null;
    try {
      await invoke('write_file', { path, content: text });
    } catch (err) {
      console.error('Failed to save file:', err);
      failure = String(err);
    } finally {
      countWrite(path, -1);
    }
    // The file may have been renamed (or deleted) while the write was on its way.
    const now = lifecycle.follow(path, mark);
    if (now === null) return failure;
    if (failure !== null) markDirty(now, true);
    else set((s) => ({ openTabs: s.openTabs.map((t) => (t.path === now && !t.isDirty ? { ...t, content: text } : t)) }));
    // Only the last of overlapping writes decides: before it lands the disk is not settled.
    if (!writing.has(path) && recheck.delete(path)) void reloadFromDisk(now);
    return failure;
  };

  /** Writes the shown document if it is dirty; false only when the write failed. */
  const save = async (): Promise<boolean> => {
    const editor = editorNow();
    const { currentFilePath: path, isDirty } = get();
    if (path === null || !isDirty || !editor) return true;
    // A rename or deletion of the file is under way: write where the document is afterwards.
    const moving = lifecycle.whenSettled(path);
    if (moving) {
      await moving;
      return save();
    }
    flushPendingEdits();
    return (await writeDocument(path, documentText.getMarkdown(editor))) === null;
  };

  /** Writes every dirty document; answers those that could not be written. */
  const saveAllDirty = async (): Promise<SaveFailure[]> => {
    await lifecycle.allSettled();
    const failures: SaveFailure[] = [];
    // A second round takes what was typed while the first was writing.
    for (let round = 0; round < 2; round++) {
      const dirty = snapshot().filter((t) => t.isDirty && !failures.some((f) => f.path === t.path));
      if (dirty.length === 0) break;
      for (const tab of dirty) {
        const failure = await writeDocument(tab.path, tab.content);
        if (failure !== null) failures.push({ path: tab.path, name: tab.name, message: failure });
      }
    }
    return failures;
  };

  /**
   * Takes over what another program wrote to `path`. `reportedAt`: when the watcher reported
   * the change; the page's own writes of that time are then recognised by their text.
   */
  const reloadFromDisk = async (path: string, reportedAt?: number): Promise<void> => {
    const before = get().openTabs.find((t) => t.path === path);
    if (!before || before.isDirty) return;
    if (writing.has(path)) {
      recheck.add(path);
      return;
    }
    const generation = lifecycle.generation;
    let text: string;
    try {
      text = await invoke('read_file', { path });
    } catch (err) {
      console.error('Failed to reload externally-changed file:', err);
      return;
    }
    if (generation !== lifecycle.generation) return;
    if (writing.has(path)) {
      recheck.add(path);
      return;
    }
    // Unsaved changes always win, also those made while the file was being read.
    const tab = get().openTabs.find((t) => t.path === path);
    if (!tab || tab.isDirty || tab.content === text) return;
    if (reportedAt !== undefined && isOwnEcho(path, text, reportedAt)) return;
    const editor = editorNow();
    if (get().currentFilePath === path && editor) {
      documentText.setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
    }
    set((s) => ({ openTabs: s.openTabs.map((t) => (t.path === path ? { ...t, content: text } : t)) }));
  };

  const saveCurrentFile = async (): Promise<void> => {
    if (questionsOpen > 0) {
      deferredAutosave = true;
      return;
    }
    await save();
  };

  const askToSave = async (name: string): Promise<UnsavedAnswer> => {
    questionsOpen++;
    try {
      return await askSaveBeforeClosing(name);
    } finally {
      questionsOpen--;
    }
  };

  /** Carries out an autosave that came while a question was open, once none is. */
  const settleDeferredAutosave = async () => {
    if (deferredAutosave && questionsOpen === 0) {
      deferredAutosave = false;
      await save();
    }
  };

  const closeTab = async (index: number): Promise<boolean> => {
    const asked = get().openTabs[index];
    if (index < 0 || !asked) return false;
    const path = asked.path;
    const answer: UnsavedAnswer = asked.isDirty ? await askToSave(asked.name) : 'discard';
    // The question may have taken a while: find the tab and the shown document afresh.
    const activeBefore = get().openTabs[get().activeTabIndex]?.path ?? null;
    if (answer === 'cancel' || indexOf(path) < 0) {
      await settleDeferredAutosave();
      return false;
    }
    if (answer === 'save') {
      if (get().currentFilePath !== path) switchTab(indexOf(path));
      // A document whose changes could not be written stays open rather than losing them.
      if (!(await save()) || indexOf(path) < 0) return false;
    }
    const tabs = snapshot();
    const removed = tabs.findIndex((t) => t.path === path);
    const active = activeBefore === null ? get().activeTabIndex : tabs.findIndex((t) => t.path === activeBefore);
    set(removeTab(tabs, removed, active, get().currentFilePath, editorNow(), documentText));
    await settleDeferredAutosave();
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
      const generation = lifecycle.generation;
      let text: string;
      try {
        text = await invoke('read_file', { path });
      } catch (err) {
        console.error('Failed to open file:', err);
        return;
      }
      // Another vault was opened meanwhile: this document belongs to the one before.
      if (generation !== lifecycle.generation) return;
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
      showDocument(documentText, editor, text);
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

    externalReloadFile: reloadFromDisk,

    saveAllDirty,
  };
};

/**
 * Answers `md-changed` (payload: the changed files' paths). Every reported file of an open,
 * clean document is read: the page's own write is recognised by its text, so that another
 * program's change in the same report or echo window is not taken for it.
 */
export function handleMdChanged(store: StoreApi<WorkspaceState>, paths: unknown): void {
  const now = Date.now();
  const list = Array.isArray(paths) ? paths : [];
  for (const path of list) {
    if (typeof path !== 'string') continue;
    void store.getState().externalReloadFile(path, now);
  }
}

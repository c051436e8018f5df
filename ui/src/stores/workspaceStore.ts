import type { StoreApi } from 'zustand/vanilla';
import { invoke, message, type VaultEntry } from '../bridge';
import { createDocumentActions, type DocumentActionsFactory } from './documentActions';
import { pageDocumentText, type DocumentText } from './documentText';
import { emptyEditor, focusEditorSoon } from './editorDocument';
import { editorStore as pageEditorStore, type EditorState } from './editorStore';
import { confirmDialog } from '../services/confirmDialog';
import { baseName, joinPath, parentOf, withLastSegment } from './paths';
import { reportSaveFailures } from './saveNotice';
import { createStore, useSelector } from '../services/store';
import { removeTab } from './tabRemoval';
import { isWithin, rebase, VaultLifecycle } from './vaultLifecycle';
import type { Tab, TreeEntry, VaultActions, WorkspaceData, WorkspaceState } from './workspaceTypes';

export type { Tab, TreeEntry, WorkspaceData, WorkspaceState } from './workspaceTypes';

export const initialWorkspace: WorkspaceData = {
  vaultPath: null,
  fileTree: [],
  currentFilePath: null,
  isDirty: false,
  openTabs: [],
  activeTabIndex: -1,
  pendingRestorePaths: [],
  pendingRestoreActiveIndex: -1,
};

export function copyListing(entries: readonly VaultEntry[]): TreeEntry[] {
  return entries.map((e) => ({
    name: e.name,
    path: e.path,
    is_dir: e.is_dir,
    isDir: e.is_dir,
    children: e.children ? copyListing(e.children) : e.children,
  }));
}

export interface WorkspaceOptions {
  editorStore?: StoreApi<EditorState>;
  documentActions?: DocumentActionsFactory;
  /** The editor's document functions; the page's are handed over at start-up. */
  text?: DocumentText;
}

type Set = StoreApi<WorkspaceState>['setState'];
type Get = () => WorkspaceState;

/** Removes every tab at `paths` by the tab-removal rule, one after another from the right. */
function removeTabs(state: WorkspaceData, paths: ReadonlySet<string>, editor: EditorState['editor'], text: DocumentText) {
  let result = {
    openTabs: state.openTabs,
    activeTabIndex: state.activeTabIndex,
    currentFilePath: state.currentFilePath,
    isDirty: state.isDirty,
  };
  for (let i = state.openTabs.length - 1; i >= 0; i--) {
    if (!paths.has(state.openTabs[i].path)) continue;
    result = removeTab(result.openTabs, i, result.activeTabIndex, result.currentFilePath, editor, text);
  }
  return result;
}

/** The entry at `path` in the tree, if it is listed. */
function findEntry(entries: readonly TreeEntry[], path: string): TreeEntry | null {
  for (const e of entries) {
    if (e.path === path) return e;
    if (e.isDir && isWithin(path, e.path)) return findEntry(e.children ?? [], path);
  }
  return null;
}

async function tellUser(text: string): Promise<void> {
  console.warn('Not moved:', text);
  try {
    await message(text, { title: 'Move', kind: 'info' });
  } catch {
    /* the console line stays */
  }
}

/** Asks before a folder's deletion throws away unsaved changes of documents inside it. */
async function confirmDiscard(folder: string, dirty: readonly Tab[]): Promise<boolean> {
  const names = dirty.map((t) => `"${t.name}"`).join(', ');
  return confirmDialog(`"${baseName(folder)}" holds documents with unsaved changes (${names}). Delete it and discard them?`, {
    title: 'Unsaved changes',
    kind: 'warning',
    okLabel: 'Delete',
    cancelLabel: 'Cancel',
  });
}

function vaultActions(set: Set, get: Get, editors: StoreApi<EditorState>, text: DocumentText, lifecycle: VaultLifecycle): VaultActions {
  // Each openVault takes a ticket; a listing that finishes after a newer vault was asked for
  // (or after the vault changed under a refresh) is dropped instead of overwriting the tree.
  let ticket = 0;

  const refreshTree = async (): Promise<void> => {
    const { vaultPath } = get();
    if (vaultPath === null) return;
    const mine = ticket;
    try {
      const listing = await invoke('list_vault', { path: vaultPath });
      if (mine !== ticket || get().vaultPath !== vaultPath) return;
      set({ fileTree: copyListing(listing) });
    } catch (err) {
      console.error('Failed to refresh tree:', err);
    }
  };


  /** Whether something is at `path`: listed in the tree, or a file that can be read. */
  const exists = async (path: string): Promise<boolean> => {
    if (findEntry(get().fileTree, path)) return true;
    try {
      await invoke('read_file', { path });
      return true;
    } catch {
      return false;
    }
  };

  /**
   * Renames or moves an entry to `newPath`; documents open inside it follow. What is already at
   * `newPath` is never replaced without asking: a note only when the user agrees (its tab is
   * closed), a folder never.
   */
  const relocate = async (path: string, newPath: string): Promise<void> => {
    if (newPath === path || isWithin(newPath, path)) return;
    const sameEntry = newPath.toLowerCase() === path.toLowerCase();
    if (!sameEntry && (await exists(newPath))) {
      if (findEntry(get().fileTree, newPath)?.isDir) {
        await tellUser(`A folder named "${baseName(newPath)}" is already there. Nothing was moved.`);
        return;
      }
      const replace = await confirmDialog(`"${baseName(newPath)}" already exists in "${baseName(parentOf(newPath))}". Replace it?`, {
        title: 'Replace note',
        kind: 'warning',
        okLabel: 'Replace',
        cancelLabel: 'Cancel',
      });
      if (!replace) return;
      // Unsaved changes of the note being replaced are not dropped unasked: its tab is closed
      // first, with the usual question, and Cancel there leaves everything as it was.
      const replacedTab = get().openTabs.findIndex((t) => t.path === newPath);
      if (replacedTab >= 0 && get().openTabs[replacedTab].isDirty && !(await get().closeTab(replacedTab))) return;
    }
    const end = lifecycle.begin(path, newPath);
    try {
      await invoke('rename_file', { oldPath: path, newPath });
    } catch (err) {
      end(false);
      console.error('Failed to rename:', err);
      return;
    }
    // A replaced note's tab goes; documents inside the moved entry follow it.
    if (!sameEntry && get().openTabs.some((t) => t.path === newPath)) set(removeTabs(get(), new Set([newPath]), editors.getState().editor, text));
    const { openTabs, currentFilePath } = get();
    const moved = (p: string) => (isWithin(p, path) ? rebase(p, path, newPath) : p);
    const update: Partial<WorkspaceData> = {};
    if (openTabs.some((t) => isWithin(t.path, path))) {
      update.openTabs = openTabs.map((t) => (isWithin(t.path, path) ? { ...t, path: moved(t.path), name: baseName(moved(t.path)) } : t));
    }
    if (currentFilePath !== null && isWithin(currentFilePath, path)) update.currentFilePath = moved(currentFilePath);
    if (Object.keys(update).length > 0) set(update);
    end(true);
    await refreshTree();
  };

  return {
    setDirty: (flag) => {
      const { openTabs, activeTabIndex, isDirty } = get();
      if (activeTabIndex < 0 || activeTabIndex >= openTabs.length) {
        if (isDirty !== flag) set({ isDirty: flag });
        return;
      }
      // Every keystroke marks the document dirty: when nothing changes, no subscriber is woken
      // and no view redraws.
      if (isDirty === flag && openTabs[activeTabIndex].isDirty === flag) return;
      const tabs = openTabs.map((t, i) => (i === activeTabIndex ? { ...t, isDirty: flag } : t));
      set({ isDirty: flag, openTabs: tabs });
    },

    setPendingRestore: (paths, activeIndex) =>
      set({ pendingRestorePaths: [...paths], pendingRestoreActiveIndex: activeIndex }),

    clearPendingRestore: () => set({ pendingRestorePaths: [], pendingRestoreActiveIndex: -1 }),

    openVault: async (path) => {
      const mine = ++ticket;
      let listing: VaultEntry[];
      try {
        listing = await invoke('list_vault', { path });
      } catch (err) {
        console.error('Failed to open vault:', err);
        return;
      }
      if (mine !== ticket) return;
      // The vault being left keeps nothing unwritten; if a document cannot be written, it stays.
      const failures = await get().saveAllDirty();
      if (failures.length > 0) {
        reportSaveFailures('Another vault was not opened because these documents could not be saved', failures);
        return;
      }
      if (mine !== ticket) return;
      const { editor } = editors.getState();
      if (editor) emptyEditor(editor);
      lifecycle.generation++;
      set({
        vaultPath: path,
        fileTree: copyListing(listing),
        currentFilePath: null,
        openTabs: [],
        activeTabIndex: -1,
        isDirty: false,
        // Documents queued for the vault before are not opened in this one.
        pendingRestorePaths: [],
        pendingRestoreActiveIndex: -1,
      });
      try {
        await invoke('watch_vault', { path });
      } catch (err) {
        console.warn('Failed to start vault watcher:', err);
      }
    },

    refreshTree,

    createFile: async (parentPath, name) => {
      const fileName = name.endsWith('.md') ? name : `${name}.md`;
      const path = joinPath(parentPath, fileName);
      try {
        await invoke('create_file', { path });
      } catch (err) {
        console.error('Failed to create file:', err);
        return;
      }
      await refreshTree();
      await get().openFile(path);
      // A new note is for writing in: the keyboard goes to it.
      if (get().currentFilePath === path) focusEditorSoon(editors, text);
    },

    createFolder: async (parentPath, name) => {
      try {
        await invoke('create_folder', { path: joinPath(parentPath, name) });
      } catch (err) {
        console.error('Failed to create folder:', err);
        return;
      }
      await refreshTree();
    },

    renameEntry: (path, newName) => relocate(path, withLastSegment(path, newName)),

    moveEntry: (path, folder) => relocate(path, joinPath(folder, baseName(path))),

    deleteEntry: async (path) => {
      // The file itself was confirmed by name; documents inside a folder were not.
      const dirtyInside = get().openTabs.filter((t) => t.path !== path && t.isDirty && isWithin(t.path, path));
      if (dirtyInside.length > 0 && !(await confirmDiscard(path, dirtyInside))) return;
      const end = lifecycle.begin(path, null);
      try {
        await invoke('delete_file', { path });
      } catch (err) {
        end(false);
        console.error('Failed to delete:', err);
        return;
      }
      const gone = new Set(get().openTabs.filter((t) => isWithin(t.path, path)).map((t) => t.path));
      if (gone.size > 0) set(removeTabs(get(), gone, editors.getState().editor, text));
      end(true);
      await refreshTree();
    },
  };
}

export function createWorkspaceStore(options: WorkspaceOptions = {}): StoreApi<WorkspaceState> {
  const editors = options.editorStore ?? pageEditorStore;
  const documents = options.documentActions ?? createDocumentActions;
  const text = options.text ?? pageDocumentText;
  const lifecycle = new VaultLifecycle();
  return createStore<WorkspaceState>()((set, get) => ({
    ...initialWorkspace,
    ...vaultActions(set, get, editors, text, lifecycle),
    ...documents({ set, get, editorStore: editors, text, lifecycle }),
  }));
}

export const workspaceStore = createWorkspaceStore();

export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  return useSelector(workspaceStore, select);
}

import type { StoreApi } from 'zustand/vanilla';
import { invoke, type VaultEntry } from '../bridge';
import { createDocumentActions, type DocumentActionsFactory } from './documentActions';
import { emptyEditor } from './editorDocument';
import { editorStore as pageEditorStore, type EditorState } from './editorStore';
import { baseName, joinPath, withLastSegment } from './paths';
import { createStore, useSelector } from './store';
import { removeTab } from './tabRemoval';
import type { TreeEntry, VaultActions, WorkspaceData, WorkspaceState } from './workspaceTypes';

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
}

type Set = StoreApi<WorkspaceState>['setState'];
type Get = () => WorkspaceState;

function vaultActions(set: Set, get: Get, editors: StoreApi<EditorState>): VaultActions {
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

  return {
    setDirty: (flag) => {
      const { openTabs, activeTabIndex } = get();
      if (activeTabIndex < 0 || activeTabIndex >= openTabs.length) {
        set({ isDirty: flag });
        return;
      }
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
      const { editor } = editors.getState();
      if (editor) emptyEditor(editor);
      set({
        vaultPath: path,
        fileTree: copyListing(listing),
        currentFilePath: null,
        openTabs: [],
        activeTabIndex: -1,
        isDirty: false,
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

    renameEntry: async (path, newName) => {
      const newPath = withLastSegment(path, newName);
      try {
        await invoke('rename_file', { oldPath: path, newPath });
      } catch (err) {
        console.error('Failed to rename:', err);
        return;
      }
      const { openTabs, currentFilePath } = get();
      const update: Partial<WorkspaceData> = {};
      if (openTabs.some((t) => t.path === path)) {
        update.openTabs = openTabs.map((t) => (t.path === path ? { ...t, path: newPath, name: baseName(newPath) } : t));
      }
      if (currentFilePath === path) update.currentFilePath = newPath;
      if (Object.keys(update).length > 0) set(update);
      await refreshTree();
    },

    deleteEntry: async (path) => {
      try {
        await invoke('delete_file', { path });
      } catch (err) {
        console.error('Failed to delete:', err);
        return;
      }
      const { openTabs, activeTabIndex, currentFilePath } = get();
      const index = openTabs.findIndex((t) => t.path === path);
      if (index >= 0) {
        set(removeTab(openTabs, index, activeTabIndex, currentFilePath, editors.getState().editor));
      }
      await refreshTree();
    },
  };
}

export function createWorkspaceStore(options: WorkspaceOptions = {}): StoreApi<WorkspaceState> {
  const editors = options.editorStore ?? pageEditorStore;
  const documents = options.documentActions ?? createDocumentActions;
  return createStore<WorkspaceState>()((set, get) => ({
    ...initialWorkspace,
    ...vaultActions(set, get, editors),
    ...documents({ set, get, editorStore: editors }),
  }));
}

export const workspaceStore = createWorkspaceStore();

export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  return useSelector(workspaceStore, select);
}

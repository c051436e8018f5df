// Subscriptions that live as long as the page: persisting the session, and the watcher's events.
import type { StoreApi } from 'zustand/vanilla';
import { listen } from '../bridge';
import { handleMdChanged } from './documentActions';
import { saveSession } from './session';
import type { Tab, WorkspaceState } from './workspaceTypes';

const samePaths = (a: readonly Tab[], b: readonly Tab[]) => a.length === b.length && a.every((t, i) => t.path === b[i].path);

/**
 * Writes the session file whenever what it stores changes: the vault, the tabs' paths and order,
 * the active tab. A keystroke changes a tab's record but none of these, and writes nothing.
 */
export function persistWorkspace(
  store: StoreApi<WorkspaceState>,
  save: typeof saveSession = saveSession,
): () => void {
  return store.subscribe((state, previous) => {
    if (
      state.vaultPath !== previous.vaultPath ||
      !samePaths(state.openTabs, previous.openTabs) ||
      state.activeTabIndex !== previous.activeTabIndex
    ) {
      void save(
        state.vaultPath,
        state.openTabs.map((t) => t.path),
        state.activeTabIndex,
      );
    }
  });
}

export function subscribeWatcherEvents(store: StoreApi<WorkspaceState>): void {
  try {
    listen('vault-changed', () => {
      void store.getState().refreshTree();
    });
    listen<unknown>('md-changed', (paths) => handleMdChanged(store, paths));
  } catch {
    // Without events the page still works; the tree just does not follow the disk.
  }
}

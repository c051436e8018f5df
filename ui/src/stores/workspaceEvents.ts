// Subscriptions that live as long as the page: persisting the session, and the watcher's events.
import type { StoreApi } from 'zustand/vanilla';
import { listen } from '../bridge';
import { handleMdChanged } from './documentActions';
import { saveSession } from './session';
import type { WorkspaceState } from './workspaceTypes';

export function persistWorkspace(
  store: StoreApi<WorkspaceState>,
  save: typeof saveSession = saveSession,
): () => void {
  return store.subscribe((state, previous) => {
    if (
      state.vaultPath !== previous.vaultPath ||
      state.openTabs !== previous.openTabs ||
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

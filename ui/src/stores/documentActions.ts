// The document actions of the workspace (open, switch, cycle, close, save, reload after an
// outside change). Only the hook points live here until the tab lifecycle lands: the vault
// actions and the start-up code call them by these names.
import type { StoreApi } from 'zustand/vanilla';
import type { EditorState } from './editorStore';
import type { DocumentActions, WorkspaceState } from './workspaceTypes';

export interface DocumentContext {
  set: StoreApi<WorkspaceState>['setState'];
  get: () => WorkspaceState;
  editorStore: StoreApi<EditorState>;
}

export type DocumentActionsFactory = (ctx: DocumentContext) => DocumentActions;

export const createDocumentActions: DocumentActionsFactory = () => ({
  openFile: async () => {},
  switchTab: () => {},
  cycleTab: () => {},
  closeTab: async () => false,
  saveCurrentFile: async () => {},
  externalReloadFile: async () => {},
});

/** Answers `md-changed` (payload: the changed files' paths). */
export function handleMdChanged(_store: StoreApi<WorkspaceState>, _paths: unknown): void {}

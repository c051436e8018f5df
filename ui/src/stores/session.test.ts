import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { createEditorStore } from './editorStore';
import {
  createVaultFolder,
  defaultVaultPath,
  listRecentVaults,
  loadSession,
  resetSessionFile,
  saveSession,
  SESSION_FILE,
} from './session';
import { persistWorkspace } from './workspaceEvents';
import { createWorkspaceStore } from './workspaceStore';

let shell: FakeShell;
beforeEach(() => {
  resetSessionFile();
  shell = new FakeShell().install();
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

describe('session file', () => {
  it('keeps recent vaults most recent first, without duplicates, at most ten', async () => {
    const store = createWorkspaceStore({ editorStore: createEditorStore() });
    persistWorkspace(store);
    const vaults = Array.from({ length: 11 }, (_, i) => `/v${i}`);
    shell.add(...vaults.map((v) => `${v}/`));
    for (const v of ['/v0', '/v1', '/v0']) await store.getState().openVault(v);
    await settle();
    expect(await listRecentVaults()).toEqual(['/v0', '/v1']);
    for (const v of vaults) await store.getState().openVault(v);
    await settle();
    const recent = await listRecentVaults();
    expect(recent).toEqual(vaults.slice(1).reverse());
    expect(shell.stores.get(SESSION_FILE)).toMatchObject({ vaultPath: '/v10', openTabPaths: [], activeTabIndex: -1 });
    expect(shell.callsOf('store.save').length).toBeGreaterThan(0);
  });

  it('writes tab paths and the active index when they change, not when a tab is typed in', async () => {
    const store = createWorkspaceStore({ editorStore: createEditorStore() });
    const save = vi.fn(async () => {});
    persistWorkspace(store, save);
    store.setState({ isDirty: true, fileTree: [] });
    expect(save).not.toHaveBeenCalled();
    store.setState({
      vaultPath: '/v',
      openTabs: [{ path: '/v/a.md', name: 'a.md', isDirty: false, content: '' }],
      activeTabIndex: 0,
    });
    // Typing changes the tab's record but nothing the session file stores.
    store.getState().setDirty(true);
    store.setState((s) => ({ openTabs: s.openTabs.map((t) => ({ ...t, content: 'typed' })) }));
    expect(save.mock.calls).toEqual([['/v', ['/v/a.md'], 0]]);
    store.setState((s) => ({ openTabs: [...s.openTabs, { path: '/v/b.md', name: 'b.md', isDirty: false, content: '' }] }));
    store.setState((s) => ({ openTabs: [...s.openTabs].reverse(), activeTabIndex: 1 }));
    expect(save.mock.calls.slice(1)).toEqual([
      ['/v', ['/v/a.md', '/v/b.md'], 0],
      ['/v', ['/v/b.md', '/v/a.md'], 1],
    ]);
  });

  it('a closed vault is saved as null and leaves the recent list alone', async () => {
    await saveSession('/a', ['/a/x.md'], 0);
    await saveSession(null, [], -1);
    expect(await loadSession()).toEqual({ vaultPath: null, openTabPaths: [], activeTabIndex: -1, recentVaults: ['/a'] });
  });

  it('gives the defaults and one warning when the file cannot be read', async () => {
    shell.brokenStores.add(SESSION_FILE);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await loadSession()).toEqual({ vaultPath: null, openTabPaths: [], activeTabIndex: -1, recentVaults: [] });
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe('Failed to load session, using defaults:');
    expect(await listRecentVaults()).toEqual([]);
  });

  it('replaces values of the wrong kind by their defaults', async () => {
    shell.stores.set(SESSION_FILE, { vaultPath: 3, openTabPaths: 'x', activeTabIndex: 1.5, recentVaults: ['/a', 2] });
    expect(await loadSession()).toEqual({ vaultPath: null, openTabPaths: [], activeTabIndex: -1, recentVaults: [] });
  });

  it('reports a failed write on the console and carries on', async () => {
    shell.fail('store.set');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await saveSession('/a', [], -1);
    expect(error).toHaveBeenCalledWith('Failed to save session:', 'store.set failed');
  });
});

describe('vault folder helpers', () => {
  it.each([
    ['/home/u/Documents', '/home/u/Documents/Dravo'],
    ['/home/u/Documents/', '/home/u/Documents/Dravo'],
    ['C:\\Users\\u\\Documents', 'C:\\Users\\u\\Documents\\Dravo'],
    ['C:\\Users\\u\\Documents\\', 'C:\\Users\\u\\Documents\\Dravo'],
    [null, ''],
  ])('the default vault of documents folder %s is %s', async (documents, expected) => {
    shell.documents = documents;
    expect(await defaultVaultPath()).toBe(expected);
  });

  it('createVaultFolder accepts an existing folder and reports a failure', async () => {
    shell.add('/home/u/Documents/Dravo/');
    expect(await createVaultFolder('/home/u/Documents/Dravo')).toBe(true);
    shell.add(['/f', 'a file']);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await createVaultFolder('/f')).toBe(false);
    expect(error.mock.calls[0][0]).toBe('Failed to create vault directory:');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { createEditorStore } from '../stores/editorStore';
import { resetSessionFile, SESSION_FILE } from '../stores/session';
import { createWorkspaceStore } from '../stores/workspaceStore';
import { handleOpenFile, handleOpenFolder, restoreWorkspace, type StartupFlags, type View } from './startup';

let shell: FakeShell;
beforeEach(() => {
  resetSessionFile();
  shell = new FakeShell().install();
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

function start() {
  const store = createWorkspaceStore({ editorStore: createEditorStore() });
  const flags: StartupFlags = { openFile: false, cancelled: false };
  const views: View[] = [];
  return { store, flags, views, setView: (v: View) => views.push(v) };
}

const saved = (session: Record<string, unknown>) => shell.stores.set(SESSION_FILE, session);

describe('restoring the last workspace', () => {
  it.each([
    ['no session file', undefined],
    ['a deleted vault', { vaultPath: '/gone', openTabPaths: ['/gone/a.md'], activeTabIndex: 0 }],
  ])('shows the welcome screen for %s', async (_, session) => {
    if (session) saved(session);
    const { store, flags, views, setView } = start();
    await restoreWorkspace(flags, setView, store);
    expect(views).toEqual(['welcome']);
    expect(store.getState().vaultPath).toBeNull();
  });

  it.each([
    // saved tabs, saved active index, files still there → queued, active among the queued
    { tabs: ['a', 'b', 'c'], active: 2, exist: ['a', 'b', 'c'], queued: ['a', 'b', 'c'], index: 2 },
    { tabs: ['a', 'b', 'c'], active: 2, exist: ['a', 'c'], queued: ['a', 'c'], index: 1 },
    { tabs: ['a', 'b', 'c'], active: 2, exist: ['a'], queued: ['a'], index: 0 },
    { tabs: ['a', 'b'], active: -1, exist: ['a', 'b'], queued: ['a', 'b'], index: 0 },
    { tabs: ['a', 'b'], active: 1, exist: [], queued: [], index: -1 },
  ])('reopens the vault and queues the tabs that still exist: $exist of $tabs', async ({ tabs, active, exist, queued, index }) => {
    shell.add('/v/', ...exist.map((n): [string, string] => [`/v/${n}.md`, n]));
    saved({ vaultPath: '/v', openTabPaths: tabs.map((n) => `/v/${n}.md`), activeTabIndex: active });
    const { store, flags, views, setView } = start();
    await restoreWorkspace(flags, setView, store);
    expect(views).toEqual(['editor']);
    expect(store.getState()).toMatchObject({
      vaultPath: '/v',
      pendingRestorePaths: queued.map((n) => `/v/${n}.md`),
      pendingRestoreActiveIndex: index,
    });
  });

  it('an open-file request during the file probes wins: its folder becomes the vault and only it opens', async () => {
    shell.add(['/v/a.md', ''], ['/v/b.md', ''], ['/other/x.md', '']);
    saved({ vaultPath: '/v', openTabPaths: ['/v/a.md', '/v/b.md'], activeTabIndex: 1 });
    const { store, flags, views, setView } = start();
    shell.hold('read_file');
    const restoring = restoreWorkspace(flags, setView, store);
    await settle();
    expect(shell.waiting('read_file')).toBe(1);
    await handleOpenFile('/other/x.md', flags, setView, store);
    shell.release('read_file');
    await restoring;
    expect(views).toEqual(['editor']);
    expect(store.getState()).toMatchObject({ vaultPath: '/other', pendingRestorePaths: ['/other/x.md'], pendingRestoreActiveIndex: 0 });
    expect(shell.callsOf('read_file')).toHaveLength(1);
  });

  it('an open-file request before the session is read stops the restoration at once', async () => {
    shell.add(['/v/a.md', ''], ['/w/x.md', '']);
    saved({ vaultPath: '/v', openTabPaths: ['/v/a.md'], activeTabIndex: 0 });
    shell.hold('store.load');
    const { store, flags, views, setView } = start();
    const restoring = restoreWorkspace(flags, setView, store);
    await handleOpenFile('/w/x.md', flags, setView, store);
    shell.release('store.load');
    await restoring;
    expect(views).toEqual(['editor']);
    expect(shell.callsOf('list_vault').map((a) => a.path)).toEqual(['/w']);
  });

  it('stops when the root goes away during the probes', async () => {
    shell.add(['/v/a.md', ''], ['/v/b.md', '']);
    saved({ vaultPath: '/v', openTabPaths: ['/v/a.md', '/v/b.md'], activeTabIndex: 0 });
    const { store, flags, views, setView } = start();
    shell.hold('read_file');
    const restoring = restoreWorkspace(flags, setView, store);
    await settle();
    flags.cancelled = true;
    shell.release('read_file');
    await restoring;
    expect(views).toEqual([]);
    expect(store.getState().pendingRestorePaths).toEqual([]);
  });

  it('falls back to the welcome screen when restoring throws', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store, flags, views } = start();
    const setView = (v: View) => {
      if (v === 'editor') throw new Error('boom');
      views.push(v);
    };
    shell.add('/v/');
    saved({ vaultPath: '/v', openTabPaths: [], activeTabIndex: -1 });
    await restoreWorkspace(flags, setView, store);
    expect(views).toEqual(['welcome']);
    expect(error).toHaveBeenCalledWith('Failed to restore session:', expect.any(Error));
  });
});

describe('open-file requests', () => {
  it('a file in the open vault is queued without opening the vault again', async () => {
    shell.add(['/v/a.md', '']);
    const { store, flags, views, setView } = start();
    await store.getState().openVault('/v');
    await handleOpenFile('/v/a.md', flags, setView, store);
    expect(shell.callsOf('list_vault')).toHaveLength(1);
    expect(store.getState().pendingRestorePaths).toEqual(['/v/a.md']);
    expect(views).toEqual(['editor']);
  });

  it('a file below the open vault makes its own folder the vault', async () => {
    shell.add(['/v/sub/a.md', '']);
    const { store, flags, setView } = start();
    await store.getState().openVault('/v');
    await handleOpenFile('/v/sub/a.md', flags, setView, store);
    expect(store.getState().vaultPath).toBe('/v/sub');
  });

  it.each([[''], [null], [42]])('ignores the payload %j', async (payload) => {
    const { store, flags, views, setView } = start();
    await handleOpenFile(payload, flags, setView, store);
    expect(flags.openFile).toBe(false);
    expect(views).toEqual([]);
  });
});

describe('open-folder requests', () => {
  it('a folder handed over before the session is read becomes the vault; the saved one is not restored', async () => {
    shell.add(['/v/a.md', ''], ['/w/x.md', '']);
    saved({ vaultPath: '/v', openTabPaths: ['/v/a.md'], activeTabIndex: 0 });
    shell.hold('store.load');
    const { store, flags, views, setView } = start();
    const restoring = restoreWorkspace(flags, setView, store);
    await handleOpenFolder('/w', flags, setView, store);
    shell.release('store.load');
    await restoring;
    expect(views).toEqual(['editor']);
    expect(shell.callsOf('list_vault').map((a) => a.path)).toEqual(['/w']);
    expect(store.getState()).toMatchObject({ vaultPath: '/w', openTabs: [], pendingRestorePaths: [] });
  });

  it('the open vault handed over again keeps its tabs, unsaved ones included', async () => {
    shell.add(['/v/a.md', 'A']);
    const { store, flags, views, setView } = start();
    await store.getState().openVault('/v');
    store.setState({ openTabs: [{ path: '/v/a.md', name: 'a.md', content: 'A changed', isDirty: true }], activeTabIndex: 0 });
    await handleOpenFolder('/v', flags, setView, store);
    expect(shell.callsOf('list_vault')).toHaveLength(1);
    expect(store.getState().openTabs).toMatchObject([{ path: '/v/a.md', content: 'A changed', isDirty: true }]);
    expect(views).toEqual(['editor']);
  });

  it('a folder that cannot be listed leaves the welcome screen as it was', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell.fail('list_vault');
    const { store, flags, views, setView } = start();
    await handleOpenFolder('/gone', flags, setView, store);
    expect(store.getState().vaultPath).toBeNull();
    expect(views).toEqual([]);
  });

  it.each([[''], [null], [42]])('ignores the payload %j', async (payload) => {
    const { store, flags, views, setView } = start();
    await handleOpenFolder(payload, flags, setView, store);
    expect(flags.openFile).toBe(false);
    expect(views).toEqual([]);
  });
});

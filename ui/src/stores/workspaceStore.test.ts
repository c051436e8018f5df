import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { documentText } from '../editor';
import { fakeEditor } from '../../test-support/fakeEditor';
import { createEditorStore } from './editorStore';
import { removeTab } from './tabRemoval';
import { subscribeWatcherEvents } from './workspaceEvents';
import { createWorkspaceStore } from './workspaceStore';
import { saveNoticeStore } from './saveNotice';
import type { SaveFailure, Tab } from './workspaceTypes';

const tab = (name: string, isDirty = false): Tab => ({ path: `/v/${name}`, name, isDirty, content: `# ${name}` });

let shell: FakeShell;
let errors: ReturnType<typeof vi.spyOn>;
let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  shell = new FakeShell().install();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

function setup(tabs: Tab[] = [], active = -1, closeTab: (index: number) => Promise<boolean> = async () => false) {
  const editors = createEditorStore();
  const { editor, contents } = fakeEditor();
  editors.getState().setEditor(editor);
  const openFile = vi.fn(async (_path: string) => {});
  const saveAllDirty = vi.fn(async (): Promise<SaveFailure[]> => []);
  const store = createWorkspaceStore({
    editorStore: editors,
    text: documentText,
    documentActions: () => ({
      openFile,
      switchTab: () => {},
      cycleTab: () => {},
      closeTab,
      saveCurrentFile: async () => {},
      externalReloadFile: async () => {},
      saveAllDirty,
    }),
  });
  const current = tabs[active];
  store.setState({
    vaultPath: '/v',
    openTabs: tabs,
    activeTabIndex: active,
    currentFilePath: current?.path ?? null,
    isDirty: current?.isDirty ?? false,
  });
  return { store, contents, openFile, saveAllDirty };
}

describe('tab removal', () => {
  const [a, b, c] = [tab('a.md'), tab('b.md', true), tab('c.md')];
  it.each([
    // removed, active, shown, → active after, shown after, editor loads
    { r: 1, act: 1, shown: 'b.md', next: 1, path: 'c.md', loads: '# c.md' },
    { r: 2, act: 2, shown: 'c.md', next: 1, path: 'b.md', loads: '# b.md' },
    { r: 0, act: 2, shown: 'c.md', next: 1, path: 'c.md', loads: undefined },
    { r: 2, act: 0, shown: 'a.md', next: 0, path: 'a.md', loads: undefined },
    // the editor was switched to the removed tab only to save it: it is loaded again
    { r: 0, act: 2, shown: 'a.md', next: 1, path: 'c.md', loads: '# c.md' },
  ])('removing $r with $act active (showing $shown)', ({ r, act, shown, next, path, loads }) => {
    const { editor, contents } = fakeEditor();
    const result = removeTab([a, b, c], r, act, `/v/${shown}`, editor, documentText);
    expect(result.activeTabIndex).toBe(next);
    expect(result.currentFilePath).toBe(`/v/${path}`);
    expect(result.isDirty).toBe(path === 'b.md');
    expect(result.openTabs.map((t) => t.name)).toEqual(['a.md', 'b.md', 'c.md'].filter((_, i) => i !== r));
    expect(contents).toEqual(loads === undefined ? [] : [loads]);
  });

  it('removing the only tab empties the editor and resets the tab fields', () => {
    const { editor, contents } = fakeEditor();
    expect(removeTab([b], 0, 0, '/v/b.md', editor, documentText)).toEqual({
      openTabs: [],
      activeTabIndex: -1,
      currentFilePath: null,
      isDirty: false,
    });
    expect(contents).toEqual(['']);
  });
});

describe('setDirty', () => {
  it('marks the active tab in a new list', () => {
    const tabs = [tab('a.md'), tab('b.md')];
    const { store } = setup(tabs, 1);
    store.getState().setDirty(true);
    const s = store.getState();
    expect(s.isDirty).toBe(true);
    expect(s.openTabs).not.toBe(tabs);
    expect(s.openTabs.map((t) => t.isDirty)).toEqual([false, true]);
    expect(tabs[1].isDirty).toBe(false);
  });

  it('without an active tab changes only the flag', () => {
    const { store } = setup();
    const before = store.getState().openTabs;
    store.getState().setDirty(true);
    expect(store.getState().isDirty).toBe(true);
    expect(store.getState().openTabs).toBe(before);
  });

  it('wakes no subscriber while the flag already holds, and does when only the tab disagrees', () => {
    const { store } = setup([tab('a.md', true), tab('b.md')], 0);
    store.setState({ isDirty: true });
    const calls: unknown[] = [];
    const stop = store.subscribe((s) => calls.push(s));
    store.getState().setDirty(true);
    expect(calls).toHaveLength(0);
    store.setState({ activeTabIndex: 1 });
    calls.length = 0;
    store.getState().setDirty(true);
    expect(calls).toHaveLength(1);
    expect(store.getState().openTabs.map((t) => t.isDirty)).toEqual([true, true]);
    stop();
  });
});

describe('openVault', () => {
  it('lists the folder, writes the dirty documents, drops the tabs, empties the editor and watches it', async () => {
    shell.add(['/w/n.md', 'x'], '/w/sub/', ['/w/pics/p.png', '']);
    const { store, contents, saveAllDirty } = setup([tab('a.md', true)], 0);
    await store.getState().openVault('/w');
    expect(saveAllDirty).toHaveBeenCalledTimes(1);
    const s = store.getState();
    expect(s).toMatchObject({ vaultPath: '/w', openTabs: [], activeTabIndex: -1, currentFilePath: null, isDirty: false });
    expect(s.fileTree).toEqual([
      { name: 'n.md', path: '/w/n.md', is_dir: false, isDir: false, children: null },
      { name: 'sub', path: '/w/sub', is_dir: true, isDir: true, children: [] },
    ]);
    expect(contents).toEqual(['']);
    expect(shell.callsOf('watch_vault')).toEqual([{ path: '/w' }]);
    expect(shell.callsOf('write_file')).toEqual([]);
  });

  it('keeps the vault, its tabs and what is queued when a dirty document cannot be written first', async () => {
    shell.add('/w/');
    const tabs = [tab('a.md', true)];
    const { store, saveAllDirty } = setup(tabs, 0);
    store.getState().setPendingRestore(['/v/b.md'], 0);
    saveAllDirty.mockResolvedValueOnce([{ path: '/v/a.md', name: 'a.md', message: 'disk full' }]);
    await store.getState().openVault('/w');
    expect(store.getState()).toMatchObject({ vaultPath: '/v', openTabs: tabs, activeTabIndex: 0, pendingRestorePaths: ['/v/b.md'] });
    expect(saveNoticeStore.getState().notice?.failures).toEqual([{ path: '/v/a.md', name: 'a.md', message: 'disk full' }]);
    expect(shell.callsOf('watch_vault')).toEqual([]);
    saveNoticeStore.getState().dismiss();
  });

  it('drops what was queued for the vault before', async () => {
    shell.add('/w/');
    const { store } = setup();
    store.getState().setPendingRestore(['/v/b.md'], 0);
    await store.getState().openVault('/w');
    expect(store.getState()).toMatchObject({ pendingRestorePaths: [], pendingRestoreActiveIndex: -1 });
  });

  it('keeps the vault open before when the new one cannot be listed', async () => {
    const tabs = [tab('a.md')];
    const { store } = setup(tabs, 0);
    await store.getState().openVault('/gone');
    expect(store.getState()).toMatchObject({ vaultPath: '/v', openTabs: tabs, activeTabIndex: 0 });
    expect(errors).toHaveBeenCalledWith('Failed to open vault:', expect.stringContaining('/gone'));
    expect(shell.callsOf('watch_vault')).toEqual([]);
  });

  it('stays open without live updates when the watcher cannot start', async () => {
    shell.add('/w/').fail('watch_vault');
    const { store } = setup();
    await store.getState().openVault('/w');
    expect(store.getState().vaultPath).toBe('/w');
    expect(warnings).toHaveBeenCalledWith('Failed to start vault watcher:', 'watch_vault failed');
  });

  it('drops a listing that finishes after a newer vault was asked for', async () => {
    shell.add(['/slow/s.md', ''], ['/fast/f.md', '']).hold('list_vault');
    const { store } = setup();
    const slow = store.getState().openVault('/slow');
    const fast = store.getState().openVault('/fast');
    await settle();
    shell.release('list_vault', 1);
    await fast;
    shell.release('list_vault');
    await slow;
    expect(store.getState().vaultPath).toBe('/fast');
    expect(store.getState().fileTree.map((e) => e.name)).toEqual(['f.md']);
    expect(shell.callsOf('watch_vault')).toEqual([{ path: '/fast' }]);
  });

  it('drops a refresh of the vault that was replaced meanwhile', async () => {
    shell.add(['/v/old.md', ''], ['/w/new.md', '']);
    const { store } = setup();
    shell.hold('list_vault');
    const refresh = store.getState().refreshTree();
    await settle();
    const open = store.getState().openVault('/w');
    await settle();
    shell.release('list_vault', 1);
    await open;
    shell.release('list_vault');
    await refresh;
    expect(store.getState().fileTree.map((e) => e.name)).toEqual(['new.md']);
  });
});

describe('entries', () => {
  it.each([
    ['notes', '/v/notes.md'],
    ['notes.md', '/v/notes.md'],
    ['NOTES.MD', '/v/NOTES.MD.md'],
  ])('createFile %s creates %s, lists it and opens it', async (name, path) => {
    shell.add('/v/');
    const { store, openFile } = setup();
    await store.getState().createFile('/v', name);
    expect(shell.files.has(path)).toBe(true);
    expect(store.getState().fileTree.map((e) => e.path)).toContain(path);
    expect(openFile).toHaveBeenCalledWith(path);
  });

  it('createFile uses the separator of a Windows folder and opens nothing when creation fails', async () => {
    shell.fail('create_file', () => 'Failed to create file');
    const { store, openFile } = setup();
    await store.getState().createFile('C:\\Vault\\sub', 'a');
    expect(shell.callsOf('create_file')).toEqual([{ path: 'C:\\Vault\\sub\\a.md' }]);
    expect(openFile).not.toHaveBeenCalled();
    expect(errors).toHaveBeenCalledWith('Failed to create file:', 'Failed to create file');
  });

  it('renaming a document moves its tab and the shown path; no extension is added', async () => {
    shell.add(['/v/a.md', ''], ['/v/b.md', '']);
    const { store } = setup([tab('a.md'), tab('b.md')], 0);
    await store.getState().renameEntry('/v/a.md', 'plain');
    const s = store.getState();
    expect(s.openTabs.map((t) => [t.path, t.name])).toEqual([
      ['/v/plain', 'plain'],
      ['/v/b.md', 'b.md'],
    ]);
    expect(s.currentFilePath).toBe('/v/plain');
  });

  it('tabs of documents inside a renamed folder follow it; a folder with a similar name does not', async () => {
    shell.add(['/v/d/in.md', ''], ['/v/d/deep/x.md', ''], ['/v/dd/y.md', '']);
    const t = (path: string): Tab => ({ path, name: path.split('/').pop() as string, isDirty: false, content: '' });
    const { store } = setup([t('/v/d/in.md'), t('/v/dd/y.md'), t('/v/d/deep/x.md')], 2);
    await store.getState().renameEntry('/v/d', 'e');
    expect(store.getState().openTabs.map((x) => [x.path, x.name])).toEqual([
      ['/v/e/in.md', 'in.md'],
      ['/v/dd/y.md', 'y.md'],
      ['/v/e/deep/x.md', 'x.md'],
    ]);
    expect(store.getState().currentFilePath).toBe('/v/e/deep/x.md');
  });

  it('moving a folder into another carries its open documents along', async () => {
    shell.add(['/v/d/in.md', ''], ['/v/archive/old.md', ''], ['/v/a.md', '']);
    const t = (path: string): Tab => ({ path, name: path.split('/').pop() as string, isDirty: true, content: 'unsaved' });
    const { store } = setup([t('/v/d/in.md'), t('/v/a.md')], 0);
    await store.getState().moveEntry('/v/d', '/v/archive');
    expect(shell.callsOf('rename_file')).toEqual([{ oldPath: '/v/d', newPath: '/v/archive/d' }]);
    expect(store.getState().openTabs.map((x) => [x.path, x.isDirty])).toEqual([
      ['/v/archive/d/in.md', true],
      ['/v/a.md', true],
    ]);
    expect(store.getState().currentFilePath).toBe('/v/archive/d/in.md');
    expect(shell.callsOf('dialog.confirm')).toEqual([]);
  });

  it.each([
    { answer: false, replaced: false },
    { answer: true, replaced: true },
  ])('moving onto a note of the same name asks first (answer $answer)', async ({ answer, replaced }) => {
    shell.add(['/v/a.md', 'mine'], ['/v/sub/a.md', 'theirs']);
    const { store } = setup([tab('a.md'), { ...tab('a.md'), path: '/v/sub/a.md' }], 0);
    shell.dialogAnswers.confirm.push(answer);
    await store.getState().moveEntry('/v/a.md', '/v/sub');
    expect(shell.callsOf('dialog.confirm')).toMatchObject([{ message: '"a.md" already exists in "sub". Replace it?', okLabel: 'Replace' }]);
    expect(shell.files.get('/v/sub/a.md')).toBe(replaced ? 'mine' : 'theirs');
    // The replaced note's tab is gone; the moved one's tab follows it.
    expect(store.getState().openTabs.map((x) => x.path)).toEqual(replaced ? ['/v/sub/a.md'] : ['/v/a.md', '/v/sub/a.md']);
  });

  it.each([
    { closed: false, replaced: false },
    { closed: true, replaced: true },
  ])('the replaced note with unsaved changes is closed first, with its own question (closed $closed)', async ({ closed, replaced }) => {
    shell.add(['/v/a.md', 'mine'], ['/v/b.md', 'theirs']);
    const asked: number[] = [];
    const { store } = setup([tab('a.md'), tab('b.md', true)], 0, async (index) => {
      asked.push(index);
      return closed;
    });
    await store.getState().refreshTree();
    shell.dialogAnswers.confirm.push(true);
    await store.getState().renameEntry('/v/a.md', 'b.md');
    expect(asked).toEqual([1]);
    expect(shell.files.get('/v/b.md')).toBe(replaced ? 'mine' : 'theirs');
    expect(shell.files.has('/v/a.md')).toBe(!replaced);
  });

  it('renaming onto an existing note asks too, and a folder is never replaced', async () => {
    shell.add(['/v/a.md', 'a'], ['/v/b.md', 'b'], ['/v/f/x.md', 'x'], ['/v/g/f/y.md', 'y']);
    const { store } = setup([], -1);
    await store.getState().refreshTree();
    shell.dialogAnswers.confirm.push(false);
    await store.getState().renameEntry('/v/a.md', 'b.md');
    expect(shell.files.get('/v/b.md')).toBe('b');
    await store.getState().moveEntry('/v/g/f', '/v');
    expect(shell.callsOf('rename_file')).toEqual([]);
    expect(shell.callsOf('dialog.message')).toMatchObject([{ message: 'A folder named "f" is already there. Nothing was moved.' }]);
  });

  it('deleting a folder closes the tabs inside it and keeps the shown one outside it', async () => {
    shell.add(['/v/d/in.md', ''], ['/v/d/deep/x.md', ''], ['/v/a.md', '']);
    const t = (path: string): Tab => ({ path, name: path.split('/').pop() as string, isDirty: false, content: path });
    const { store, contents } = setup([t('/v/d/in.md'), t('/v/a.md'), t('/v/d/deep/x.md')], 1);
    await store.getState().deleteEntry('/v/d');
    expect(store.getState()).toMatchObject({ activeTabIndex: 0, currentFilePath: '/v/a.md' });
    expect(store.getState().openTabs.map((x) => x.path)).toEqual(['/v/a.md']);
    expect(contents).toEqual([]);
    expect(shell.callsOf('dialog.confirm')).toEqual([]);
  });

  it.each([
    { answer: false, deleted: false, tabs: ['/v/d/in.md', '/v/a.md'] },
    { answer: true, deleted: true, tabs: ['/v/a.md'] },
  ])('deleting a folder with an unsaved document inside asks first (answer $answer)', async ({ answer, deleted, tabs }) => {
    shell.add(['/v/d/in.md', ''], ['/v/a.md', '']);
    const { store } = setup([{ ...tab('a.md'), path: '/v/d/in.md', name: 'in.md', isDirty: true }, tab('a.md')], 1);
    shell.dialogAnswers.confirm.push(answer);
    await store.getState().deleteEntry('/v/d');
    expect(shell.callsOf('dialog.confirm')).toEqual([
      {
        message: '"d" holds documents with unsaved changes ("in.md"). Delete it and discard them?',
        title: 'Unsaved changes',
        kind: 'warning',
        okLabel: 'Delete',
        cancelLabel: 'Cancel',
      },
    ]);
    expect(shell.files.has('/v/d/in.md')).toBe(!deleted);
    expect(store.getState().openTabs.map((x) => x.path)).toEqual(tabs);
  });

  it('deleting the shown last tab empties the editor; deleting one left of it keeps the editor', async () => {
    shell.add(['/v/a.md', ''], ['/v/b.md', ''], ['/v/c.md', '']);
    const { store, contents } = setup([tab('a.md'), tab('b.md'), tab('c.md')], 2);
    await store.getState().deleteEntry('/v/a.md');
    expect(store.getState()).toMatchObject({ activeTabIndex: 1, currentFilePath: '/v/c.md' });
    expect(contents).toEqual([]);
    await store.getState().deleteEntry('/v/c.md');
    await store.getState().deleteEntry('/v/b.md');
    expect(store.getState()).toMatchObject({ openTabs: [], activeTabIndex: -1, currentFilePath: null, isDirty: false });
    expect(contents).toEqual(['# b.md', '']);
    expect(store.getState().fileTree).toEqual([]);
  });

  it('a failed delete changes nothing', async () => {
    const tabs = [tab('a.md')];
    const { store } = setup(tabs, 0);
    await store.getState().deleteEntry('/v/a.md');
    expect(store.getState().openTabs).toBe(tabs);
    expect(errors).toHaveBeenCalledWith('Failed to delete:', expect.any(String));
  });
});

describe('watcher events', () => {
  it('vault-changed lists the open vault again', async () => {
    shell.add('/v/');
    const { store } = setup();
    subscribeWatcherEvents(store);
    shell.add(['/v/new.md', '']);
    shell.emit('vault-changed', null);
    await settle();
    expect(store.getState().fileTree.map((e) => e.name)).toEqual(['new.md']);
  });
});

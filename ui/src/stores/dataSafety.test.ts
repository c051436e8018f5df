// @vitest-environment happy-dom
// Races between writes, edits, renames, deletions, outside changes and another vault, with the
// real editor view: none of them may lose or misplace what was typed.
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { EditorView, getMarkdown } from '../editor';
import { handleOpenFile, type StartupFlags } from '../shell/startup';
import { FakeShell } from '../../test-support/fakeShell';
import { render, type Rendered } from '../../test-support/render';
import { editorStore } from './editorStore';
import { recentWrites } from './recentWrites';
import { initialWorkspace, workspaceStore } from './workspaceStore';
import { subscribeWatcherEvents } from './workspaceEvents';

let shell: FakeShell;
let view: Rendered | undefined;

const ws = () => workspaceStore.getState();
const editor = () => editorStore.getState().editor as Editor;
const writes = () => shell.callsOf('write_file');
// Compared without the writer's final line break, which is not what these tests are about.
const disk = (path: string) => shell.files.get(path)?.trimEnd();
const shown = () => getMarkdown(editor()).trimEnd();
const flags = () => ws().openTabs.map((t) => `${t.name}${t.isDirty ? '*' : ''}`);

async function tick(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function type(text: string): Promise<void> {
  await act(async () => {
    editor().commands.insertContentAt(editor().state.doc.content.size, `<p>${text}</p>`);
  });
}

async function open(...paths: string[]): Promise<void> {
  for (const path of paths) {
    await act(async () => {
      await ws().openFile(path);
    });
  }
}

const show = (index: number) => act(async () => ws().switchTab(index));

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  recentWrites.clear();
  shell = new FakeShell().install();
  shell.add(['/v/a.md', '# A\n'], ['/v/b.md', '# B\n'], ['/v/d/in.md', '# In\n'], ['/w/n.md', '# N\n']);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v' });
  editorStore.setState({ expertMode: false });
  subscribeWatcherEvents(workspaceStore);
  view = await render(createElement(EditorView));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a write in flight', () => {
  it('does not put its older text over the record taken when the user switched away', async () => {
    await open('/v/a.md', '/v/b.md');
    await show(0);
    await type('first');
    shell.hold('write_file');
    await tick(2000);
    await type('second');
    await show(1);
    shell.release('write_file');
    await tick();
    expect(disk('/v/a.md')).toBe('# A\n\nfirst');
    expect(flags()).toEqual(['a.md*', 'b.md']);
    await show(0);
    expect(shown()).toBe('# A\n\nfirst\n\nsecond');
    await tick(2000);
    expect(disk('/v/a.md')).toBe('# A\n\nfirst\n\nsecond');
  });

  it('a change reported while it is on its way is looked at once it is done, not before', async () => {
    await open('/v/a.md');
    await type('mine');
    shell.hold('write_file');
    await tick(2000);
    // Another program's text is on disk for a moment before the page's write lands over it.
    shell.files.set('/v/a.md', 'theirs\n');
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    expect(shown()).toBe('# A\n\nmine');
    expect(shell.callsOf('read_file')).toHaveLength(1);
    shell.release('write_file');
    await tick();
    expect(shell.callsOf('read_file')).toHaveLength(2);
    expect(disk('/v/a.md')).toBe('# A\n\nmine');
    expect(shown()).toBe('# A\n\nmine');
    expect(flags()).toEqual(['a.md']);
  });
  it('with two writes of the file on their way, a change reported meanwhile is looked at after the last', async () => {
    await open('/v/a.md');
    await type('one');
    shell.hold('write_file');
    await tick(2000);
    await type('two');
    await tick(2000);
    expect(shell.waiting('write_file')).toBe(2);
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    const reads = shell.callsOf('read_file').length;
    shell.release('write_file', 0);
    await tick();
    // The second write is still out: what the disk will hold is not known yet.
    expect(shell.callsOf('read_file')).toHaveLength(reads);
    shell.release('write_file');
    await tick();
    expect(shell.callsOf('read_file')).toHaveLength(reads + 1);
    expect(disk('/v/a.md')).toBe('# A\n\none\n\ntwo');
    expect(shown()).toBe('# A\n\none\n\ntwo');
    expect(flags()).toEqual(['a.md']);
  });
});

describe('renames and deletions racing the autosave', () => {
  it('a rename in progress holds the write back and sends it to the new path', async () => {
    await open('/v/d/in.md');
    await type('typed');
    shell.hold('rename_file');
    const renaming = ws().renameEntry('/v/d', 'e');
    await tick(2000);
    expect(writes()).toEqual([]);
    shell.release('rename_file');
    await act(async () => {
      await renaming;
    });
    await tick();
    expect(writes().map((w) => w.path)).toEqual(['/v/e/in.md']);
    expect(disk('/v/e/in.md')).toBe('# In\n\ntyped');
    expect(shell.files.has('/v/d/in.md')).toBe(false);
    expect(ws()).toMatchObject({ currentFilePath: '/v/e/in.md', isDirty: false });
  });

  it('a write that fails after the folder was renamed marks the moved tab dirty', async () => {
    await open('/v/d/in.md');
    await type('typed');
    shell.hold('write_file').fail('write_file');
    await tick(2000);
    await act(async () => {
      await ws().renameEntry('/v/d', 'e');
    });
    shell.release('write_file');
    await tick();
    expect(ws().openTabs.map((t) => [t.path, t.isDirty])).toEqual([['/v/e/in.md', true]]);
    expect(ws().isDirty).toBe(true);
  });

  it('a deletion in progress holds the write back; the deleted file is not written again', async () => {
    await open('/v/a.md', '/v/b.md');
    await type('typed');
    shell.hold('delete_file');
    const deleting = ws().deleteEntry('/v/b.md');
    await tick(2000);
    shell.release('delete_file');
    await act(async () => {
      await deleting;
    });
    await tick(3000);
    expect(writes()).toEqual([]);
    expect(shell.files.has('/v/b.md')).toBe(false);
    expect(flags()).toEqual(['a.md']);
  });
});

describe('writing every dirty document', () => {
  it('writes the shown one and those left dirty, and answers the ones that failed', async () => {
    await open('/v/a.md', '/v/b.md', '/v/d/in.md');
    await show(0);
    await type('a');
    await show(2);
    await type('in');
    await show(1);
    await type('b');
    shell.fail('write_file', ({ path }) => (path === '/v/d/in.md' ? 'disk full' : undefined));
    let failures: unknown;
    await act(async () => {
      failures = await ws().saveAllDirty();
    });
    expect(failures).toEqual([{ path: '/v/d/in.md', name: 'in.md', message: 'disk full' }]);
    expect(disk('/v/a.md')).toBe('# A\n\na');
    expect(disk('/v/b.md')).toBe('# B\n\nb');
    expect(flags()).toEqual(['a.md', 'b.md', 'in.md*']);
    await show(2);
    expect(shown()).toBe('# In\n\nin');
  });

  it('opening another vault writes the dirty documents before dropping them', async () => {
    await open('/v/a.md', '/v/b.md');
    await type('unsaved');
    await show(0);
    await type('also');
    await act(async () => {
      await ws().openVault('/w');
    });
    expect(disk('/v/a.md')).toBe('# A\n\nalso');
    expect(disk('/v/b.md')).toBe('# B\n\nunsaved');
    expect(ws()).toMatchObject({ vaultPath: '/w', openTabs: [] });
  });
});

describe('work started in one vault', () => {
  it('an open-file request during the restoration leaves no tab of the vault before', async () => {
    shell.hold('read_file');
    await act(async () => ws().setPendingRestore(['/v/a.md', '/v/b.md'], 1));
    expect(shell.waiting('read_file')).toBe(1);
    const startup: StartupFlags = { openFile: false, cancelled: false };
    let opening: Promise<void> | undefined;
    await act(async () => {
      opening = handleOpenFile('/w/n.md', startup, () => {});
    });
    shell.release('read_file');
    await act(async () => {
      await opening;
    });
    await tick();
    expect(ws().vaultPath).toBe('/w');
    expect(ws().openTabs.map((t) => t.path)).toEqual(['/w/n.md']);
    expect(shown()).toBe('# N');
  });
});

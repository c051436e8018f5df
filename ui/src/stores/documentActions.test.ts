// @vitest-environment happy-dom
// The document lifecycle with the real editor view: opening, switching, autosave, the page's own
// write echoes, outside changes, closing with the unsaved-changes question.
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { EditorView, getMarkdown } from '../editor';
import { FakeShell } from '../../test-support/fakeShell';
import { render, type Rendered } from '../../test-support/render';
import { choiceStore, type UnsavedAnswer } from '../services/choice';
import { editorStore } from './editorStore';
import { recentWrites } from './recentWrites';
import { initialWorkspace, workspaceStore } from './workspaceStore';
import { subscribeWatcherEvents } from './workspaceEvents';

let shell: FakeShell;
let view: Rendered | undefined;
let errors: ReturnType<typeof vi.spyOn>;

const ws = () => workspaceStore.getState();
const editor = () => editorStore.getState().editor as Editor;
// Texts are compared without the writer's final line break (it keeps the one the file had).
const writes = () => shell.callsOf('write_file').map((w) => ({ ...w, content: String(w.content).trimEnd() }));
const disk = (path: string) => shell.files.get(path)?.trimEnd();
const shown = () => getMarkdown(editor()).trimEnd();
const reads = () => shell.callsOf('read_file');
const flags = () => ws().openTabs.map((t) => `${t.name}${t.isDirty ? '*' : ''}`);

/** Lets timers up to `ms` from now run, with the promise work they start. */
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

async function open(...names: string[]): Promise<void> {
  for (const name of names) {
    await act(async () => {
      await ws().openFile(`/v/${name}`);
    });
  }
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  recentWrites.clear();
  shell = new FakeShell().install();
  shell.add(['/v/a.md', '# A\n'], ['/v/b.md', '# B\n'], ['/v/c.md', '# C\n']);
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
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

describe('opening and switching', () => {
  it('opens a document into a new tab, and switches to it when it is open already', async () => {
    await open('a.md', 'b.md');
    expect(ws()).toMatchObject({ currentFilePath: '/v/b.md', activeTabIndex: 1, isDirty: false });
    await open('a.md');
    expect(reads()).toHaveLength(2);
    expect(ws().openTabs.map((t) => t.name)).toEqual(['a.md', 'b.md']);
    expect(ws().activeTabIndex).toBe(0);
    expect(shown()).toBe('# A');
    expect(editor().isEditable).toBe(true);
  });

  it('a file that cannot be read adds no tab', async () => {
    await open('a.md', 'gone.md');
    expect(errors).toHaveBeenCalledWith('Failed to open file:', expect.anything());
    expect(ws()).toMatchObject({ currentFilePath: '/v/a.md', activeTabIndex: 0 });
    expect(ws().openTabs).toHaveLength(1);
  });

  it.each([
    { from: 2, step: 1, to: 0 },
    { from: 0, step: -1, to: 2 },
    { from: 1, step: 1, to: 2 },
  ])('cycleTab($step) from $from shows $to', async ({ from, step, to }) => {
    await open('a.md', 'b.md', 'c.md');
    await act(async () => ws().switchTab(from));
    await act(async () => ws().cycleTab(step));
    expect(ws().activeTabIndex).toBe(to);
    expect(shown()).toBe(`# ${'ABC'[to]}`);
  });

  it('cycleTab with one tab does nothing', async () => {
    await open('a.md');
    await act(async () => ws().cycleTab(1));
    expect(ws().activeTabIndex).toBe(0);
  });
});

describe('autosave', () => {
  it('writes the shown document once, 2000 ms after the last change, and ignores the echo', async () => {
    await open('a.md');
    await tick(2500); // the load restarted the timer; a clean document is not written
    expect(writes()).toHaveLength(0);
    await type('one');
    await tick(1500);
    await type('two');
    expect(flags()).toEqual(['a.md*']);
    await tick(1999);
    expect(writes()).toHaveLength(0);
    await tick(1);
    expect(writes()).toEqual([{ path: '/v/a.md', content: '# A\n\none\n\ntwo' }]);
    expect(flags()).toEqual(['a.md']);
    expect(ws().isDirty).toBe(false);
    await tick(500);
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    // The report is read and recognised as the page's own text: nothing changes.
    expect(shown()).toBe('# A\n\none\n\ntwo');
    expect(ws().isDirty).toBe(false);
    await tick(5000);
    expect(writes()).toHaveLength(1);
  });

  it('a document left within 2 s stays dirty unwritten, and is written 2 s after coming back', async () => {
    await open('a.md', 'b.md');
    await act(async () => ws().switchTab(0));
    await type('edit');
    await tick(1000);
    await act(async () => ws().switchTab(1));
    await tick(5000);
    expect(writes()).toHaveLength(0);
    expect(flags()).toEqual(['a.md*', 'b.md']);
    await act(async () => ws().switchTab(0));
    expect(ws().isDirty).toBe(true);
    await tick(1999);
    expect(writes()).toHaveLength(0);
    await tick(1);
    expect(writes()).toEqual([{ path: '/v/a.md', content: '# A\n\nedit' }]);
    expect(flags()).toEqual(['a.md', 'b.md']);
  });

  it('an edit made while the write is in flight keeps the document dirty', async () => {
    await open('a.md');
    await type('first');
    shell.hold('write_file');
    await tick(2000);
    expect(shell.waiting('write_file')).toBe(1);
    await type('second');
    shell.release('write_file');
    await tick();
    expect(disk('/v/a.md')).toBe('# A\n\nfirst');
    expect(ws().isDirty).toBe(true);
    expect(flags()).toEqual(['a.md*']);
    await tick(2000);
    expect(disk('/v/a.md')).toBe('# A\n\nfirst\n\nsecond');
    expect(ws().isDirty).toBe(false);
  });

  it('a write that ends after another document is shown leaves that document dirty', async () => {
    await open('a.md', 'b.md');
    await act(async () => ws().switchTab(0));
    await type('for a');
    shell.hold('write_file');
    await tick(2000);
    await act(async () => ws().switchTab(1));
    await type('for b');
    shell.release('write_file');
    await tick();
    expect(disk('/v/a.md')).toBe('# A\n\nfor a');
    expect(ws()).toMatchObject({ currentFilePath: '/v/b.md', isDirty: true });
    expect(flags()).toEqual(['a.md', 'b.md*']);
    expect(ws().openTabs[0].content.trimEnd()).toBe('# A\n\nfor a');
  });

  it('a failed write leaves the document dirty and tries again on the next change', async () => {
    await open('a.md');
    await type('x');
    shell.fail('write_file');
    await tick(2000);
    expect(errors).toHaveBeenCalledWith('Failed to save file:', 'write_file failed');
    expect(flags()).toEqual(['a.md*']);
    expect(ws().isDirty).toBe(true);
  });

  it('{mod}+S writes at once; {mod}+Shift+S does not', async () => {
    await open('a.md');
    await type('x');
    const press = (shiftKey: boolean) =>
      act(async () => {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: shiftKey ? 'S' : 's', ctrlKey: true, shiftKey }));
      });
    await press(true);
    await tick();
    expect(writes()).toHaveLength(0);
    await press(false);
    await tick();
    expect(writes()).toHaveLength(1);
  });
});

describe('changes made by other programs', () => {
  it.each([
    // ms after the page's write, what the file holds when the report is read, → editor shows
    { after: 100, disk: 'own', editorShows: '# A\n\nmine' },
    { after: 2499, disk: 'own', editorShows: '# A\n\nmine' },
    { after: 2500, disk: 'own', editorShows: '# A\n\nmine' },
    { after: 100, disk: 'theirs', editorShows: 'theirs' },
    { after: 2499, disk: 'theirs', editorShows: 'theirs' },
    { after: 2500, disk: 'theirs', editorShows: 'theirs' },
  ])('a report $after ms after the page wrote the file, holding $disk text, shows $editorShows', async ({ after, disk: holds, editorShows }) => {
    await open('a.md');
    await type('mine');
    await tick(2000);
    await tick(after);
    if (holds === 'theirs') shell.files.set('/v/a.md', 'theirs\n');
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    expect(shown()).toBe(editorShows);
    expect(ws().isDirty).toBe(false);
    await tick(5000);
    expect(writes()).toHaveLength(1);
  });

  it('a clean open document takes the new text without becoming dirty', async () => {
    await open('a.md', 'b.md');
    shell.files.set('/v/b.md', '# B changed\n');
    shell.files.set('/v/a.md', '# A changed\n');
    shell.emit('md-changed', ['/v/b.md', '/v/a.md']);
    await tick();
    expect(shown()).toBe('# B changed');
    expect(ws().isDirty).toBe(false);
    expect(ws().openTabs[0].content.trimEnd()).toBe('# A changed');
    await tick(5000);
    expect(writes()).toHaveLength(0);
    await act(async () => ws().switchTab(0));
    expect(shown()).toBe('# A changed');
  });

  it('a dirty document keeps its own text and the next save overwrites the outside change', async () => {
    await open('a.md');
    await type('mine');
    shell.files.set('/v/a.md', 'theirs\n');
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    expect(shown()).toBe('# A\n\nmine');
    await tick(2000);
    expect(disk('/v/a.md')).toBe('# A\n\nmine');
  });

  it('an edit made while the changed file is being read wins', async () => {
    await open('a.md');
    shell.files.set('/v/a.md', 'theirs\n');
    shell.hold('read_file');
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    await type('mine');
    shell.release('read_file');
    await tick();
    expect(shown()).toBe('# A\n\nmine');
  });
});

describe('closing a tab', () => {
  /** Starts closing tab `index`, checks the question asked and answers it with `answer`. */
  async function closeAnswering(index: number, answer: UnsavedAnswer, name: string): Promise<boolean> {
    let closing: Promise<boolean> = Promise.resolve(false);
    await act(async () => {
      closing = ws().closeTab(index);
    });
    await tick();
    const pending = choiceStore.getState().pending;
    expect(pending?.options).toMatchObject({
      title: 'Unsaved changes',
      message: expect.stringContaining(`Save changes to "${name}" before closing?`),
      cancelId: 'cancel',
    });
    expect(pending?.options.choices.map((c) => c.label)).toEqual(["Don't Save", 'Cancel', 'Save']);
    let closed = false;
    await act(async () => {
      pending?.resolve(answer);
      closed = await closing;
    });
    return closed;
  }

  it.each([
    { answer: 'save' as const, written: '# B\n\nunsaved' },
    { answer: 'discard' as const, written: '# B' },
  ])('closing the shown dirty tab, answering $answer', async ({ answer, written }) => {
    await open('a.md', 'b.md');
    await type('unsaved');
    expect(await closeAnswering(1, answer, 'b.md')).toBe(true);
    expect(disk('/v/b.md')).toBe(written);
    expect(ws()).toMatchObject({ activeTabIndex: 0, currentFilePath: '/v/a.md', isDirty: false });
    expect(shown()).toBe('# A');
    expect(shell.callsOf('dialog.confirm')).toHaveLength(0);
  });

  it('Cancel keeps the tab open, shown and unsaved, and the autosave then writes it', async () => {
    await open('a.md', 'b.md');
    await type('keep me');
    expect(await closeAnswering(1, 'cancel', 'b.md')).toBe(false);
    expect(flags()).toEqual(['a.md', 'b.md*']);
    expect(ws()).toMatchObject({ activeTabIndex: 1, currentFilePath: '/v/b.md' });
    expect(shown()).toBe('# B\n\nkeep me');
    await tick(2000);
    expect(disk('/v/b.md')).toBe('# B\n\nkeep me');
  });

  it('saving a dirty tab that is not shown brings the shown document back with its own state', async () => {
    await open('a.md', 'b.md', 'c.md');
    await act(async () => ws().switchTab(0));
    await type('a edit');
    await act(async () => ws().switchTab(2));
    await type('c edit');
    await closeAnswering(0, 'save', 'a.md');
    expect(disk('/v/a.md')).toBe('# A\n\na edit');
    expect(ws()).toMatchObject({ activeTabIndex: 1, currentFilePath: '/v/c.md', isDirty: true });
    expect(flags()).toEqual(['b.md', 'c.md*']);
    expect(shown()).toBe('# C\n\nc edit');
    await tick(2000);
    expect(disk('/v/c.md')).toBe('# C\n\nc edit');
  });

  it('a clean tab closes without a question; closing the last tab empties the editor', async () => {
    await open('a.md');
    await act(async () => {
      await ws().closeTab(0);
    });
    expect(choiceStore.getState().pending).toBeNull();
    expect(ws()).toMatchObject({ openTabs: [], activeTabIndex: -1, currentFilePath: null, isDirty: false });
    expect(shown()).toBe('');
    expect(editor().isEditable).toBe(false);
    expect(await ws().closeTab(0)).toBe(false);
  });

  it('the autosave timer does not write while the question is open', async () => {
    await open('a.md');
    await type('x');
    let closing: Promise<boolean> = Promise.resolve(false);
    await act(async () => {
      closing = ws().closeTab(0);
    });
    await tick(5000);
    expect(writes()).toHaveLength(0);
    await act(async () => {
      choiceStore.getState().pending?.resolve('discard');
      await closing;
    });
    expect(writes()).toHaveLength(0);
    expect(ws().openTabs).toHaveLength(0);
  });

  it('a tab whose changes cannot be written stays open', async () => {
    await open('a.md');
    await type('x');
    shell.fail('write_file');
    expect(await closeAnswering(0, 'save', 'a.md')).toBe(false);
    expect(flags()).toEqual(['a.md*']);
  });
});

describe('documents queued before the editor existed', () => {
  it('opens them in order, skips one that cannot be read and shows the chosen one', async () => {
    await act(async () => ws().setPendingRestore(['/v/a.md', '/v/gone.md', '/v/c.md'], 2));
    await tick();
    expect(ws().openTabs.map((t) => t.name)).toEqual(['a.md', 'c.md']);
    expect(ws().currentFilePath).toBe('/v/c.md');
    expect(ws().pendingRestorePaths).toEqual([]);
  });
});

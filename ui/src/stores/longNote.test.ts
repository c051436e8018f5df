// @vitest-environment happy-dom
// A long note opened from the tree is shown first screen first and read in after: switching
// away, typing, saving and quitting in that time must all act on the whole note.
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { EditorView, getMarkdown, isDocumentComplete, loadingSizes } from '../editor';
import { FakeShell } from '../../test-support/fakeShell';
import { render, type Rendered } from '../../test-support/render';
import { editorStore } from './editorStore';
import { recentWrites } from './recentWrites';
import { initialWorkspace, workspaceStore } from './workspaceStore';

const LONG = Array.from({ length: 40 }, (_, i) => `## Part ${i}\n\nParagraph number ${i} of the long note.`).join('\n\n') + '\n\nThe very end.\n';

let shell: FakeShell;
let view: Rendered | undefined;
const sizes = { ...loadingSizes };
const ws = () => workspaceStore.getState();
const editor = () => editorStore.getState().editor as Editor;
const writes = () => shell.callsOf('write_file');

async function tick(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function open(name: string): Promise<void> {
  await act(async () => {
    await ws().openFile(`/v/${name}`);
  });
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  Object.assign(loadingSizes, { wholeUpTo: 400, firstPart: 200, part: 100 });
  recentWrites.clear();
  shell = new FakeShell().install();
  shell.add(['/v/long.md', LONG], ['/v/b.md', '# B\n']);
  workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v' });
  editorStore.setState({ expertMode: false });
  view = await render(createElement(EditorView));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  shell.uninstall();
  Object.assign(loadingSizes, sizes);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a long note being read in', () => {
  it('shows its first part at once, and the rest after the first tasks, without an edit', async () => {
    await open('long.md');
    expect(isDocumentComplete(editor())).toBe(false);
    expect(editor().state.doc.textContent).toContain('Part 0');
    expect(editor().state.doc.textContent).not.toContain('The very end.');
    await tick(100);
    expect(isDocumentComplete(editor())).toBe(true);
    expect(editor().state.doc.textContent).toContain('The very end.');
    await tick(3000);
    expect(ws().isDirty).toBe(false);
    expect(writes()).toEqual([]);
  });

  it('keeps the whole text in its tab when another tab is shown before it is whole', async () => {
    await open('long.md');
    await open('b.md');
    expect(ws().openTabs.map((t) => [t.name, t.isDirty, t.content])).toEqual([
      ['long.md', false, LONG],
      ['b.md', false, '# B\n'],
    ]);
    await tick(100);
    expect(getMarkdown(editor()).trimEnd()).toBe('# B');
    await act(async () => ws().switchTab(0));
    expect(getMarkdown(editor())).toContain('The very end.');
    await act(async () => void (await ws().saveAllDirty()));
    expect(writes()).toEqual([]);
  });

  it('refuses an edit that comes before the rest is in; a key press reads the rest in first', async () => {
    await open('long.md');
    await act(async () => {
      editor().commands.insertContentAt(1, 'lost? ');
    });
    expect(ws().isDirty).toBe(false);
    await act(async () => {
      editor().view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
      editor().commands.insertContentAt(1, 'kept ');
    });
    expect(ws().isDirty).toBe(true);
    await tick(2000);
    expect(writes()).toHaveLength(1);
    const written = String(writes()[0].content);
    expect(written.startsWith('## kept Part 0')).toBe(true);
    expect(written).toContain('Paragraph number 39 of the long note.\n\nThe very end.');
    expect(written).not.toContain('lost?');
  });
});

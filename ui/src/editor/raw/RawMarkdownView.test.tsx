// @vitest-environment happy-dom
// The raw Markdown view: entering and leaving, its share of the autosave timer, and that its
// text stays with the document it was taken from.
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { editorStore } from '../../stores/editorStore';
import { recentWrites } from '../../stores/recentWrites';
import { settingsStore } from '../../stores/settingsStore';
import { subscribeWatcherEvents } from '../../stores/workspaceEvents';
import { choiceStore } from '../../services/choice';
import { initialWorkspace, workspaceStore } from '../../stores/workspaceStore';
import { FakeShell } from '../../../test-support/fakeShell';
import { render, type Rendered } from '../../../test-support/render';
import { EditorView } from '../EditorView';
import { getMarkdown } from '../markdown/document';

let shell: FakeShell;
let view: Rendered;

const ws = () => workspaceStore.getState();
const editor = () => editorStore.getState().editor as Editor;
const area = () => view.container.querySelector<HTMLTextAreaElement>('.editor--expert textarea.editor__raw');

async function tick(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function toggle(): Promise<void> {
  await act(async () => editorStore.getState().toggleExpertMode());
}

async function typeRaw(text: string): Promise<void> {
  const el = area() as HTMLTextAreaElement;
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set;
    setter?.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function open(...names: string[]): Promise<void> {
  for (const name of names) await act(async () => ws().openFile(`/v/${name}`));
}

beforeEach(async () => {
  // The raw view shows what the editor writes: here its own form ("* one" written "- one"), which
  // with unedited blocks kept (the default) would be the file's own text.
  settingsStore.setState({ keepUneditedFormatting: false });
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  recentWrites.clear();
  shell = new FakeShell().install();
  // Files without a final newline: a file's own final newline is kept on saving.
  shell.add(['/v/a.md', '# A\n\n* one\n* two'], ['/v/b.md', '# B']);
  workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v' });
  editorStore.setState({ expertMode: false });
  subscribeWatcherEvents(workspaceStore);
  view = await render(createElement(EditorView));
});

afterEach(() => {
  view.unmount();
  editorStore.setState({ expertMode: false });
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('raw Markdown view', () => {
  it('shows getMarkdown of the document and, left untouched, writes that text 2 s after leaving', async () => {
    await open('a.md');
    await tick(3000);
    await toggle();
    expect(area()?.value).toBe('# A\n\n- one\n- two');
    expect(view.container.querySelector<HTMLElement>('.editor:not(.editor--expert)')?.hidden).toBe(true);
    await toggle();
    expect(area()).toBeNull();
    expect(ws().isDirty).toBe(true);
    await tick(1999);
    expect(shell.callsOf('write_file')).toHaveLength(0);
    await tick(1);
    expect(shell.files.get('/v/a.md')).toBe('# A\n\n- one\n- two');
  });

  it('an edit marks the document dirty and is written from the rich document 2 s later', async () => {
    await open('a.md');
    await toggle();
    await typeRaw('# A\n\n* one\n* two\n* three **bold**');
    expect(ws().isDirty).toBe(true);
    await tick(1999);
    expect(shell.callsOf('write_file')).toHaveLength(0);
    await tick(1);
    expect(shell.files.get('/v/a.md')).toBe('# A\n\n- one\n- two\n- three **bold**');
    expect(ws().isDirty).toBe(false);
    // The text area keeps what was typed.
    expect(area()?.value).toBe('# A\n\n* one\n* two\n* three **bold**');
  });

  it('{mod}+S takes the raw text over before writing', async () => {
    await open('b.md');
    await toggle();
    await typeRaw('# B\n\nsaved now');
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true }));
    });
    await tick();
    expect(shell.files.get('/v/b.md')).toBe('# B\n\nsaved now');
  });

  it('never carries one document’s text into another when documents change under it', async () => {
    await open('a.md', 'b.md');
    await toggle();
    await typeRaw('# B\n\nedited in raw');
    // Switch to A within the 2 s: B keeps its edit, the text area now holds A.
    await act(async () => ws().switchTab(0));
    expect(area()?.value).toBe('# A\n\n- one\n- two');
    expect(ws().openTabs[1]).toMatchObject({ isDirty: true, content: '# B\n\nedited in raw' });
    await tick(2000);
    expect(shell.callsOf('write_file')).toHaveLength(0);
    // An outside change to the clean A is shown in the raw view too.
    shell.files.set('/v/a.md', '# A from elsewhere');
    shell.emit('md-changed', ['/v/a.md']);
    await tick();
    expect(area()?.value).toBe('# A from elsewhere');
    // Leaving puts A's text into A, and B is written with its own text when shown.
    await toggle();
    await tick(2000);
    expect(shell.files.get('/v/a.md')).toBe('# A from elsewhere');
    await act(async () => ws().switchTab(1));
    await tick(2000);
    expect(shell.files.get('/v/b.md')).toBe('# B\n\nedited in raw');
  });

  it('closing the document shown in the raw view shows the next one, not the old text', async () => {
    await open('a.md', 'b.md');
    await toggle();
    await typeRaw('# B\n\ndiscard me');
    let closing: Promise<boolean> = Promise.resolve(false);
    await act(async () => {
      closing = ws().closeTab(1);
    });
    await act(async () => {
      choiceStore.getState().pending?.resolve('discard');
      await closing;
    });
    expect(area()?.value).toBe('# A\n\n- one\n- two');
    await toggle();
    await tick(2000);
    expect(shell.files.get('/v/b.md')).toBe('# B');
    expect(getMarkdown(editor())).toBe('# A\n\n- one\n- two');
  });
});

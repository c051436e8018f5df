// @vitest-environment happy-dom
// Cite from the References sidebar, with and without a document open, in the real editor view.
import { act, createElement } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { EditorView, getMarkdown } from '../editor';
import { editorStore } from '../stores/editorStore';
import { initialWorkspace, workspaceStore } from '../stores/workspaceStore';
import { FakeShell } from '../../test-support/fakeShell';
import { render, type Rendered } from '../../test-support/render';
import { citeEntry } from './referenceActions';
import { registerCitations } from './register';

registerCitations();

let shell: FakeShell;
let view: Rendered | undefined;
const ws = () => workspaceStore.getState();
const editor = () => editorStore.getState().editor as Editor;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  shell = new FakeShell().install();
  shell.add(['/v/a.md', 'Text\n']);
  workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v' });
  editorStore.setState({ expertMode: false });
  view = await render(createElement(EditorView));
});

afterEach(() => {
  view?.unmount();
  view = undefined;
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it('cites into the open document, and does nothing while none is open', async () => {
  await act(async () => citeEntry('smith2020'));
  expect(getMarkdown(editor()).trim()).toBe('');
  expect(ws()).toMatchObject({ openTabs: [], isDirty: false });

  await act(async () => {
    await ws().openFile('/v/a.md');
  });
  await act(async () => citeEntry('smith2020'));
  expect(getMarkdown(editor())).toContain('[@smith2020]');
  expect(ws().isDirty).toBe(true);
});

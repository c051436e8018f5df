// @vitest-environment happy-dom
// What the export button says while an export runs and when it is done: "Exporting…" only for
// work that lasts over a second (not while the save dialog waits), then "Exported to PATH".
import { Editor } from '@tiptap/core';
import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createEditorExtensions } from '../editor';
import type { ExportFeedback, ExportInputs } from '../export/prepare';
import { editorStore } from '../stores/editorStore';
import { workspaceStore } from '../stores/workspaceStore';
import { click, render, type Rendered } from '../../test-support/render';
import { ExportMenu } from './ExportMenu';
import { menuStore } from './menus';

const exportHtml = vi.hoisted(() => vi.fn<(inputs: ExportInputs, feedback?: ExportFeedback) => Promise<string | null>>());
vi.mock('../export/exportHtml', () => ({ exportHtml }));

let view: Rendered;
let editor: Editor;

beforeEach(() => {
  vi.useFakeTimers();
  editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: '' });
  editorStore.setState({ editor });
  workspaceStore.setState({ vaultPath: '/v', currentFilePath: '/v/notes/Meeting notes.md' });
});

afterEach(() => {
  view.unmount();
  menuStore.getState().closeAll();
  editorStore.setState({ editor: null });
  editor.destroy();
  vi.useRealTimers();
});

const notice = () =>
  view.container.querySelector('.export-notice__text, .export-notice:not(.export-notice--busy)')?.textContent ?? null;
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

it('says "Exporting…" after a second of work, nothing while the dialog waits, then where the file went', async () => {
  let feedback: ExportFeedback | undefined;
  let finish: (path: string | null) => void = () => {};
  exportHtml.mockImplementation((inputs, fb) => {
    expect(inputs.fileName).toBe('Meeting notes.md');
    feedback = fb;
    fb?.busy(true);
    return new Promise((resolve) => (finish = resolve));
  });
  view = await render(<ExportMenu />);
  await click(view.container.querySelector('[title="Export document"]')!);
  await click(view.byText('Export as HTML')[0]);
  await advance(0);
  expect(exportHtml).toHaveBeenCalledTimes(1);
  expect(view.container.querySelector('[title="Export document"]')!.getAttribute('aria-busy')).toBe('true');

  await advance(999);
  expect(notice()).toBeNull();
  await advance(1);
  expect(notice()).toBe('Exporting…');

  // The save dialog is open: the user is not waiting for us.
  await act(async () => feedback!.busy(false));
  expect(notice()).toBeNull();
  await act(async () => feedback!.busy(true));
  await advance(300);
  await act(async () => {
    feedback!.busy(false);
    finish('/home/me/Meeting notes.html');
  });
  await advance(0);
  expect(notice()).toBe('Exported to /home/me/Meeting notes.html');
  expect(view.container.querySelector('[title="Export document"]')!.getAttribute('aria-busy')).toBe('false');
  await advance(8000);
  expect(notice()).toBeNull();
});

it('says nothing when the dialog was cancelled or the export failed', async () => {
  exportHtml.mockResolvedValue(null);
  view = await render(<ExportMenu />);
  await click(view.container.querySelector('[title="Export document"]')!);
  await click(view.byText('Export as HTML')[0]);
  await advance(2000);
  expect(notice()).toBeNull();
});

it('shows how far a long export is and Cancel stops it: no "Exported to" follows', async () => {
  let feedback: ExportFeedback | undefined;
  let finish: (path: string | null) => void = () => {};
  exportHtml.mockImplementation((_inputs, fb) => {
    feedback = fb;
    fb?.busy(true);
    return new Promise((resolve) => (finish = resolve));
  });
  view = await render(<ExportMenu />);
  await click(view.container.querySelector('[title="Export document"]')!);
  await click(view.byText('Export as HTML')[0]);
  await act(async () => feedback!.progress?.(0.25));
  await advance(1000);
  expect(notice()).toBe('Exporting… 25%');
  await act(async () => feedback!.progress?.(0.5));
  expect(notice()).toBe('Exporting… 50%');
  expect(feedback!.signal?.aborted).toBe(false);

  await click(view.container.querySelector('.export-notice__cancel')!);
  expect(feedback!.signal?.aborted).toBe(true);
  expect(notice()).toBeNull();
  // An export that ends after all (its last step could not be stopped) says nothing.
  await act(async () => finish('/home/me/late.html'));
  await advance(0);
  expect(notice()).toBeNull();
  expect(view.container.querySelector('[title="Export document"]')!.getAttribute('aria-busy')).toBe('false');
});

// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentText } from '../editor';
import { handDocumentText } from '../stores/documentText';
import { editorStore } from '../stores/editorStore';
import { initialWorkspace, workspaceStore } from '../stores/workspaceStore';
import { fakeEditor } from '../../test-support/fakeEditor';
import { FakeShell } from '../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { renameOutcome } from './inlineName';
import { Sidebar } from './Sidebar';

let shell: FakeShell;
let view: Rendered;

const ws = () => workspaceStore.getState();
const q = <T extends Element = HTMLElement>(sel: string) => view.container.querySelector<T & HTMLElement>(sel);
const rowOf = (name: string) =>
  [...view.container.querySelectorAll<HTMLElement>('.sidebar__file, .sidebar__folder-toggle')].find(
    (el) => el.querySelector('.sidebar__name')?.textContent === name,
  );
const menuItems = () => [...document.querySelectorAll('.context-menu__item')].map((b) => b.textContent);

async function rightClick(el: Element | null | undefined, x = 10, y = 10): Promise<void> {
  if (!el) throw new Error('nothing to right-click');
  await act(async () => {
    el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y }));
  });
}

async function choose(label: string): Promise<void> {
  await click([...document.querySelectorAll('.context-menu__item')].find((b) => b.textContent === label));
}

async function key(el: Element, k: string): Promise<void> {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  });
}

async function typeInto(input: HTMLInputElement, text: string): Promise<void> {
  await act(async () => {
    input.value = text;
  });
}

beforeEach(async () => {
  shell = new FakeShell().install();
  shell.add(['/v/a.md', 'a'], ['/v/sub/x.md', 'x'], ['/v/sub/deep/y.md', 'y']);
  // In place of the editor view: the stores get the editor's functions along with the editor.
  handDocumentText(documentText);
  editorStore.getState().setEditor(fakeEditor().editor);
  workspaceStore.setState(initialWorkspace);
  await act(async () => {
    await ws().openVault('/v');
  });
  view = await render(createElement(Sidebar));
});

afterEach(() => {
  view.unmount();
  editorStore.getState().setEditor(null);
  shell.uninstall();
  vi.restoreAllMocks();
});

describe('the file tree', () => {
  it('shows the vault in capitals and the entries in listing order, folders expanded', () => {
    expect(q('.sidebar__title')?.textContent).toBe('V');
    const names = [...view.container.querySelectorAll('.sidebar__name')].map((n) => n.textContent);
    expect(names).toEqual(['a.md', 'sub', 'deep', 'y.md', 'x.md']);
    expect(q('.sidebar__chevron')?.classList.contains('sidebar__chevron--open')).toBe(true);
  });

  it('keeps a collapsed folder collapsed across a refresh, and forgets a folder that vanished', async () => {
    await click(rowOf('sub'));
    expect(rowOf('x.md')).toBeUndefined();
    shell.add(['/v/b.md', '']);
    await act(async () => ws().refreshTree());
    expect(rowOf('b.md')).toBeDefined();
    expect(rowOf('x.md')).toBeUndefined();
    // Gone from the listing, then back: expanded again.
    shell.files.delete('/v/sub/x.md');
    shell.files.delete('/v/sub/deep/y.md');
    shell.dirs.delete('/v/sub/deep');
    shell.dirs.delete('/v/sub');
    await act(async () => ws().refreshTree());
    expect(rowOf('sub')).toBeUndefined();
    shell.add(['/v/sub/x.md', '']);
    await act(async () => ws().refreshTree());
    expect(rowOf('x.md')).toBeDefined();
  });

  it('opens a clicked file and marks the shown one', async () => {
    await click(rowOf('x.md'));
    await flush();
    expect(ws().currentFilePath).toBe('/v/sub/x.md');
    expect(rowOf('x.md')?.classList.contains('sidebar__file--active')).toBe(true);
    expect(rowOf('x.md')?.title).toBe('/v/sub/x.md');
  });

  it.each([
    { target: 'background', items: ['New File', 'New Folder'] },
    { target: 'sub', items: ['New File', 'New Folder', 'Rename', 'Delete'] },
    { target: 'a.md', items: ['New File', 'Rename', 'Delete'] },
  ])('the menu of the $target offers $items', async ({ target, items }) => {
    await rightClick(target === 'background' ? q('.sidebar__content') : rowOf(target));
    expect(menuItems()).toEqual(items);
    expect(document.querySelector('.context-menu__item--danger')?.textContent ?? 'Delete').toBe('Delete');
    await key(document.body, 'Escape');
    expect(menuItems()).toEqual([]);
  });

  it('moves a menu opened near the bottom-right corner up and to the left of the pointer', async () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
      width: 150, height: 100, x: 0, y: 0, top: 0, left: 0, right: 150, bottom: 100, toJSON: () => ({}),
    } as DOMRect);
    await rightClick(rowOf('a.md'), window.innerWidth - 20, window.innerHeight - 20);
    const menu = document.querySelector<HTMLElement>('.context-menu');
    expect(menu?.style.left).toBe(`${window.innerWidth - 170}px`);
    expect(menu?.style.top).toBe(`${window.innerHeight - 120}px`);
  });
});

describe('new entries', () => {
  const cases = [
    { how: 'Enter on the default name', text: null, end: 'Enter', created: '/v/sub/deep/Untitled.md' },
    { how: 'a name without extension', text: 'notes', end: 'Enter', created: '/v/sub/deep/notes.md' },
    { how: 'leaving the field', text: ' left ', end: 'blur', created: '/v/sub/deep/left.md' },
    { how: 'Escape', text: 'notes', end: 'Escape', created: null },
    { how: 'a blank name', text: '   ', end: 'Enter', created: null },
  ];
  it.each(cases)('a file in the folder of a right-clicked file: $how', async ({ text, end, created }) => {
    await rightClick(rowOf('y.md'));
    await choose('New File');
    const input = q<HTMLInputElement>('.sidebar__folder-children .sidebar__folder-children .sidebar__name-input');
    expect(input).not.toBeNull();
    if (!input) return;
    expect(input.value).toBe('Untitled.md');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 8]);
    if (text !== null) await typeInto(input, text);
    if (end === 'blur') await act(async () => input.blur());
    else await key(input, end);
    await flush();
    expect(q('.sidebar__name-input')).toBeNull();
    expect(shell.callsOf('create_file')).toEqual(created ? [{ path: created }] : []);
    if (created) expect(ws().currentFilePath).toBe(created);
  });

  it('a new entry in a collapsed folder shows that folder expanded', async () => {
    await click(rowOf('deep'));
    expect(rowOf('y.md')).toBeUndefined();
    await rightClick(rowOf('deep'));
    await choose('New File');
    expect(q('.sidebar__folder-children .sidebar__folder-children .sidebar__name-input')).not.toBeNull();
    expect(rowOf('y.md')).toBeDefined();
    await key(q('.sidebar__name-input') as HTMLElement, 'Escape');
    expect(rowOf('y.md')).toBeUndefined();
  });

  it('a folder from the background menu is created in the vault root, named once', async () => {
    await rightClick(q('.sidebar__content'));
    await choose('New Folder');
    const input = q<HTMLInputElement>('.sidebar__content > .sidebar__new-entry .sidebar__name-input');
    expect(input?.value).toBe('New Folder');
    await key(input as HTMLElement, 'Enter');
    await act(async () => (input as HTMLInputElement).blur());
    await flush();
    expect(shell.callsOf('create_folder')).toEqual([{ path: '/v/New Folder' }]);
  });
});

describe('rename and delete', () => {
  it.each([
    { event: 'enter', value: ' b ', kind: 'confirm' },
    { event: 'enter', value: '  ', kind: 'ignore' },
    { event: 'escape', value: 'b', kind: 'cancel' },
    { event: 'blur', value: 'b', kind: 'confirm' },
    { event: 'blur', value: 'a.md', kind: 'cancel' },
    { event: 'blur', value: '', kind: 'cancel' },
  ] as const)('$event with "$value" → $kind', ({ event, value, kind }) => {
    expect(renameOutcome(event, value, 'a.md').kind).toBe(kind);
  });

  it('selects only the base name of a note, and leaving unchanged does nothing', async () => {
    await rightClick(rowOf('a.md'));
    await choose('Rename');
    const input = q<HTMLInputElement>('.sidebar__name-input') as HTMLInputElement;
    expect([input.value, input.selectionStart, input.selectionEnd]).toEqual(['a.md', 0, 1]);
    await act(async () => input.blur());
    expect(shell.callsOf('rename_file')).toEqual([]);
  });

  it.each([
    { row: 'a.md', typed: 'Meeting notes', newPath: '/v/Meeting notes.md' },
    { row: 'a.md', typed: 'b.md', newPath: '/v/b.md' },
    { row: 'a.md', typed: 'v2.1', newPath: '/v/v2.1.md' },
    { row: 'a.md', typed: 'notes.txt', newPath: '/v/notes.txt.md' },
    { row: 'sub', typed: 'Folder.old', newPath: '/v/Folder.old' },
  ])('renaming $row to "$typed" gives $newPath', async ({ row, typed, newPath }) => {
    await rightClick(rowOf(row));
    await choose('Rename');
    const input = q<HTMLInputElement>('.sidebar__name-input') as HTMLInputElement;
    if (row === 'sub') expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3]);
    await typeInto(input, typed);
    await key(input, 'Enter');
    await flush();
    expect(shell.callsOf('rename_file')).toEqual([{ oldPath: `/v/${row}`, newPath }]);
  });

  it.each([true, false])('delete asks first; answered %s', async (answer) => {
    shell.dialogAnswers.confirm.push(answer);
    await rightClick(rowOf('sub'));
    await choose('Delete');
    await flush();
    expect(shell.callsOf('dialog.confirm')).toEqual([
      { message: 'Delete "sub"? This cannot be undone.', title: 'Delete', kind: 'warning', okLabel: 'Delete' },
    ]);
    expect(shell.callsOf('delete_file')).toEqual(answer ? [{ path: '/v/sub' }] : []);
    expect(rowOf('x.md') === undefined).toBe(answer);
  });
});

describe('the sidebar frame', () => {
  it('{mod}+Shift+F shows the search panel; plain {mod}+F does not', async () => {
    const press = (k: string, shiftKey: boolean) =>
      act(async () => {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true, shiftKey, cancelable: true }));
      });
    await press('f', false);
    expect(q('.sidebar__tab--active')?.textContent).toBe('📁 Files');
    await press('F', true);
    expect(q('.sidebar__tab--active')?.textContent).toBe('🔍 Search');
    expect(q('.sidebar__tab--active')?.title).toBe('Search (Ctrl+Shift+F)');
  });

  it('Open Vault opens the chosen folder; a cancelled picker changes nothing', async () => {
    shell.add('/w/', ['/w/n.md', '']);
    shell.dialogAnswers.open.push(null, '/w');
    const button = [...view.container.querySelectorAll<HTMLElement>('.sidebar__header-btn')].find((b) => b.title === 'Open Vault');
    await click(button);
    await flush();
    expect(ws().vaultPath).toBe('/v');
    await click(button);
    await flush();
    expect(ws().vaultPath).toBe('/w');
    expect(rowOf('n.md')).toBeDefined();
  });

  it('says what is missing when the tree is empty', async () => {
    shell.add('/empty/');
    await act(async () => ws().openVault('/empty'));
    expect(view.text()).toContain('No .md files found');
    await act(async () => workspaceStore.setState({ vaultPath: null, fileTree: [] }));
    expect(view.text()).toContain('Open a vault to browse files');
    expect(q('.sidebar__title')?.textContent).toBe('Files');
  });
});

// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore } from '../../stores/editorStore';
import { settingsStore } from '../../stores/settingsStore';
import { initialWorkspace, workspaceStore } from '../../stores/workspaceStore';
import { FakeShell } from '../../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../../test-support/render';
import { NO_CLOUD_FOLDERS } from './cloudCopy';
import { StatusBar } from './StatusBar';

let shell: FakeShell;
let view: Rendered;

const q = (sel: string) => view.container.querySelector<HTMLElement>(sel);
const items = () => [...view.container.querySelectorAll('.statusbar__item')].map((e) => e.textContent);
const facilityCalls = (name: string) => shell.calls.filter((c) => c.handler === 'facility' && c.name === name);
const commandCalls = (name: string) => shell.calls.filter((c) => c.handler === 'dravo' && c.name === name);

beforeEach(() => {
  shell = new FakeShell().install();
  editorStore.setState({ editor: null, expertMode: false });
  workspaceStore.setState({ ...initialWorkspace });
  settingsStore.setState({ spellCheck: true, aiSuggestionsEnabled: false, aiStatusMessage: null });
});
afterEach(() => {
  view?.unmount();
  shell.uninstall();
});

describe('status bar items', () => {
  it('reads Untitled with zero counts when no document is shown', async () => {
    view = await render(createElement(StatusBar));
    expect(items()).toEqual(['Untitled', '0 words', '0 characters', 'Markdown']);
    expect(q('.statusbar__sync-to-cloud')).toBeNull();
  });

  it('shows only the file name, with the dirty mark while unsaved', async () => {
    workspaceStore.setState({ currentFilePath: 'C:\\Users\\me\\vault\\notes.md', isDirty: true });
    view = await render(createElement(StatusBar));
    expect(items()[0]).toBe('● notes.md');
    act(() => workspaceStore.setState({ isDirty: false }));
    expect(items()[0]).toBe('notes.md');
  });

  it('flips spell check in the settings', async () => {
    view = await render(createElement(StatusBar));
    const toggle = () => q('.statusbar__toggle')!;
    expect([toggle().textContent, toggle().title, toggle().classList.contains('statusbar__toggle--active')]).toEqual([
      'ABC ✓',
      'Disable spell check',
      true,
    ]);
    await click(toggle());
    expect(settingsStore.getState().spellCheck).toBe(false);
    expect([toggle().textContent, toggle().title, toggle().classList.contains('statusbar__toggle--active')]).toEqual([
      'ABC',
      'Enable spell check',
      false,
    ]);
  });

  it('shows the AI problem and the badge from the settings', async () => {
    view = await render(createElement(StatusBar));
    expect(q('.statusbar__ai-status')).toBeNull();
    expect(q('.statusbar__ai-badge')).toBeNull();
    act(() => settingsStore.setState({ aiSuggestionsEnabled: true, aiStatusMessage: 'Invalid API key' }));
    expect(q('.statusbar__ai-status')!.textContent).toBe('⚠ Invalid API key');
    expect(q('.statusbar__ai-status')!.title).toBe('Invalid API key');
    expect(q('.statusbar__ai-badge')!.textContent).toBe('✨ AI');
    expect(q('.statusbar__ai-badge')!.title).toBe('AI suggestions active');
  });
});

describe('the cloud item', () => {
  const button = () => q('.statusbar__cloud-btn')!;
  async function openVault(path: string) {
    workspaceStore.setState({ vaultPath: path });
    view = await render(createElement(StatusBar));
    await flush(10);
  }

  it('shows the synced form at once for a vault inside a detected cloud folder', async () => {
    shell.add('/home/u/OneDrive/Notes/a.md');
    await openVault('/home/u/OneDrive/Notes');
    expect(button().textContent).toBe('🟦 Sync to OneDrive');
    expect(button().title).toBe('Re-sync vault to OneDrive');
    expect(button().classList.contains('statusbar__cloud-btn--synced')).toBe(true);
  });

  it('tells the user when no cloud folder exists', async () => {
    shell.add('/v/a.md');
    await openVault('/v');
    expect(button().textContent).toBe('☁️ Sync to Cloud');
    await click(button());
    await flush(10);
    expect(facilityCalls('dialog.message').map((c) => c.args.message ?? c.args.text)).toEqual([NO_CLOUD_FOLDERS]);
    expect(q('.statusbar__cloud-picker')).toBeNull();
  });

  it('copies into the folder chosen in the picker and then offers to copy there again', async () => {
    shell.add('/v/a.md', '/home/u/Dropbox/', '/home/u/Google Drive/');
    await openVault('/v');
    await click(button());
    await flush(10);
    const picker = [...view.container.querySelectorAll('.statusbar__cloud-picker-item')].map((e) => e.textContent);
    expect(picker).toEqual(['📦 Dropbox', '🔵 Google Drive', 'Cancel']);
    shell.hold('copy_directory');
    await click(view.container.querySelector('.statusbar__cloud-picker-item')!);
    expect(q('.statusbar__cloud-picker')).toBeNull();
    await flush(5);
    expect(button().textContent).toBe('⏳ Copying…');
    expect((button() as HTMLButtonElement).disabled).toBe(true);
    shell.release('copy_directory');
    await flush(10);
    expect(commandCalls('copy_directory').map((c) => c.args)).toEqual([{ src: '/v', dest: '/home/u/Dropbox/v' }]);
    expect(shell.files.has('/home/u/Dropbox/v/a.md')).toBe(true);
    expect(button().textContent).toBe('📦 Sync to Dropbox');
    // Copying again to its own earlier copy asks nothing.
    await click(button());
    await flush(10);
    expect(facilityCalls('dialog.confirm')).toHaveLength(0);
    expect(commandCalls('copy_directory')).toHaveLength(2);
  });

  it('asks before writing into a folder of the same name that is already there', async () => {
    // Another vault than the one copied above: this session never wrote its destination.
    shell.add('/w/a.md', ['/home/u/Dropbox/w/a.md', 'edited on another machine']);
    await openVault('/w');
    await click(button());
    await flush(10);
    shell.dialogAnswers.confirm.push(false);
    await click(view.container.querySelector('.statusbar__cloud-picker-item')!);
    await flush(10);
    expect(facilityCalls('dialog.confirm')).toHaveLength(1);
    expect(commandCalls('copy_directory')).toHaveLength(0);
    expect(shell.files.get('/home/u/Dropbox/w/a.md')).toBe('edited on another machine');
    expect(button().textContent).toBe('☁️ Sync to Cloud');
  });

  it('reports a failed copy and stays unsynced', async () => {
    shell.add('/v/a.md', '/home/u/Dropbox/').fail('copy_directory', () => "Failed to create directory '/home/u/Dropbox/v': Permission denied");
    await openVault('/v');
    await click(button());
    await flush(10);
    await click(view.container.querySelector('.statusbar__cloud-picker-item')!);
    await flush(10);
    const said = facilityCalls('dialog.message').map((c) => c.args.message ?? c.args.text);
    expect(said).toEqual(["Failed to copy vault to Dropbox: Failed to create directory '/home/u/Dropbox/v': Permission denied"]);
    expect(button().textContent).toBe('☁️ Sync to Cloud');
    expect((button() as HTMLButtonElement).disabled).toBe(false);
  });

  it('cancel closes the picker', async () => {
    shell.add('/v/a.md', '/home/u/Dropbox/');
    await openVault('/v');
    await click(button());
    await flush(10);
    await click(view.container.querySelector('.statusbar__cloud-picker-cancel')!);
    expect(q('.statusbar__cloud-picker')).toBeNull();
    vi.restoreAllMocks();
  });
});

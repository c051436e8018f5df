// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { resetSessionFile, SESSION_FILE } from '../stores/session';
import { initialWorkspace, workspaceStore } from '../stores/workspaceStore';
import { App } from './App';
import { setReferenceHooks } from '../services/referenceHooks';

// The editing layout's chunk is made ready once (its modules take seconds to transform here), so
// that the tests below wait only for the root to take it.
beforeAll(async () => {
  await import('./editingRoom');
}, 60_000);

let shell: FakeShell;
let view: Rendered | undefined;
beforeEach(() => {
  resetSessionFile();
  workspaceStore.setState(initialWorkspace);
  shell = new FakeShell().install();
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  setReferenceHooks({ onBibChanged: undefined, loadForVault: undefined });
  shell.uninstall();
  vi.restoreAllMocks();
});

const screen = (v: Rendered) =>
  v.container.querySelector('.layout') ? 'editor' : v.container.querySelector('.welcome') ? 'welcome' : v.text();

/** The screen once it is no longer "Loading…" (the editing layout comes in a chunk of its own). */
async function settledScreen(v: Rendered): Promise<string> {
  for (let i = 0; i < 100 && screen(v) === 'Loading…'; i++) await flush(1);
  return screen(v);
}

describe('root', () => {
  it('shows "Loading…" until the session is read, then the welcome screen', async () => {
    shell.hold('store.load');
    view = await render(<App />);
    expect(view.text()).toBe('Loading…');
    shell.release('store.load');
    await flush();
    expect(screen(view)).toBe('welcome');
  });

  it('opens the saved vault into the editing layout with its regions, and loads its references', async () => {
    const loaded: string[] = [];
    setReferenceHooks({ loadForVault: (p) => loaded.push(p) });
    shell.add(['/v/a.md', '']);
    shell.stores.set(SESSION_FILE, { vaultPath: '/v', openTabPaths: ['/v/a.md'], activeTabIndex: 0 });
    view = await render(<App />);
    expect(await settledScreen(view)).toBe('editor');
    const regions = ['header.layout__toolbar', 'aside.layout__sidebar', 'main.layout__editor', 'footer.layout__statusbar'];
    for (const selector of regions) expect(view.container.querySelector(selector), selector).not.toBeNull();
    expect(view.container.querySelector('.layout__body > .layout__main > main.layout__editor')).not.toBeNull();
    expect(loaded).toEqual(['/v']);
    // The editor exists with the layout, so the queued document is open already.
    expect(workspaceStore.getState()).toMatchObject({ pendingRestorePaths: [], currentFilePath: '/v/a.md' });
  });

  it('an open-file request that arrived before the root listened opens the file folder', async () => {
    shell.add(['/docs/note.md', '']);
    shell.emit('open-file', '/docs/note.md');
    view = await render(<App />);
    expect(await settledScreen(view)).toBe('editor');
    expect(workspaceStore.getState()).toMatchObject({ vaultPath: '/docs', currentFilePath: '/docs/note.md' });
  });

  it('hands bib-changed to the reference library while mounted', async () => {
    const got: unknown[] = [];
    setReferenceHooks({ onBibChanged: (p) => got.push(p) });
    view = await render(<App />);
    await flush();
    shell.emit('bib-changed', ['/v/refs.bib']);
    view.unmount();
    view = undefined;
    shell.emit('bib-changed', ['/v/other.bib']);
    expect(got).toEqual([['/v/refs.bib']]);
  });

  it('a vault chosen on the welcome screen shows the editing layout; a failed one keeps the welcome screen', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view = await render(<App />);
    await flush();
    shell.dialogAnswers.open.push('/missing');
    await click(view.byText('Open Existing Folder')[0]?.closest('button') ?? undefined);
    await flush();
    expect(screen(view)).toBe('welcome');
    shell.add('/exists/');
    shell.dialogAnswers.open.push('/exists');
    await click(view.byText('Open Existing Folder')[0]?.closest('button') ?? undefined);
    expect(await settledScreen(view)).toBe('editor');
  });
});

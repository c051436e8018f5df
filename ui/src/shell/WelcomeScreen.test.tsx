// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { resetSessionFile, SESSION_FILE } from '../stores/session';
import { WelcomeScreen } from './WelcomeScreen';

let shell: FakeShell;
let view: Rendered | undefined;
let opened: string[];
const onOpenVault = async (path: string) => {
  opened.push(path);
};

beforeEach(() => {
  resetSessionFile();
  shell = new FakeShell().install();
  opened = [];
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  shell.uninstall();
  vi.restoreAllMocks();
});

async function show() {
  view = await render(<WelcomeScreen onOpenVault={onOpenVault} />);
  await flush();
  return view;
}
const button = (v: Rendered, label: string) => v.byText(label)[0]?.closest('button') as HTMLButtonElement;
const sections = (v: Rendered) => [...v.container.querySelectorAll('.welcome__section-title')].map((h) => h.textContent);

describe('welcome screen', () => {
  it('on a first start offers Quick Start into Documents/Dravo and no recent vaults', async () => {
    const v = await show();
    expect(v.text()).toContain('Welcome to Dravo');
    expect(sections(v)).toEqual(['Get Started']);
    const quick = button(v, 'Quick Start');
    expect(quick.disabled).toBe(false);
    expect(quick.title).toBe('Creates vault at /home/u/Documents/Dravo');
    expect(quick.textContent).toContain('Create vault in Documents/Dravo');
    await click(quick);
    await flush();
    expect(shell.dirs.has('/home/u/Documents/Dravo')).toBe(true);
    expect(opened).toEqual(['/home/u/Documents/Dravo']);
  });

  it('keeps Quick Start disabled while the documents folder is unknown', async () => {
    shell.documents = null;
    const v = await show();
    const quick = button(v, 'Quick Start');
    expect(quick.disabled).toBe(true);
    expect(quick.title).toBe('Loading...');
    expect(quick.textContent).toContain('Create vault in ...');
  });

  it('says so under the card when the vault folder cannot be created', async () => {
    shell.fail('create_folder');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const v = await show();
    await click(button(v, 'Quick Start'));
    await flush();
    expect(v.container.querySelector('.welcome__error')?.textContent).toBe(
      'Failed to create vault folder. Please check permissions.',
    );
    expect(opened).toEqual([]);
  });

  it('lists the recent vaults that still exist, in order', async () => {
    shell.add('/notes/', '/work/Projects/');
    shell.stores.set(SESSION_FILE, { recentVaults: ['/work/Projects', '/deleted', '/notes'] });
    const v = await show();
    expect(sections(v)).toEqual(['Get Started', 'Recent Vaults']);
    const items = [...v.container.querySelectorAll('.welcome__vault')].map((b) => [
      b.querySelector('.welcome__vault-name')?.textContent,
      (b as HTMLElement).title,
    ]);
    expect(items).toEqual([
      ['Projects', '/work/Projects'],
      ['notes', '/notes'],
    ]);
    await click(v.container.querySelector('.welcome__vault') ?? undefined);
    expect(opened).toEqual(['/work/Projects']);
  });

  it('offers cloud folders and the vaults inside them', async () => {
    shell.add('/home/u/Dropbox/Team Notes/');
    const v = await show();
    expect(sections(v)).toEqual(['Get Started', 'Cloud Sync Folders', '☁️ Open Cloud Vault']);
    const dropbox = button(v, 'Dropbox');
    expect(dropbox.title).toBe('Create vault at /home/u/Dropbox/Dravo');
    expect(dropbox.textContent).toContain('Create vault in Dropbox');
    expect(v.text()).toContain('Dropbox — /home/u/Dropbox/Team Notes');
    await click(dropbox);
    await flush();
    expect(opened).toEqual(['/home/u/Dropbox/Dravo']);
  });

  it('names the cloud folder when its vault folder cannot be created', async () => {
    shell.add('/home/u/Dropbox/');
    shell.fail('create_folder');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const v = await show();
    await click(button(v, 'Dropbox'));
    await flush();
    expect(v.container.querySelector('.welcome__error')?.textContent).toBe('Failed to create vault in Dropbox.');
  });

  it.each(['Custom Location', 'Open Existing Folder'])('%s opens the chosen folder; a cancelled picker changes nothing', async (label) => {
    const v = await show();
    shell.dialogAnswers.open.push('/picked');
    await click(button(v, label));
    await flush();
    await click(button(v, label));
    await flush();
    expect(opened).toEqual(['/picked']);
    expect(shell.callsOf('dialog.open')[0]).toMatchObject({ directory: true });
    expect(v.container.querySelector('.welcome__error')).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { cloudFolderOf, cloudVaultPath, copyVaultToCloud, detectCloudFolders, findCloudVaults } from './cloudFolders';

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => shell.uninstall());

const summary = async () => (await detectCloudFolders()).map((f) => [f.name, f.path, f.icon, f.syncOnly ?? false]);

describe('detectCloudFolders', () => {
  it('finds a OneDrive folder in a Windows home and nothing else, the other listings failing quietly', async () => {
    shell.home = 'C:\\Users\\u\\';
    shell.add('C:\\Users\\u\\OneDrive/');
    expect(await summary()).toEqual([['OneDrive', 'C:\\Users\\u\\OneDrive', '🟦', false]]);
    expect(shell.callsOf('list_subdirs')[0]).toEqual({ path: 'C:\\Users\\u/Library/CloudStorage' });
    expect(shell.callsOf('list_vault')).toContainEqual({
      path: 'C:\\Users\\u\\Library/Mobile Documents/com~apple~CloudDocs',
    });
  });

  it('takes the first existing path of a provider, then each provider once, in table order', async () => {
    shell.add('/home/u/My Drive/', '/home/u/Google Drive/', '/home/u/Dropbox/', '/home/u/iCloudDrive/');
    expect(await summary()).toEqual([
      ['Dropbox', '/home/u/Dropbox', '📦', false],
      ['iCloud Drive', '/home/u/iCloudDrive', '☁️', false],
      ['Google Drive', '/home/u/Google Drive', '🔵', false],
    ]);
  });

  it('adds the cloud-storage folders by prefix for providers not found yet', async () => {
    shell.add(
      '/home/u/Dropbox/',
      '/home/u/Library/CloudStorage/Dropbox-Work/',
      '/home/u/Library/CloudStorage/GoogleDrive-me@example.com/',
      '/home/u/Library/CloudStorage/OneDrive-Personal/',
      '/home/u/Library/CloudStorage/OneDrive-Work/',
      '/home/u/Library/CloudStorage/googledrive-lower/',
    );
    expect(await summary()).toEqual([
      ['Dropbox', '/home/u/Dropbox', '📦', false],
      ['Google Drive', '/home/u/Library/CloudStorage/GoogleDrive-me@example.com', '🔵', false],
      ['OneDrive', '/home/u/Library/CloudStorage/OneDrive-Personal', '🟦', false],
    ]);
  });

  it('uses a network mount itself when it has no writable subfolder, marked sync-only', async () => {
    shell.add('/run/user/1001/gvfs/Google-Drive:host=example.com,user=me/', '/run/user/1001/gvfs/onedrive:x/');
    shell.add('/run/user/1002/gvfs/dropbox:y/');
    expect(await summary()).toEqual([
      ['Google Drive', '/run/user/1001/gvfs/Google-Drive:host=example.com,user=me', '🔵', true],
      ['OneDrive', '/run/user/1001/gvfs/onedrive:x', '🟦', true],
    ]);
    // uid 1000 fails and is skipped; 1001 had mounts, so 1002 and later are not tried
    const gvfs = shell.callsOf('list_subdirs').map((a) => a.path).filter((p) => String(p).startsWith('/run'));
    expect(gvfs).toEqual(['/run/user/1000/gvfs', '/run/user/1001/gvfs']);
  });

  it("prefers a network mount's My Drive subfolder when it exists", async () => {
    shell.add('/run/user/1000/gvfs/google-drive:host=a/My Drive/');
    expect(await summary()).toEqual([['Google Drive', '/run/user/1000/gvfs/google-drive:host=a/My Drive', '🔵', true]]);
  });

  it('gives an empty list when the home folder is unknown', async () => {
    shell.fail('path.home');
    shell.add('/run/user/1000/gvfs/onedrive:x/');
    expect(await detectCloudFolders()).toEqual([]);
  });
});

describe('cloud vaults', () => {
  it('lists the top-level folders of searchable cloud folders, never of sync-only mounts', async () => {
    shell.add('/home/u/Dropbox/Notes/', ['/home/u/Dropbox/Work/a.md', ''], ['/home/u/Dropbox/loose.md', '']);
    shell.add('/home/u/Dropbox/.hidden/', '/run/user/1000/gvfs/onedrive:x/Vault/');
    const vaults = await findCloudVaults();
    expect(vaults.map((v) => [v.label, v.path, v.cloudFolder.name])).toEqual([
      ['Notes', '/home/u/Dropbox/Notes', 'Dropbox'],
      ['Work', '/home/u/Dropbox/Work', 'Dropbox'],
    ]);
  });

  it.each([
    ['/home/u/Dropbox/Notes', 'Dropbox'],
    ['/home/u/DropboxOld/Notes', 'Dropbox'],
    ['/HOME/U/dropbox', 'Dropbox'],
    ['/home/u/Documents/Notes', null],
  ])('cloudFolderOf %s is %s', async (vault, name) => {
    shell.add('/home/u/Dropbox/');
    expect((await cloudFolderOf(vault))?.name ?? null).toBe(name);
  });

  it('compares Windows paths without regard to separators or case', async () => {
    shell.home = 'C:\\Users\\u';
    shell.add('C:\\Users\\u\\OneDrive/');
    expect((await cloudFolderOf('c:/users/U/onedrive/Notes'))?.name).toBe('OneDrive');
  });
});

describe('copyVaultToCloud', () => {
  const dropbox = { name: 'Dropbox', path: '/home/u/Dropbox', icon: '📦' };

  it('copies the vault under its own name', async () => {
    shell.add(['/home/u/Notes/a.md', 'A'], '/home/u/Dropbox/');
    expect(await copyVaultToCloud(dropbox, '/home/u/Notes')).toBe(true);
    expect(shell.files.get('/home/u/Dropbox/Notes/a.md')).toBe('A');
    expect(cloudVaultPath(dropbox)).toBe('/home/u/Dropbox/Dravo');
  });

  it('tells the user why a copy failed', async () => {
    expect(await copyVaultToCloud(dropbox, '/home/u/Gone')).toBe(false);
    expect(shell.callsOf('dialog.message')).toEqual([
      { message: 'Failed to copy vault to Dropbox: Source is not a directory: /home/u/Gone', title: 'Dravo', kind: 'error' },
    ]);
  });
});

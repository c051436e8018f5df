// Folders that a cloud-storage client keeps in sync: found on this machine, offered for new
// vaults, searched for existing ones, and the target of a vault copy. Nothing is cached: every
// call looks again, so callers run it in the background.
import { homeDir, invoke, message } from '../bridge';
import { vaultExists } from '../stores/session';
import { baseName, joinPath, separatorOf } from '../stores/paths';

export interface CloudFolder {
  name: string;
  path: string;
  icon: string;
  /** Found on a network mount: offered for new vaults, never searched for existing ones. */
  syncOnly?: boolean;
}

export interface CloudVault {
  label: string;
  path: string;
  cloudFolder: CloudFolder;
}

const DROPBOX = { name: 'Dropbox', icon: '📦' };
const ICLOUD = { name: 'iCloud Drive', icon: '☁️' };
const GOOGLE = { name: 'Google Drive', icon: '🔵' };
const ONEDRIVE = { name: 'OneDrive', icon: '🟦' };

const HOME_FOLDERS = [
  { ...DROPBOX, paths: ['Dropbox'] },
  { ...ICLOUD, paths: ['Library/Mobile Documents/com~apple~CloudDocs', 'iCloudDrive'] },
  { ...GOOGLE, paths: ['Google Drive', 'My Drive', 'Google Drive/My Drive', 'GoogleDrive'] },
  { ...ONEDRIVE, paths: ['OneDrive', 'OneDrive - Personal'] },
];

const CLOUD_STORAGE_PREFIXES = [
  { prefix: 'GoogleDrive', ...GOOGLE },
  { prefix: 'OneDrive', ...ONEDRIVE },
  { prefix: 'Dropbox', ...DROPBOX },
];

const NETWORK_MOUNT_PREFIXES = [
  { prefix: 'google-drive:', ...GOOGLE, writable: 'My Drive' as string | null },
  { prefix: 'onedrive:', ...ONEDRIVE, writable: null as string | null },
];

const FIRST_UID = 1000;
const LAST_UID = 1005;

async function subdirs(path: string): Promise<[string, string][] | null> {
  try {
    return await invoke('list_subdirs', { path });
  } catch {
    return null;
  }
}

async function networkMounts(found: CloudFolder[], taken: Set<string>): Promise<void> {
  for (let uid = FIRST_UID; uid <= LAST_UID; uid++) {
    const mounts = await subdirs(`/run/user/${uid}/gvfs`);
    if (mounts === null) continue;
    for (const [name, path] of mounts) {
      const lower = name.toLowerCase();
      const kind = NETWORK_MOUNT_PREFIXES.find((k) => lower.startsWith(k.prefix));
      if (!kind || taken.has(kind.name)) continue;
      let target = path;
      if (kind.writable !== null && (await vaultExists(`${path}/${kind.writable}`))) target = `${path}/${kind.writable}`;
      found.push({ name: kind.name, path: target, icon: kind.icon, syncOnly: true });
      taken.add(kind.name);
    }
    if (mounts.length > 0) break;
  }
}

export async function detectCloudFolders(): Promise<CloudFolder[]> {
  const found: CloudFolder[] = [];
  const taken = new Set<string>();
  let home: string;
  try {
    home = await homeDir();
    const sep = separatorOf(home);
    if (home.endsWith(sep)) home = home.slice(0, -1);
    for (const provider of HOME_FOLDERS) {
      for (const relative of provider.paths) {
        const candidate = `${home}${sep}${relative}`;
        if (await vaultExists(candidate)) {
          found.push({ name: provider.name, path: candidate, icon: provider.icon });
          taken.add(provider.name);
          break;
        }
      }
    }
  } catch {
    return [];
  }
  for (const [name, path] of (await subdirs(`${home}/Library/CloudStorage`)) ?? []) {
    const kind = CLOUD_STORAGE_PREFIXES.find((k) => name.startsWith(k.prefix) && !taken.has(k.name));
    if (!kind) continue;
    found.push({ name: kind.name, path, icon: kind.icon });
    taken.add(kind.name);
  }
  await networkMounts(found, taken);
  return found;
}

export async function findCloudVaults(): Promise<CloudVault[]> {
  const vaults: CloudVault[] = [];
  for (const cloudFolder of await detectCloudFolders()) {
    if (cloudFolder.syncOnly) continue;
    try {
      const entries = await invoke('list_vault', { path: cloudFolder.path });
      for (const e of entries) if (e.is_dir) vaults.push({ label: e.name, path: e.path, cloudFolder });
    } catch {
      // An unreadable cloud folder just offers no vaults.
    }
  }
  return vaults;
}

const normalise = (path: string) => path.replace(/\\/g, '/').toLowerCase();

/** The detected cloud folder whose path starts the vault's path (a plain text prefix), or null. */
export async function cloudFolderOf(vaultPath: string): Promise<CloudFolder | null> {
  const vault = normalise(vaultPath);
  return (await detectCloudFolders()).find((f) => vault.startsWith(normalise(f.path))) ?? null;
}

/** Copies the vault into the cloud folder under its own name; true on success. */
export async function copyVaultToCloud(folder: CloudFolder, vaultPath: string | null): Promise<boolean> {
  if (vaultPath === null) return false;
  const dest = `${folder.path}${separatorOf(vaultPath)}${baseName(vaultPath)}`;
  try {
    await invoke('copy_directory', { src: vaultPath, dest });
    return true;
  } catch (err) {
    const text = `Failed to copy vault to ${folder.name}: ${String(err)}`;
    await message(text, { title: 'Dravo', kind: 'error' }).catch(() => console.error(text));
    return false;
  }
}

/** Where a new vault in this cloud folder goes. */
export function cloudVaultPath(folder: CloudFolder): string {
  return joinPath(folder.path, 'Dravo');
}

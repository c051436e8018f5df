// The session file: the last vault, its open tabs and the recently opened vaults.
import { documentDir, invoke, loadStore, type KeyValueStore } from '../bridge';
import { joinPath } from './paths';

export const SESSION_FILE = 'session.json';
export const MAX_RECENT_VAULTS = 10;

export interface Session {
  vaultPath: string | null;
  openTabPaths: string[];
  activeTabIndex: number;
  recentVaults: string[];
}

export function sessionDefaults(): Session {
  return { vaultPath: null, openTabPaths: [], activeTabIndex: -1, recentVaults: [] };
}

let opened: Promise<KeyValueStore> | null = null;

function sessionFile(): Promise<KeyValueStore> {
  if (!opened) {
    const loading = loadStore(SESSION_FILE, { ...sessionDefaults() });
    opened = loading;
    // A file that could not be opened is tried again next time rather than failing for good.
    loading.catch(() => {
      if (opened === loading) opened = null;
    });
  }
  return opened;
}

/** Forgets the opened store file (tests start each case from a fresh shell). */
export function resetSessionFile(): void {
  opened = null;
  saving = Promise.resolve();
}

const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

export async function loadSession(): Promise<Session> {
  const session = sessionDefaults();
  try {
    const store = await sessionFile();
    const [vaultPath, openTabPaths, activeTabIndex, recentVaults] = await Promise.all([
      store.get<unknown>('vaultPath'),
      store.get<unknown>('openTabPaths'),
      store.get<unknown>('activeTabIndex'),
      store.get<unknown>('recentVaults'),
    ]);
    if (typeof vaultPath === 'string') session.vaultPath = vaultPath;
    if (isStringList(openTabPaths)) session.openTabPaths = openTabPaths;
    if (typeof activeTabIndex === 'number' && Number.isInteger(activeTabIndex)) session.activeTabIndex = activeTabIndex;
    if (isStringList(recentVaults)) session.recentVaults = recentVaults;
    return session;
  } catch (err) {
    console.warn('Failed to load session, using defaults:', err);
    return sessionDefaults();
  }
}

/** The recent list with `vaultPath` moved (or added) to the front. */
export function withRecentVault(recent: readonly string[], vaultPath: string): string[] {
  return [vaultPath, ...recent.filter((p) => p !== vaultPath)].slice(0, MAX_RECENT_VAULTS);
}

// Saves run one after another so that two overlapping updates of the recent list cannot lose
// each other's vault; the last one started writes last.
let saving: Promise<void> = Promise.resolve();

export function saveSession(vaultPath: string | null, openTabPaths: string[], activeTabIndex: number): Promise<void> {
  const run = async () => {
    try {
      const store = await sessionFile();
      await store.set('vaultPath', vaultPath);
      await store.set('openTabPaths', openTabPaths);
      await store.set('activeTabIndex', activeTabIndex);
      if (vaultPath !== null) {
        const recent = await store.get<unknown>('recentVaults');
        await store.set('recentVaults', withRecentVault(isStringList(recent) ? recent : [], vaultPath));
      }
      await store.save();
    } catch (err) {
      console.error('Failed to save session:', err);
    }
  };
  saving = saving.then(run);
  return saving;
}

/** Settles when every session update started so far has been written (or has failed). */
export function sessionSettled(): Promise<void> {
  return saving;
}

export async function listRecentVaults(): Promise<string[]> {
  try {
    const recent = await (await sessionFile()).get<unknown>('recentVaults');
    return isStringList(recent) ? recent : [];
  } catch {
    return [];
  }
}

export async function vaultExists(path: string): Promise<boolean> {
  try {
    await invoke('list_vault', { path });
    return true;
  } catch {
    return false;
  }
}

export async function fileExists(path: string): Promise<boolean> {
  try {
    await invoke('read_file', { path });
    return true;
  } catch {
    return false;
  }
}

export async function defaultVaultPath(): Promise<string> {
  try {
    const documents = await documentDir();
    if (!documents) return '';
    return /[\\/]$/.test(documents) ? `${documents}Dravo` : joinPath(documents, 'Dravo');
  } catch {
    return '';
  }
}

export async function createVaultFolder(path: string): Promise<boolean> {
  try {
    await invoke('create_folder', { path });
    return true;
  } catch (err) {
    console.error('Failed to create vault directory:', err);
    return false;
  }
}

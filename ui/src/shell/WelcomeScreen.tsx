import { useEffect, useState } from 'react';
import { openDialog } from '../bridge';
import { createVaultFolder, defaultVaultPath, listRecentVaults, vaultExists } from '../stores/session';
import { CloudFolderSection, CloudVaultSection, OptionButton, RecentSection } from './welcomeParts';
import { cloudVaultPath, detectCloudFolders, findCloudVaults, type CloudFolder, type CloudVault } from './cloudFolders';

export interface WelcomeScreenProps {
  onOpenVault: (path: string) => Promise<void>;
}

async function existingRecentVaults(): Promise<string[]> {
  const kept: string[] = [];
  for (const path of await listRecentVaults()) if (await vaultExists(path)) kept.push(path);
  return kept;
}

export function WelcomeScreen({ onOpenVault }: WelcomeScreenProps) {
  const [defaultPath, setDefaultPath] = useState('');
  const [cloudFolders, setCloudFolders] = useState<CloudFolder[]>([]);
  const [cloudVaults, setCloudVaults] = useState<CloudVault[]>([]);
  const [recent, setRecent] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const fill = <T,>(load: () => Promise<T>, put: (value: T) => void) =>
      load().then(
        (value) => live && put(value),
        () => {},
      );
    void fill(defaultVaultPath, setDefaultPath);
    void fill(detectCloudFolders, setCloudFolders);
    void fill(findCloudVaults, setCloudVaults);
    void fill(existingRecentVaults, setRecent);
    return () => {
      live = false;
    };
  }, []);

  const createAndOpen = async (path: string, failure: string) => {
    setBusy(true);
    setError(null);
    try {
      if (await createVaultFolder(path)) await onOpenVault(path);
      else setError(failure);
    } finally {
      setBusy(false);
    }
  };

  const pickFolder = async () => {
    setError(null);
    let chosen: string | null;
    try {
      chosen = await openDialog({ directory: true, multiple: false });
    } catch (err) {
      console.warn('The native folder dialog is not available:', err);
      return;
    }
    if (chosen) await onOpenVault(chosen);
  };

  const known = defaultPath !== '';
  return (
    <div className="welcome">
      <div className="welcome__card">
        <div className="welcome__logo" aria-hidden="true">
          📝
        </div>
        <h1 className="welcome__title">Welcome to Dravo</h1>
        <p className="welcome__subtitle">A what-you-see-is-what-you-get editor for your Markdown notes</p>

        <section className="welcome__section">
          <h2 className="welcome__section-title">Get Started</h2>
          <OptionButton
            primary
            icon="⚡"
            label="Quick Start"
            description={`Create vault in ${known ? 'Documents/Dravo' : '...'}`}
            title={known ? `Creates vault at ${defaultPath}` : 'Loading...'}
            disabled={busy || !known}
            onClick={() => void createAndOpen(defaultPath, 'Failed to create vault folder. Please check permissions.')}
          />
          <OptionButton
            icon="📁"
            label="Custom Location"
            description="Choose where to create your vault"
            title="Choose where to create your vault"
            disabled={busy}
            onClick={() => void pickFolder()}
          />
          <OptionButton
            icon="📂"
            label="Open Existing Folder"
            description="Use an existing folder as a vault"
            title="Use an existing folder as a vault"
            disabled={busy}
            onClick={() => void pickFolder()}
          />
        </section>

        <CloudFolderSection
          folders={cloudFolders}
          busy={busy}
          onCreate={(folder) => void createAndOpen(cloudVaultPath(folder), `Failed to create vault in ${folder.name}.`)}
        />
        <CloudVaultSection vaults={cloudVaults} onOpen={(path) => void onOpenVault(path)} />
        <RecentSection paths={recent} onOpen={(path) => void onOpenVault(path)} />

        {error && (
          <p className="welcome__error" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}

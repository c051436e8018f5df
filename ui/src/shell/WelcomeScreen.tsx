import { useEffect, useState } from 'react';
import { openDialog } from '../bridge';
import { baseName } from '../stores/paths';
import { createVaultFolder, defaultVaultPath, listRecentVaults, vaultExists } from '../stores/session';
import { cloudVaultPath, detectCloudFolders, findCloudVaults, type CloudFolder, type CloudVault } from './cloudFolders';

export interface WelcomeScreenProps {
  onOpenVault: (path: string) => Promise<void>;
}

async function existingRecentVaults(): Promise<string[]> {
  const kept: string[] = [];
  for (const path of await listRecentVaults()) if (await vaultExists(path)) kept.push(path);
  return kept;
}

function OptionButton(props: {
  icon: string;
  label: string;
  description: string;
  title: string;
  disabled: boolean;
  primary?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`welcome__option${props.primary ? ' welcome__option--primary' : ''}`}
      title={props.title}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <span className="welcome__option-icon" aria-hidden="true">
        {props.icon}
      </span>
      <span className="welcome__option-text">
        <span className="welcome__option-label">{props.label}</span>
        <span className="welcome__option-desc">{props.description}</span>
      </span>
    </button>
  );
}

function VaultItem(props: { icon: string; label: string; detail: string; path: string; onOpen: () => void }) {
  return (
    <button type="button" className="welcome__vault" title={props.path} onClick={props.onOpen}>
      <span className="welcome__vault-icon" aria-hidden="true">
        {props.icon}
      </span>
      <span className="welcome__vault-text">
        <span className="welcome__vault-name">{props.label}</span>
        <span className="welcome__vault-path">{props.detail}</span>
      </span>
    </button>
  );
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

        {cloudFolders.length > 0 && (
          <section className="welcome__section">
            <h2 className="welcome__section-title">Cloud Sync Folders</h2>
            <p className="welcome__hint">Create a vault in a cloud folder to sync across devices</p>
            {cloudFolders.map((folder) => {
              const path = cloudVaultPath(folder);
              return (
                <OptionButton
                  key={folder.path}
                  icon={folder.icon}
                  label={folder.name}
                  description={`Create vault in ${folder.name}`}
                  title={`Create vault at ${path}`}
                  disabled={busy}
                  onClick={() => void createAndOpen(path, `Failed to create vault in ${folder.name}.`)}
                />
              );
            })}
          </section>
        )}

        {cloudVaults.length > 0 && (
          <section className="welcome__section">
            <h2 className="welcome__section-title">☁️ Open Cloud Vault</h2>
            <p className="welcome__hint">Existing vaults found in your cloud folders — open one to sync across devices</p>
            {cloudVaults.map((vault) => (
              <VaultItem
                key={vault.path}
                icon={vault.cloudFolder.icon}
                label={vault.label}
                detail={`${vault.cloudFolder.name} — ${vault.path}`}
                path={vault.path}
                onOpen={() => void onOpenVault(vault.path)}
              />
            ))}
          </section>
        )}

        {recent.length > 0 && (
          <section className="welcome__section welcome__section--recent">
            <h2 className="welcome__section-title">Recent Vaults</h2>
            {recent.map((path) => (
              <VaultItem
                key={path}
                icon="📁"
                label={baseName(path)}
                detail={path}
                path={path}
                onOpen={() => void onOpenVault(path)}
              />
            ))}
          </section>
        )}

        {error && (
          <p className="welcome__error" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}

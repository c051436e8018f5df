// Pieces of the welcome card: action buttons, vaults to open, and the sections that list them.
import { baseName } from '../stores/paths';
import { cloudVaultPath, type CloudFolder, type CloudVault } from './cloudFolders';

export function OptionButton(props: {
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

export function VaultItem(props: { icon: string; label: string; detail: string; path: string; onOpen: () => void }) {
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

export function CloudFolderSection(props: { folders: CloudFolder[]; busy: boolean; onCreate: (f: CloudFolder) => void }) {
  if (props.folders.length === 0) return null;
  return (
    <section className="welcome__section">
      <h2 className="welcome__section-title">Cloud Sync Folders</h2>
      <p className="welcome__hint">Create a vault in a cloud folder to sync across devices</p>
      {props.folders.map((folder) => (
        <OptionButton
          key={folder.path}
          icon={folder.icon}
          label={folder.name}
          description={`Create vault in ${folder.name}`}
          title={`Create vault at ${cloudVaultPath(folder)}`}
          disabled={props.busy}
          onClick={() => props.onCreate(folder)}
        />
      ))}
    </section>
  );
}

export function CloudVaultSection(props: { vaults: CloudVault[]; onOpen: (path: string) => void }) {
  if (props.vaults.length === 0) return null;
  return (
    <section className="welcome__section">
      <h2 className="welcome__section-title">☁️ Open Cloud Vault</h2>
      <p className="welcome__hint">Existing vaults found in your cloud folders — open one to sync across devices</p>
      {props.vaults.map((vault) => (
        <VaultItem
          key={vault.path}
          icon={vault.cloudFolder.icon}
          label={vault.label}
          detail={`${vault.cloudFolder.name} — ${vault.path}`}
          path={vault.path}
          onOpen={() => props.onOpen(vault.path)}
        />
      ))}
    </section>
  );
}

export function RecentSection(props: { paths: string[]; onOpen: (path: string) => void }) {
  if (props.paths.length === 0) return null;
  return (
    <section className="welcome__section welcome__section--recent">
      <h2 className="welcome__section-title">Recent Vaults</h2>
      {props.paths.map((path) => (
        <VaultItem key={path} icon="📁" label={baseName(path)} detail={path} path={path} onOpen={() => props.onOpen(path)} />
      ))}
    </section>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useWorkspace, workspaceStore } from '../../stores/workspaceStore';
import { cloudFolderOf, type CloudFolder } from '../cloudFolders';
import { copyToCloud, foldersToOffer } from './cloudCopy';

interface CloudState {
  synced: CloudFolder | null;
  picker: CloudFolder[] | null;
  copying: boolean;
}

/** The cloud folder the open vault counts as synced to, the picker and the running copy. */
function useCloudState(vaultPath: string | null) {
  const [state, setState] = useState<CloudState>({ synced: null, picker: null, copying: false });
  const update = (partial: Partial<CloudState>) => setState((s) => ({ ...s, ...partial }));
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => void (live.current = false);
  }, []);

  useEffect(() => {
    update({ synced: null, picker: null });
    if (vaultPath === null) return;
    let current = true;
    cloudFolderOf(vaultPath)
      .then((folder) => {
        if (current) update({ synced: folder });
      })
      .catch((err: unknown) => console.error('Failed to detect cloud folders:', err));
    return () => void (current = false);
  }, [vaultPath]);

  const copy = async (folder: CloudFolder) => {
    if (vaultPath === null) return;
    update({ copying: true, picker: null });
    try {
      const done = await copyToCloud(folder, vaultPath);
      // A copy that ends after another vault was opened says nothing about the new one.
      if (done && live.current && workspaceStore.getState().vaultPath === vaultPath) update({ synced: folder });
    } catch (err) {
      console.error('Failed to copy vault:', err);
    } finally {
      if (live.current) update({ copying: false });
    }
  };

  const offer = async () => {
    try {
      const folders = await foldersToOffer();
      if (folders && live.current) update({ picker: folders });
    } catch (err) {
      console.error('Failed to detect cloud folders:', err);
    }
  };

  return { ...state, copy, offer, closePicker: () => update({ picker: null }) };
}

/** The status bar's cloud action: copy the vault to a cloud folder, or again to the one it is in. */
export function CloudItem() {
  const vaultPath = useWorkspace((s) => s.vaultPath);
  const cloud = useCloudState(vaultPath);
  if (vaultPath === null) return null;
  const { synced, copying, picker } = cloud;
  return (
    <span className="statusbar__sync-to-cloud">
      {synced ? (
        <button
          type="button"
          className="statusbar__cloud-btn statusbar__cloud-btn--synced"
          title={`Re-sync vault to ${synced.name}`}
          disabled={copying}
          onClick={() => void cloud.copy(synced)}
        >
          {copying ? '⏳ Syncing…' : `${synced.icon} Sync to ${synced.name}`}
        </button>
      ) : (
        <button
          type="button"
          className="statusbar__cloud-btn"
          title="Copy this vault to a cloud sync folder"
          disabled={copying}
          onClick={() => void cloud.offer()}
        >
          {copying ? '⏳ Copying…' : '☁️ Sync to Cloud'}
        </button>
      )}
      {picker && (
        <div className="statusbar__cloud-picker" role="menu">
          {picker.map((folder) => (
            <button
              key={folder.path}
              type="button"
              role="menuitem"
              className="statusbar__cloud-picker-item"
              title={folder.path}
              onClick={() => void cloud.copy(folder)}
            >
              {folder.icon} {folder.name}
            </button>
          ))}
          <button
            type="button"
            role="menuitem"
            className="statusbar__cloud-picker-item statusbar__cloud-picker-cancel"
            onClick={cloud.closePicker}
          >
            Cancel
          </button>
        </div>
      )}
    </span>
  );
}

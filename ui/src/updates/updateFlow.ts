// The check and install flows of the update indicator. Each takes the setter of the indicator's
// state, so the state stays with the status bar that shows it.
import { listen } from '../bridge';
import {
  checkForUpdate,
  installUpdate,
  relaunch,
  UPDATE_PROGRESS_EVENT,
  type UpdateInfo,
  type UpdateProgress,
} from '../bridge/updater';
import { notify } from './notify';
import type { UpdateState } from './updateState';

/** The silent check runs this long after the status bar appears. */
export const AUTO_CHECK_DELAY_MS = 4000;

export type SetUpdateState = (state: UpdateState) => void;

/** The shell operations the flows use; tests put stand-ins here. */
export interface UpdateServices {
  check: () => Promise<UpdateInfo | null>;
  install: (version: string, onProgress: (p: UpdateProgress) => void) => Promise<void>;
  restart: () => Promise<unknown>;
  notify: (title: string, body: string) => Promise<void>;
}

// One listener for the whole page: progress of the install under way goes to its handler, and
// an event that comes late (after the install answered) is dropped instead of being queued for
// the next install.
let progressSink: ((p: UpdateProgress) => void) | null = null;
let listening = false;

async function installWithProgress(version: string, onProgress: (p: UpdateProgress) => void): Promise<void> {
  if (!listening) {
    listen<UpdateProgress>(UPDATE_PROGRESS_EVENT, (p) => progressSink?.(p));
    listening = true;
  }
  progressSink = onProgress;
  try {
    await installUpdate(version);
  } finally {
    if (progressSink === onProgress) progressSink = null;
  }
}

export const shellServices: UpdateServices = {
  check: checkForUpdate,
  install: installWithProgress,
  restart: relaunch,
  notify,
};

export function errorMessage(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** Looks for an update; `silent` (the automatic check) notifies only about a found update. */
export async function checkForUpdates(set: SetUpdateState, silent: boolean, services = shellServices): Promise<void> {
  set({ kind: 'checking' });
  let update: UpdateInfo | null;
  try {
    update = await services.check();
  } catch (err) {
    const message = errorMessage(err);
    console.error('Update check failed:', err);
    set({ kind: 'error', message });
    if (!silent) await services.notify('Update check failed', message);
    return;
  }
  if (!update) {
    set({ kind: 'uptodate' });
    if (!silent) await services.notify('Dravo is up to date', 'You are running the latest version.');
    return;
  }
  set({ kind: 'available', update });
  await services.notify(`Dravo ${update.version} available`, 'Click the update button in Dravo to download and install.');
}

/** Downloads and installs `update` with progress, then restarts the program. */
export async function installAndRestart(
  set: SetUpdateState,
  update: UpdateInfo,
  services = shellServices,
): Promise<void> {
  set({ kind: 'downloading', downloaded: 0, total: null });
  let downloaded = 0;
  let total: number | null = null;
  let finished = false;
  const onProgress = (p: UpdateProgress) => {
    if (finished) return;
    if (p.event === 'Started') {
      total = p.data.contentLength ?? null;
      downloaded = 0;
      set({ kind: 'downloading', downloaded, total });
    } else if (p.event === 'Progress') {
      downloaded += p.data.chunkLength;
      set({ kind: 'downloading', downloaded, total });
    } else {
      finished = true;
      set({ kind: 'ready' });
    }
  };
  try {
    await services.install(update.version, onProgress);
    if (!finished) onProgress({ event: 'Finished', data: {} });
    await services.notify(`Dravo ${update.version} installed`, 'Restarting to apply the update…');
    await services.restart();
  } catch (err) {
    finished = true;
    console.error('Update install failed:', err);
    const message = errorMessage(err);
    set({ kind: 'error', message });
    await services.notify('Update install failed', message);
  }
}

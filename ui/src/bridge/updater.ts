// Shell facilities of the update flow: the updater, desktop notifications and process restart.
import { facility } from './facilities';

/** An update the feed offers: its version, its release notes and date when the feed gives them. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body: string | null;
  date: string | null;
}

/** Progress of a download, pushed by the shell as the `updater-progress` event. */
export type UpdateProgress =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

export const UPDATE_PROGRESS_EVENT = 'updater-progress';

/** Reads the update feed; resolves with the newer version offered, or null when there is none. */
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return facility<UpdateInfo | null>('updater.check');
}

/**
 * Downloads the update found by the last check, has the shell verify its signature and replace
 * the program with it. Resolves once installed; progress arrives as `updater-progress` events.
 */
export function installUpdate(version: string): Promise<null> {
  return facility<null>('updater.install', { version });
}

/** Closes the program as the close button does and starts it again. */
export function relaunch(): Promise<null> {
  return facility<null>('process.restart');
}

export type PermissionAnswer = 'granted' | 'denied' | 'default';

export function isPermissionGranted(): Promise<boolean> {
  return facility<boolean>('notification.isPermissionGranted');
}

export function requestPermission(): Promise<PermissionAnswer> {
  return facility<PermissionAnswer>('notification.requestPermission');
}

/** Shows a desktop notification. */
export function sendNotification(title: string, body: string): Promise<null> {
  return facility<null>('notification.notify', { title, body });
}

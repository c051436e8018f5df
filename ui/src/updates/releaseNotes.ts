// Release notes shown once per version: the what's-new toast shows the record of the running
// version until the user closes it; the version is then kept as last seen in local storage.
import { appVersion } from '../bridge';
import { RELEASE_NOTES, type ReleaseNotes } from './releaseNotesTable';

export type { ReleaseNotes } from './releaseNotesTable';

export const LAST_SEEN_KEY = 'dravo:lastSeenVersion';

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The last version whose notes were closed; null when never seen or unreadable. */
export function lastSeenVersion(): string | null {
  try {
    return storage()?.getItem(LAST_SEEN_KEY) ?? null;
  } catch {
    return null;
  }
}

/** Records `version` as seen; a storage that refuses the write is ignored. */
export function markSeen(version: string): void {
  try {
    storage()?.setItem(LAST_SEEN_KEY, version);
  } catch {
    // The toast may then show again at the next start; nothing else depends on it.
  }
}

export function notesFor(version: string, table: readonly ReleaseNotes[] = RELEASE_NOTES): ReleaseNotes | null {
  return table.find((r) => r.version === version) ?? null;
}

/**
 * The notes to show now: those of the running version when it was not seen yet. A version
 * without notes is recorded as seen at once.
 */
export async function releaseNotesToShow(
  version: () => Promise<string> = appVersion,
  table: readonly ReleaseNotes[] = RELEASE_NOTES,
): Promise<ReleaseNotes | null> {
  let running: string;
  try {
    running = await version();
  } catch (err) {
    console.error('Failed to read the application version:', err);
    return null;
  }
  if (running === lastSeenVersion()) return null;
  const notes = notesFor(running, table);
  if (!notes) markSeen(running);
  return notes;
}

// The AI key lives only in the credential store the shell offers (the system keyring, or the
// shell's memory when there is none). It is never put in local storage, a file or a log line.
import { credentialBackend, readCredential, removeCredential, writeCredential, type CredentialBackend } from '../bridge';

export const API_KEY_ACCOUNT = 'ai-api-key';

export interface KeyWriter {
  /** Stores `key` (an empty key removes the stored one). */
  queue: (key: string) => void;
  /** Resolves when the last queued key has reached the store. */
  written: () => Promise<void>;
}

/**
 * Writes go out one at a time, and only the newest waiting value is written next, so a burst of
 * keystrokes ends with the last one stored and no older value can overtake it.
 */
export function createKeyWriter(onBackend: (backend: CredentialBackend) => void): KeyWriter {
  let waiting: string | undefined;
  let writing: Promise<void> | null = null;
  const drain = async () => {
    while (waiting !== undefined) {
      const key = waiting;
      waiting = undefined;
      try {
        if (key) onBackend(await writeCredential(API_KEY_ACCOUNT, key));
        else await removeCredential(API_KEY_ACCOUNT);
      } catch (err) {
        console.error('Failed to store the API key:', err);
      }
    }
    writing = null;
  };
  return {
    queue: (key) => {
      waiting = key;
      writing ??= drain();
    },
    written: () => writing ?? Promise.resolve(),
  };
}

export interface KeyLoad {
  backend: CredentialBackend | null;
  /** The stored key; null when there is none or it could not be read. */
  key: string | null;
  /** An old record's key reached the credential store, so the record may be rewritten without it. */
  migrated: boolean;
}

/**
 * Asks where keys are kept and reads the key. A key still held by an old settings record is
 * moved into the credential store instead (unless `skipMigration`: a newer key was typed).
 */
export async function loadKey(legacyKey: string, skipMigration: () => boolean): Promise<KeyLoad> {
  const result: KeyLoad = { backend: null, key: null, migrated: false };
  try {
    result.backend = await credentialBackend();
  } catch (err) {
    console.error('Failed to reach the credential store:', err);
  }
  if (legacyKey) {
    try {
      if (!skipMigration()) result.backend = await writeCredential(API_KEY_ACCOUNT, legacyKey);
      result.migrated = true;
    } catch (err) {
      console.error('Failed to move the API key to the credential store:', err);
    }
    return result;
  }
  try {
    result.key = await readCredential(API_KEY_ACCOUNT);
  } catch (err) {
    console.error('Failed to read the API key:', err);
  }
  return result;
}

import { useEffect, useState } from 'react';
import { appVersion } from '../bridge';

/** The status bar's last item, "v" and the running version, once the shell has told it. */
export function VersionLabel({ version = appVersion }: { version?: () => Promise<string> }) {
  const [known, setKnown] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    version().then(
      (v) => {
        if (live) setKnown(v);
      },
      (err: unknown) => console.error('Failed to read the application version:', err),
    );
    return () => {
      live = false;
    };
  }, [version]);
  if (known === null) return null;
  return (
    <span className="statusbar__item statusbar__version" title={`Dravo ${known}`}>
      v{known}
    </span>
  );
}

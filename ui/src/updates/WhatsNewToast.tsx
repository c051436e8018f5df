import { useEffect, useState } from 'react';
import { appVersion } from '../bridge';
import { markSeen, releaseNotesToShow, type ReleaseNotes } from './releaseNotes';

/**
 * The what's-new toast: the highlights of the running version, shown each time the welcome
 * screen or the editing layout appears until the user closes them once.
 */
export function WhatsNewToast({ version = appVersion }: { version?: () => Promise<string> }) {
  const [notes, setNotes] = useState<ReleaseNotes | null>(null);
  useEffect(() => {
    let live = true;
    void releaseNotesToShow(version).then((found) => {
      if (live) setNotes(found);
    });
    return () => {
      live = false;
    };
  }, [version]);
  if (!notes) return null;
  const dismiss = () => {
    markSeen(notes.version);
    setNotes(null);
  };
  return (
    <div className="whats-new-toast" role="status" aria-live="polite">
      <div className="whats-new-toast__header">
        <strong className="whats-new-toast__title">{notes.title}</strong>
        <button type="button" className="whats-new-toast__close" aria-label="Dismiss" title="Dismiss" onClick={dismiss}>
          ×
        </button>
      </div>
      <ul className="whats-new-toast__list">
        {notes.highlights.map((h) => (
          <li key={h}>{h}</li>
        ))}
      </ul>
      <div className="whats-new-toast__footer">
        <button type="button" className="whats-new-toast__ok" onClick={dismiss}>
          Got it
        </button>
      </div>
    </div>
  );
}

import { useEffect, useRef } from 'react';
import { saveNoticeStore, useSaveNotice } from '../stores/saveNotice';

/**
 * Says which documents could not be written when the window was to close or another vault was
 * to open, and that the window stayed as it was so nothing is lost. Rendered once by the root.
 */
export function SaveNoticeModal() {
  const notice = useSaveNotice((s) => s.notice);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (notice) button.current?.focus();
  }, [notice]);

  if (!notice) return null;
  const dismiss = () => saveNoticeStore.getState().dismiss();
  return (
    <div className="prompt-modal__backdrop">
      <div
        className="prompt-modal save-notice"
        role="alertdialog"
        aria-modal="true"
        aria-label={notice.title}
        onKeyDown={(e) => {
          if (e.key === 'Escape' || e.key === 'Enter') {
            e.preventDefault();
            dismiss();
          }
        }}
      >
        <div className="prompt-modal__title">{notice.title}</div>
        <ul className="save-notice__list" style={{ margin: 0, paddingLeft: 18 }}>
          {notice.failures.map((f) => (
            <li key={f.path} className="save-notice__item" title={f.path}>
              <strong>{f.name}</strong>
              <div className="prompt-modal__label" style={{ wordBreak: 'break-word' }}>
                {f.message}
              </div>
            </li>
          ))}
        </ul>
        <div className="prompt-modal__label">
          Their text is still here and still marked unsaved. Copy it elsewhere or fix the problem, then try again.
        </div>
        <div className="prompt-modal__actions">
          <button ref={button} type="button" className="prompt-modal__btn prompt-modal__btn--primary" onClick={dismiss}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { referenceStore } from '../citations/referenceStore';
import { getMarkdown } from '../editor';
import { editorStore, useEditorStore } from '../stores/editorStore';
import { flushPendingEdits } from '../stores/pendingEdits';
import { workspaceStore } from '../stores/workspaceStore';
import type { ExportFeedback, ExportInputs } from '../export/prepare';
import { baseName } from '../stores/paths';
import { menuArea } from './menuAreas';
import { menuStore, useMenuOpen } from './menus';

type ExportKind = 'docx' | 'html' | 'print';

const ITEMS: { kind: ExportKind; label: string }[] = [
  { kind: 'docx', label: 'Export as DOCX' },
  { kind: 'html', label: 'Export as HTML' },
  { kind: 'print', label: 'Print / PDF' },
];

/** The inputs of an export, taken now: the editor's Markdown (raw-view edits included). */
function currentInputs(): ExportInputs | null {
  const editor = editorStore.getState().editor;
  if (!editor) return null;
  flushPendingEdits();
  return {
    markdown: getMarkdown(editor),
    library: referenceStore.getState().entries,
    vaultPath: workspaceStore.getState().vaultPath,
    editor,
    fileName: currentFileName(),
  };
}

function currentFileName(): string | null {
  const path = workspaceStore.getState().currentFilePath;
  return path ? baseName(path) : null;
}

/** Runs one export; the path of the file written, or null (cancelled, failed, printed). */
async function runExport(kind: ExportKind, inputs: ExportInputs, feedback: ExportFeedback): Promise<string | null> {
  // The converters load on first use.
  if (kind === 'docx') return (await import('../export/exportDocx')).exportDocx(inputs, feedback);
  if (kind === 'html') return (await import('../export/exportHtml')).exportHtml(inputs, feedback);
  // Printing says nothing: its own dialog opens at once and stays while the user chooses.
  await (await import('../export/printDocument')).printDocument(inputs);
  return null;
}

/** Loads the exports and starts their worker while the person picks one from the menu. */
function warmExports(): void {
  void import('../export/exportJob')
    .then(({ warmExportWorker }) => warmExportWorker())
    .catch((err: unknown) => console.warn('[export] Could not load the exports ahead:', err));
  void import('../export/exportDocx').catch(() => null);
  void import('../export/exportHtml').catch(() => null);
}

/** An export's work shorter than this shows no "Exporting…" line. */
const BUSY_NOTICE_AFTER_MS = 1000;
/** How long "Exported to …" stays. */
const DONE_NOTICE_MS = 8000;

type Notice = { kind: 'busy'; done: number } | { kind: 'done'; path: string };

/**
 * The short line under the export button: "Exporting… N%" with a Cancel button while an export
 * has worked for more than a second (the save dialog's wait does not count), then "Exported to
 * PATH". Cancel stops every export that runs: none of them writes a file.
 */
function useExportNotice() {
  const [notice, setNotice] = useState<Notice | null>(null);
  const timers = useRef<{ busy?: ReturnType<typeof setTimeout>; done?: ReturnType<typeof setTimeout> }>({});
  const running = useRef(new Set<AbortController>());
  const shown = useRef(0);
  useEffect(() => () => {
    clearTimeout(timers.current.busy);
    clearTimeout(timers.current.done);
  }, []);

  /** The feedback of one export run, with its own way to be cancelled. */
  const feedbackFor = (controller: AbortController): ExportFeedback => ({
    signal: controller.signal,
    busy(on) {
      clearTimeout(timers.current.busy);
      timers.current.busy = undefined;
      if (on && !controller.signal.aborted) {
        timers.current.busy = setTimeout(() => setNotice({ kind: 'busy', done: shown.current }), BUSY_NOTICE_AFTER_MS);
      } else setNotice((n) => (n?.kind === 'busy' ? null : n));
    },
    progress(done) {
      shown.current = done;
      setNotice((n) => (n?.kind === 'busy' ? { kind: 'busy', done } : n));
    },
  });
  const begin = () => {
    const controller = new AbortController();
    running.current.add(controller);
    shown.current = 0;
    return { controller, feedback: feedbackFor(controller), end: () => running.current.delete(controller) };
  };
  const cancel = () => {
    for (const controller of running.current) controller.abort();
    running.current.clear();
    clearTimeout(timers.current.busy);
    setNotice(null);
  };
  const done = (path: string) => {
    clearTimeout(timers.current.done);
    setNotice({ kind: 'done', path });
    timers.current.done = setTimeout(() => setNotice((n) => (n?.kind === 'done' ? null : n)), DONE_NOTICE_MS);
  };
  return { notice, begin, cancel, done, dismiss: () => setNotice(null) };
}

/** The "📤 ▾" button and its menu; the button shows that an export runs until it has finished. */
export function ExportMenu() {
  const editor = useEditorStore((s) => s.editor);
  const open = useMenuOpen('export');
  const [running, setRunning] = useState(0);
  const { notice, begin, cancel, done, dismiss } = useExportNotice();

  if (!editor) return null;

  const start = (kind: ExportKind) => {
    menuStore.getState().close('export');
    const inputs = currentInputs();
    if (!inputs) return;
    setRunning((n) => n + 1);
    const run = begin();
    runExport(kind, inputs, run.feedback)
      .then((path) => {
        if (path && !run.controller.signal.aborted) done(path);
      })
      .catch((err: unknown) => console.error('Export failed:', err))
      .finally(() => {
        run.end();
        setRunning((n) => n - 1);
      });
  };

  const busy = running > 0;
  return (
    <div className="toolbar__menu" ref={menuArea('export')}>
      <button
        type="button"
        className={`toolbar__btn${open ? ' toolbar__btn--active' : ''}${busy ? ' toolbar__btn--busy' : ''}`}
        title="Export document"
        aria-label="Export document"
        aria-busy={busy}
        aria-expanded={open}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => {
          if (!open) warmExports();
          menuStore.getState().toggle('export');
        }}
      >
        {busy ? '⏳ ▾' : '📤 ▾'}
      </button>
      {open && (
        <div className="toolbar__dropdown" role="menu">
          {ITEMS.map((item) => (
            <button
              key={item.kind}
              type="button"
              role="menuitem"
              className="toolbar__dropdown-item"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => start(item.kind)}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
      {notice?.kind === 'busy' && (
        <div className="export-notice export-notice--busy" role="status">
          <span className="export-notice__text">
            {notice.done > 0 ? `Exporting… ${Math.floor(notice.done * 100)}%` : 'Exporting…'}
          </span>
          <button type="button" className="export-notice__cancel" onMouseDown={(e) => e.preventDefault()} onClick={cancel}>
            Cancel
          </button>
        </div>
      )}
      {notice?.kind === 'done' && (
        <div className="export-notice" role="status" title={notice.path} onClick={dismiss}>
          {`Exported to ${notice.path}`}
        </div>
      )}
    </div>
  );
}

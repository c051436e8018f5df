import { useState } from 'react';
import { referenceStore } from '../citations/referenceStore';
import { getMarkdown } from '../editor';
import { editorStore, useEditorStore } from '../stores/editorStore';
import { flushPendingEdits } from '../stores/pendingEdits';
import { workspaceStore } from '../stores/workspaceStore';
import type { ExportInputs } from '../export/prepare';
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
  };
}

async function runExport(kind: ExportKind, inputs: ExportInputs): Promise<void> {
  // The converters load on first use.
  if (kind === 'docx') return (await import('../export/exportDocx')).exportDocx(inputs);
  if (kind === 'html') return (await import('../export/exportHtml')).exportHtml(inputs);
  return (await import('../export/printDocument')).printDocument(inputs);
}

/** The "📤 ▾" button and its menu; the button shows that an export runs until it has finished. */
export function ExportMenu() {
  const editor = useEditorStore((s) => s.editor);
  const open = useMenuOpen('export');
  const [running, setRunning] = useState(0);

  if (!editor) return null;

  const start = (kind: ExportKind) => {
    menuStore.getState().close('export');
    const inputs = currentInputs();
    if (!inputs) return;
    setRunning((n) => n + 1);
    runExport(kind, inputs)
      .catch((err: unknown) => console.error('Export failed:', err))
      .finally(() => setRunning((n) => n - 1));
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
        onClick={() => menuStore.getState().toggle('export')}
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
    </div>
  );
}

import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { editorStore, useEditorStore } from '../../stores/editorStore';
import { workspaceStore } from '../../stores/workspaceStore';
import { closeFindBar, toggleReplaceRow, useFindBar } from './findBarStore';
import { replaceAll, replaceCurrent, runFind, scrollToCurrent, stepMatch } from './findActions';
import { findState, registerHighlight, unregisterHighlight } from './highlight';

interface Shown {
  count: number;
  current: number;
}

/** Registers the highlight layer while the bar lives and follows its match list. */
function useHighlightLayer(editor: Editor | null): Shown {
  const [shown, setShown] = useState<Shown>({ count: 0, current: -1 });
  useEffect(() => {
    if (!editor) return;
    registerHighlight(editor);
    const read = () => {
      const state = findState(editor);
      const next = { count: state?.matches.length ?? 0, current: state?.current ?? -1 };
      setShown((old) => (old.count === next.count && old.current === next.current ? old : next));
    };
    read();
    editor.on('transaction', read);
    return () => {
      editor.off('transaction', read);
      unregisterHighlight(editor);
    };
  }, [editor]);
  return shown;
}

function counterText(query: string, shown: Shown): string {
  if (query === '') return '';
  if (shown.count === 0) return 'No results';
  return `${shown.current + 1}/${shown.count}`;
}

/** Gives the focus back to the editor, with the current match selected when there is one. */
function returnToEditor(editor: Editor | null): void {
  if (!editor || editor.isDestroyed) return;
  const state = findState(editor);
  const match = state && state.current >= 0 ? state.matches[state.current] : undefined;
  if (match) editor.commands.setTextSelection(match);
  editor.commands.focus(undefined, { scrollIntoView: false });
}

/** The floating find and replace bar over the rich editor. */
export function FindBar({ editor }: { editor: Editor | null }) {
  const showReplace = useFindBar((s) => s.showReplace);
  const openCount = useFindBar((s) => s.openCount);
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [matchCase, setMatchCase] = useState(false);
  const queryField = useRef<HTMLInputElement>(null);
  const shown = useHighlightLayer(editor);

  useEffect(() => {
    queryField.current?.focus();
    queryField.current?.select();
  }, [openCount]);

  useEffect(() => {
    if (!editor) return;
    runFind(editor, query, matchCase);
    scrollToCurrent(editor);
  }, [editor, query, matchCase]);

  // Another document shown in the editor, or the text taken over from the raw view, is searched
  // afresh: replacing the whole document leaves none of the old matches.
  useEffect(() => {
    if (!editor) return;
    const stops = [
      workspaceStore.subscribe((s, prev) => {
        if (s.currentFilePath !== prev.currentFilePath) runFind(editor, query, matchCase);
      }),
      editorStore.subscribe((s, prev) => {
        if (prev.expertMode && !s.expertMode) runFind(editor, query, matchCase);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [editor, query, matchCase]);

  const step = useCallback(
    (by: 1 | -1) => {
      if (!editor) return;
      stepMatch(editor, by);
      scrollToCurrent(editor);
    },
    [editor],
  );

  const close = () => {
    returnToEditor(editor);
    closeFindBar();
  };

  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (e.key === 'Enter' && e.target instanceof HTMLInputElement) {
      e.preventDefault();
      step(e.shiftKey ? -1 : 1);
    }
  };

  const none = shown.count === 0;
  return (
    <div className="search-bar" role="search" onKeyDown={onKeyDown}>
      <button
        type="button"
        className={`search-bar__toggle${showReplace ? ' search-bar__toggle--open' : ''}`}
        title="Toggle Replace"
        aria-label="Toggle Replace"
        onClick={toggleReplaceRow}
      >
        ▶
      </button>
      <div className="search-bar__rows">
        <div className="search-bar__row">
          <input
            ref={queryField}
            className="search-bar__input"
            placeholder="Search…"
            value={query}
            spellCheck={false}
            onChange={(e) => setQuery(e.target.value)}
          />
          <span className="search-bar__count">{counterText(query, shown)}</span>
          <button
            type="button"
            className={`search-bar__case-btn${matchCase ? ' search-bar__case-btn--active' : ''}`}
            title="Match Case"
            aria-label="Match Case"
            aria-pressed={matchCase}
            onClick={() => setMatchCase((on) => !on)}
          >
            Aa
          </button>
          <button type="button" className="search-bar__btn" title="Previous (Shift+Enter)" disabled={none} onClick={() => step(-1)}>
            ↑
          </button>
          <button type="button" className="search-bar__btn" title="Next (Enter)" disabled={none} onClick={() => step(1)}>
            ↓
          </button>
          <button type="button" className="search-bar__btn" title="Close (Esc)" onClick={close}>
            ✕
          </button>
        </div>
        {showReplace && (
          <ReplaceRow editor={editor} disabled={none} replacement={replacement} setReplacement={setReplacement} />
        )}
      </div>
    </div>
  );
}

function ReplaceRow(props: {
  editor: Editor | null;
  disabled: boolean;
  replacement: string;
  setReplacement: (text: string) => void;
}) {
  const { editor, disabled, replacement } = props;
  const field = useRef<HTMLInputElement>(null);
  // The buttons turn disabled when nothing is left to replace, which would drop the focus out of
  // the bar (and Escape with it): it stays in the replacement field instead.
  const one = () => {
    if (editor && replaceCurrent(editor, replacement)) scrollToCurrent(editor);
    field.current?.focus();
  };
  const all = () => {
    if (editor) replaceAll(editor, replacement);
    field.current?.focus();
  };
  return (
    <div className="search-bar__replace-row">
      <input
        ref={field}
        className="search-bar__input"
        placeholder="Replace…"
        value={replacement}
        spellCheck={false}
        onChange={(e) => props.setReplacement(e.target.value)}
      />
      <button type="button" className="search-bar__replace-btn" disabled={disabled} onClick={one}>
        Replace
      </button>
      <button type="button" className="search-bar__replace-btn" disabled={disabled} onClick={all}>
        Replace All
      </button>
    </div>
  );
}

/** The find bar while it is open; it is hidden, not closed, while the raw view is shown. */
export function FindBarHost() {
  const open = useFindBar((s) => s.open);
  const editor = useEditorStore((s) => s.editor);
  const expertMode = useEditorStore((s) => s.expertMode);
  if (!open) return null;
  return (
    <div className="search-bar-host" hidden={expertMode}>
      <FindBar editor={editor} />
    </div>
  );
}

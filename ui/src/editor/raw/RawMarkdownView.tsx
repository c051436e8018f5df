import type { Editor } from '@tiptap/core';
import { useLayoutEffect, useRef, useState } from 'react';
import { editorStore } from '../../stores/editorStore';
import { useSettings } from '../../stores/settingsStore';
import { useWorkspace, workspaceStore } from '../../stores/workspaceStore';
import type { AutosaveTimer } from '../autosave';
import { afterTwoFrames, applyScrollFraction, scrollFraction } from '../scroll';
import { RawSession } from './rawSession';

export interface ScrollFractions {
  rich: number;
  raw: number;
}

/**
 * The document as Markdown text in a plain text area. Typing marks the document dirty and
 * restarts the shared autosave timer; the text goes into the editor when the timer writes,
 * when the document leaves the editor, and when this view is left.
 */
export function RawMarkdownView(props: {
  editor: Editor;
  autosave: AutosaveTimer;
  fractions: ScrollFractions;
  /** The view was left for the rich editor; `tookOver` when its text went into the document. */
  onClosed: (tookOver: boolean) => void;
}) {
  const { editor, autosave, fractions, onClosed } = props;
  const area = useRef<HTMLTextAreaElement>(null);
  const session = useRef<RawSession | null>(null);
  const [text, setText] = useState('');
  const hasDocument = useWorkspace((s) => s.currentFilePath !== null);
  const spellCheck = useSettings((s) => s.spellCheck);
  const closed = useRef(onClosed);
  closed.current = onClosed;

  useLayoutEffect(() => {
    const opened = new RawSession(editor, setText);
    session.current = opened;
    setText(opened.text);
    fractions.raw = fractions.rich;
    afterTwoFrames(() => {
      if (area.current) applyScrollFraction(area.current, fractions.raw);
    });
    return () => {
      session.current = null;
      // Only a switch back to the rich view takes the text over; the layout going away does not.
      const leaving = !editorStore.getState().expertMode;
      const takeOver = leaving && workspaceStore.getState().currentFilePath !== null;
      opened.close(takeOver);
      if (leaving) closed.current(takeOver);
    };
  }, [editor, fractions]);

  return (
    <div className="editor editor--expert">
      <textarea
        ref={area}
        className="editor__raw"
        value={text}
        placeholder="Write markdown here…"
        spellCheck={spellCheck}
        readOnly={!hasDocument}
        onChange={(e) => {
          const value = e.target.value;
          setText(value);
          session.current?.edit(value);
          workspaceStore.getState().setDirty(true);
          autosave.restart();
        }}
        onScroll={(e) => {
          fractions.raw = scrollFraction(e.currentTarget);
        }}
      />
    </div>
  );
}

import { Editor } from '@tiptap/core';
import { useEffect, useRef, useState } from 'react';
import { handDocumentText } from '../stores/documentText';
import { editorStore, useEditorStore } from '../stores/editorStore';
import { followPendingRestore } from '../stores/pendingRestore';
import { settingsStore } from '../stores/settingsStore';
import { workspaceStore } from '../stores/workspaceStore';
import { createAutosaveTimer, type AutosaveTimer } from './autosave';
import { useEditorKeys } from './editorKeys';
import { createEditorExtensions } from './extensions';
import { editorFeatureOptions } from './features';
import { documentText, setKeepUnedited } from './markdown/document';
import { RawMarkdownView } from './raw/RawMarkdownView';
import { afterTwoFrames, applyScrollFraction, scrollFraction } from './scroll';

function spellcheckValue(): string {
  return String(settingsStore.getState().spellCheck);
}

/** Creates the page's one editor inside `host`; every change marks the document dirty. */
function createPageEditor(host: HTMLElement, autosave: AutosaveTimer): Editor {
  const editor = new Editor({
    element: host,
    extensions: createEditorExtensions(editorFeatureOptions()),
    content: '',
    editable: workspaceStore.getState().currentFilePath !== null,
    editorProps: { attributes: () => ({ class: 'editor__content', spellcheck: spellcheckValue() }) },
  });
  editor.on('update', () => {
    workspaceStore.getState().setDirty(true);
    autosave.restart();
  });
  return editor;
}

/** Editable exactly while a document is open; the placeholder follows. */
function followOpenDocument(editor: Editor): () => void {
  const apply = (path: string | null) => {
    editor.setEditable(path !== null, false);
    try {
      editor.view.dispatch(editor.state.tr);
    } catch {
      // Only the placeholder's redraw is lost.
    }
  };
  apply(workspaceStore.getState().currentFilePath);
  return workspaceStore.subscribe((s, prev) => {
    if (s.currentFilePath !== prev.currentFilePath) apply(s.currentFilePath);
  });
}

/** "Keep the formatting of unedited paragraphs" applies from the next document read. */
function followKeepUnedited(editor: Editor): () => void {
  setKeepUnedited(editor, settingsStore.getState().keepUneditedFormatting);
  return settingsStore.subscribe((s) => setKeepUnedited(editor, s.keepUneditedFormatting));
}

function followSpellCheck(editor: Editor): () => void {
  return settingsStore.subscribe((s, prev) => {
    if (s.spellCheck === prev.spellCheck) return;
    try {
      editor.view.dom.setAttribute('spellcheck', String(s.spellCheck));
    } catch {
      // The next redraw of the view sets it anyway.
    }
  });
}

/**
 * The editor area: the rich editor, or the raw Markdown text while `expertMode` is on. The rich
 * editor stays alive (hidden) under the raw view so that there is always exactly one editor.
 */
export function EditorView() {
  const box = useRef<HTMLDivElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const expertMode = useEditorStore((s) => s.expertMode);
  const autosave = useRef<AutosaveTimer | null>(null);
  autosave.current ??= createAutosaveTimer(() => void workspaceStore.getState().saveCurrentFile());
  const fractions = useRef({ rich: 0, raw: 0 });

  useEffect(() => {
    const timer = autosave.current as AutosaveTimer;
    const created = createPageEditor(host.current as HTMLElement, timer);
    const stops = [followOpenDocument(created), followSpellCheck(created), followKeepUnedited(created)];
    handDocumentText(documentText);
    editorStore.getState().setEditor(created);
    setEditor(created);
    stops.push(followPendingRestore(workspaceStore, editorStore));
    return () => {
      stops.forEach((stop) => stop());
      timer.cancel();
      editorStore.getState().setEditor(null);
      setEditor(null);
      created.destroy();
    };
  }, []);

  // The rich view's scroll container is the layout's editor area around this view.
  useEffect(() => {
    const scroller = box.current?.parentElement;
    if (!scroller || expertMode) return;
    const onScroll = () => {
      fractions.current.rich = scrollFraction(scroller);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => scroller.removeEventListener('scroll', onScroll);
  }, [expertMode]);

  // Another document starts at its top.
  useEffect(
    () =>
      workspaceStore.subscribe((s, prev) => {
        const scroller = box.current?.parentElement;
        if (scroller && s.currentFilePath !== prev.currentFilePath) scroller.scrollTop = 0;
      }),
    [],
  );

  useEditorKeys(editor);

  const onRawClosed = (tookOver: boolean) => {
    // Taking the text over counts as a change even when the editor finds the document equal
    // and stays silent: the file is then written as the editor writes it.
    if (tookOver) {
      workspaceStore.getState().setDirty(true);
      autosave.current?.restart();
    }
    fractions.current.rich = fractions.current.raw;
    const scroller = box.current?.parentElement;
    if (scroller) afterTwoFrames(() => applyScrollFraction(scroller, fractions.current.rich));
  };

  return (
    <div className="editor-view" ref={box}>
      <div className="editor" hidden={expertMode}>
        <div ref={host} className="editor__host" />
      </div>
      {expertMode && editor && (
        <RawMarkdownView
          editor={editor}
          autosave={autosave.current}
          fractions={fractions.current}
          onClosed={onRawClosed}
        />
      )}
    </div>
  );
}

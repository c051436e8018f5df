// The picker dialog lives next to the page's editor, so it shows only with the formatted view
// (the raw Markdown view hides the editor and everything beside it).
import type { Editor } from '@tiptap/core';
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { CitationPicker } from './CitationPicker';

/** Mounts the dialog beside a page editor; returns the function that takes it down. */
export function mountCitationPicker(editor: Editor): () => void {
  const parent = editor.view.dom.parentElement;
  // Headless editors (round trips, export) have no place on the page and get no dialog.
  if (!parent?.isConnected) return () => {};
  const host = document.createElement('div');
  host.className = 'citation-picker-host';
  parent.appendChild(host);
  const root = createRoot(host);
  root.render(createElement(CitationPicker, { editor: () => (editor.isDestroyed ? null : editor) }));
  return () => {
    // Unmounting during another root's render is refused; the next task is always safe.
    setTimeout(() => {
      root.unmount();
      host.remove();
    }, 0);
  };
}

import type { EditorView } from '@tiptap/pm/view';
import { invoke } from '../../bridge';
import { workspaceStore } from '../../stores/workspaceStore';
import { altFromFileName } from './addresses';

// Images that enter a document by pasting or dropping are stored in the vault's assets folder by
// the shell; the address it returns goes into the document.

/** Stores the file's bytes in the vault's assets; the address to use, or null (no vault, failure). */
export async function savePastedImage(file: Blob, fileName: string): Promise<string | null> {
  const vaultPath = workspaceStore.getState().vaultPath;
  if (vaultPath === null) return null;
  try {
    const data = Array.from(new Uint8Array(await file.arrayBuffer()));
    return await invoke('save_image_bytes', { data, fileName, vaultPath });
  } catch (error) {
    console.error('Failed to save pasted/dropped image:', error);
    return null;
  }
}

function insertImage(view: EditorView, src: string, alt: string, at: number | null): void {
  if (view.isDestroyed) return;
  const node = view.state.schema.nodes.image.create({ src, alt });
  const tr =
    at === null
      ? view.state.tr.replaceSelectionWith(node)
      : view.state.tr.insert(Math.min(at, view.state.doc.content.size), node);
  view.dispatch(tr.scrollIntoView());
}

/** The first step of the paste order: the first image among the clipboard's items. */
export function pasteImage(view: EditorView, event: ClipboardEvent): boolean {
  for (const item of Array.from(event.clipboardData?.items ?? [])) {
    if (!item.type.startsWith('image/')) continue;
    event.preventDefault();
    const file = item.getAsFile();
    if (!file) continue;
    const fileName = `pasted-${Date.now()}.${item.type.split('/')[1] || 'png'}`;
    void savePastedImage(file, fileName).then((src) => {
      if (!src) return;
      view.focus();
      insertImage(view, src, altFromFileName(fileName), null);
    });
    return true;
  }
  return false;
}

/** Dropped image files: each stored, then inserted where it was dropped, in the order saves finish. */
export function dropImages(view: EditorView, event: DragEvent): boolean {
  const images = Array.from(event.dataTransfer?.files ?? []).filter((f) => f.type.startsWith('image/'));
  if (!images.length) return false;
  event.preventDefault();
  const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos ?? null;
  for (const file of images) {
    void savePastedImage(file, file.name).then((src) => {
      if (src) insertImage(view, src, altFromFileName(file.name), at ?? view.state.selection.from);
    });
  }
  return true;
}

// The toolbar's "📷" button: with a vault open, a picked file is copied into the vault's assets;
// without one (or when the picker or the copy fails) an address is asked for instead.
import type { Editor } from '@tiptap/core';
import { invoke, openDialog } from '../bridge';
import { showPrompt } from '../services/prompt';
import { workspaceStore } from '../stores/workspaceStore';
import type { Prompt } from '../editor';

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'svg', 'webp', 'bmp'];

/** A file name as alternative text: no extension, runs of "-", "_" and "." as one blank. */
export function altFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  const stem = dot >= 0 ? name.slice(0, dot) : name;
  return stem.replace(/[-_.]+/g, ' ').trim();
}

/**
 * The file name in an address: the last non-empty segment between slashes or backslashes, with
 * the query ("?…") and fragment ("#…") left out, so "…/cat.png?size=large" gives "cat.png".
 */
export function lastSegment(address: string): string {
  const path = address.split(/[?#]/)[0] ?? '';
  const parts = path.split(/[/\\]/).filter((p) => p !== '');
  return parts.at(-1) ?? 'image';
}

export interface ImageInsertDeps {
  vaultPath: () => string | null;
  pickFile: () => Promise<string | null>;
  copyToAssets: (srcPath: string, vaultPath: string) => Promise<string>;
  prompt: Prompt;
}

const pageDeps: ImageInsertDeps = {
  vaultPath: () => workspaceStore.getState().vaultPath,
  pickFile: () => openDialog({ title: 'Insert image', filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }] }),
  copyToAssets: (srcPath, vaultPath) => invoke('copy_image_to_assets', { srcPath, vaultPath }),
  prompt: showPrompt,
};

function insertImage(editor: Editor, src: string, alt: string): void {
  if (editor.isDestroyed || !editor.isEditable) return;
  editor.chain().focus().setImage({ src, alt }).run();
}

async function promptForAddress(editor: Editor, deps: ImageInsertDeps): Promise<void> {
  const address = await deps.prompt({ title: 'Insert image', label: 'Image URL', placeholder: 'https://example.com/picture.png' });
  if (!address) return;
  insertImage(editor, address, altFromFileName(lastSegment(address)));
}

/** Runs the image insertion for the button. */
export async function insertImageFromToolbar(editor: Editor, deps: ImageInsertDeps = pageDeps): Promise<void> {
  if (!editor.isEditable) return;
  const vault = deps.vaultPath();
  if (!vault) return promptForAddress(editor, deps);
  let stored: string;
  let picked: string | null;
  try {
    picked = await deps.pickFile();
    if (picked === null) return;
    stored = await deps.copyToAssets(picked, vault);
  } catch (err) {
    console.error('Failed to insert image:', err);
    return promptForAddress(editor, deps);
  }
  insertImage(editor, stored, altFromFileName(lastSegment(picked)));
}

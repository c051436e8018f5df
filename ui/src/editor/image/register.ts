// Images in documents: the display address of vault images and the paste steps for images.
// Dropping is handled by the image node itself (BlockImage).
import { registerEditorFeature } from '../features';
import { workspaceStore } from '../../stores/workspaceStore';
import { resolveImageSrc } from './addresses';
import { pasteEmbeddedImages } from './embedded';
import { pasteImage } from './intake';

export function registerImages(): void {
  registerEditorFeature({
    resolveImageSrc: (src) => resolveImageSrc(src, workspaceStore.getState().vaultPath),
    // Pictures as files first; then content whose images have addresses only the page holds.
    pasteHandlers: [(view, event) => pasteImage(view, event), (view, event, slice) => pasteEmbeddedImages(view, event, slice)],
  });
}

// Images in documents: the display address of vault images and the paste step for images.
// Dropping is handled by the image node itself (BlockImage).
import { registerEditorFeature } from '../features';
import { workspaceStore } from '../../stores/workspaceStore';
import { resolveImageSrc } from './addresses';
import { pasteImage } from './intake';

registerEditorFeature({
  resolveImageSrc: (src) => resolveImageSrc(src, workspaceStore.getState().vaultPath),
  pasteHandlers: [(view, event) => pasteImage(view, event)],
});

// The editor's optional features (formulas, diagrams, citations, ghost text, …) register their
// extensions, Markdown plug-ins and paste steps here once, at start-up, from their own folders.
// The page's editor and every headless editor that must read a document as the page does take
// the merged options from here, so a feature is wired in one place.
import type { EditorExtensionOptions } from './extensions';

export type EditorFeature = Omit<EditorExtensionOptions, 'placeholder'>;

const features: EditorFeature[] = [];

/** Adds a feature; call once per feature before the first editor is created. */
export function registerEditorFeature(feature: EditorFeature): void {
  features.push(feature);
}

/** The registered features merged into one option set (lists joined in registration order). */
export function editorFeatureOptions(): EditorExtensionOptions {
  const merged: EditorExtensionOptions = {};
  for (const f of features) {
    if (f.resolveImageSrc) merged.resolveImageSrc = f.resolveImageSrc;
    for (const key of ['math', 'citations', 'diagrams', 'ghostText'] as const) {
      if (f[key]) merged[key] = [...(merged[key] ?? []), ...f[key]];
    }
    if (f.markdownPlugins) merged.markdownPlugins = [...(merged.markdownPlugins ?? []), ...f.markdownPlugins];
    if (f.pasteHandlers) merged.pasteHandlers = [...(merged.pasteHandlers ?? []), ...f.pasteHandlers];
  }
  return merged;
}

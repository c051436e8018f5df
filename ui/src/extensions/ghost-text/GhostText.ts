// Ghost text: after a pause in typing, the model's continuation is drawn after the cursor in pale
// italics. Tab takes it into the document (read as inline Markdown), Escape drops it, and any
// change of the document makes it disappear.
import { Extension, type Editor } from '@tiptap/core';
import { Plugin } from '@tiptap/pm/state';
import { reportAiStatus } from './aiStatus';
import { applyGhost, EMPTY_GHOST, ghostState, ghostTextKey, type GhostMeta, type GhostState } from './ghostState';
import { SuggestionScheduler, type SchedulerOptions } from './scheduler';
import { readAiSettings } from './settingsSnapshot';

export { ghostState, ghostTextKey, type GhostMeta, type GhostState } from './ghostState';

export type GhostTextOptions = SchedulerOptions;

function acceptSuggestion(editor: Editor): boolean {
  const { suggestion, pos } = ghostState(editor.state);
  if (suggestion === null || pos === null) return false;
  // The editor's Markdown insertion: emphasis, code and formulas in the suggestion become formatting.
  editor.chain().focus().insertContentAt(pos, suggestion).run();
  return true;
}

function dismissSuggestion(editor: Editor): boolean {
  if (ghostState(editor.state).suggestion === null) return false;
  editor.view.dispatch(editor.state.tr.setMeta(ghostTextKey, { clear: true } satisfies GhostMeta));
  return true;
}

export const GhostText = Extension.create<GhostTextOptions>({
  name: 'ghostText',

  addOptions() {
    return { debounceMs: 500, settings: readAiSettings, report: reportAiStatus };
  },

  addKeyboardShortcuts() {
    return {
      Tab: ({ editor }) => acceptSuggestion(editor),
      Escape: ({ editor }) => dismissSuggestion(editor),
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    const options = this.options;
    return [
      new Plugin<GhostState>({
        key: ghostTextKey,
        state: { init: () => EMPTY_GHOST, apply: applyGhost },
        props: { decorations: (state) => ghostTextKey.getState(state)?.decorations },
        view: (view) => {
          const scheduler = new SuggestionScheduler(view, editor, options);
          return {
            update: (updated, previous) => scheduler.afterUpdate(previous.doc, updated.state.doc),
            destroy: () => scheduler.stop(),
          };
        },
      }),
    ];
  },
});

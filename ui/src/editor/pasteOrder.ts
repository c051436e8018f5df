import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { Slice } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';

/**
 * One step of the paste order: returns true when it handled the paste. Steps
 * run in the order given; when none applies, the editor's own handling reads
 * clipboard HTML with the schema and plain text as inline Markdown.
 */
export type PasteHandler = (view: EditorView, event: ClipboardEvent, slice: Slice) => boolean;

export const PasteOrder = Extension.create<{ handlers: PasteHandler[] }>({
  name: 'pasteOrder',
  // Ahead of every other paste handling (links pasted over text, for one).
  priority: 1000,

  addOptions() {
    return { handlers: [] };
  },

  addProseMirrorPlugins() {
    const handlers = this.options.handlers;
    return [
      new Plugin({
        key: new PluginKey('pasteOrder'),
        props: {
          handlePaste: (view, event, slice) => {
            for (const handler of handlers) {
              try {
                if (handler(view, event, slice)) return true;
              } catch (error) {
                // A failing step gives way to the next one.
                console.error('Paste step failed:', error);
              }
            }
            return false;
          },
        },
      }),
    ];
  },
});

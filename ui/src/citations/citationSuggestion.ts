// Typing "@" in running text offers the library's entries in a small list under the text; the
// chosen one becomes a citation in place of the "@" and what followed it.
import { Extension, type Editor, type Range } from '@tiptap/core';
import type { EditorState } from '@tiptap/pm/state';
import { PluginKey } from '@tiptap/pm/state';
import Suggestion, { exitSuggestion, type SuggestionKeyDownProps, type SuggestionProps } from '@tiptap/suggestion';
import type { BibEntry } from './bibEntry';
import { PickerItems } from './pickerItems';
import { referenceStore } from './referenceStore';

export const SUGGESTION_LIMIT = 8;

export const citationSuggestionKey = new PluginKey('citationSuggestion');

/**
 * The list is offered for an "@" at the start of its text block or after white space or "[" (a
 * line break, formula or citation right before it counts as white space), never in code.
 */
export function canSuggestAt(state: EditorState, range: Range): boolean {
  const $from = state.doc.resolve(range.from);
  if ($from.parent.type.spec.code) return false;
  const code = state.schema.marks.code;
  if (code && state.doc.rangeHasMark(range.from, range.to, code)) return false;
  if ($from.parentOffset === 0) return true;
  const before = $from.nodeBefore;
  if (!before?.isText) return true;
  const last = before.text!.charAt(before.text!.length - 1);
  return /\s/.test(last) || last === '[';
}

/** The first entries the store finds for the query (the whole library's first ones for ""). */
export function suggestionItems(query: string): BibEntry[] {
  return referenceStore.getState().searchEntries(query).slice(0, SUGGESTION_LIMIT);
}

/** The floating list: built on open, refreshed on every keystroke, removed on exit. */
class SuggestionPopup {
  private readonly element = document.createElement('div');
  private readonly list: PickerItems;
  private unmount: (() => void) | null = null;
  private props: SuggestionProps<BibEntry, BibEntry>;

  constructor(props: SuggestionProps<BibEntry, BibEntry>) {
    this.props = props;
    this.element.className = 'citation-suggestion';
    this.list = new PickerItems(this.element, {
      wrap: true,
      onChoose: (entry) => this.props.command(entry),
    });
    this.list.setItems(props.items, referenceStore.getState().entries.length === 0, 'first');
    this.unmount = props.mount(this.element);
  }

  update(props: SuggestionProps<BibEntry, BibEntry>): void {
    this.props = props;
    this.list.setItems(props.items, referenceStore.getState().entries.length === 0, 'keep');
  }

  onKeyDown({ event, view }: SuggestionKeyDownProps): boolean {
    if (event.key === 'Escape') {
      exitSuggestion(view, citationSuggestionKey);
      return true;
    }
    if (event.key === 'ArrowDown') return this.list.move(1);
    if (event.key === 'ArrowUp') return this.list.move(-1);
    if (event.key === 'Enter' || event.key === 'Tab') return this.list.chooseHighlighted();
    return false;
  }

  destroy(): void {
    this.unmount?.();
    this.unmount = null;
    this.element.remove();
  }
}

function insertChosen({ editor, range, props }: { editor: Editor; range: Range; props: BibEntry }): void {
  editor
    .chain()
    .focus()
    .insertContentAt(range, { type: 'citation', attrs: { citekeys: [props.citekey], raw: '' } })
    .run();
}

export const CitationSuggestion = Extension.create({
  name: 'citationSuggestion',

  addProseMirrorPlugins() {
    return [
      Suggestion<BibEntry, BibEntry>({
        editor: this.editor,
        pluginKey: citationSuggestionKey,
        char: '@',
        allowSpaces: false,
        startOfLine: false,
        // The characters allowed before "@" are checked against the document in `allow`.
        allowedPrefixes: null,
        offset: { mainAxis: 4 },
        allow: ({ state, range }) => canSuggestAt(state, range),
        items: ({ query }) => suggestionItems(query),
        command: insertChosen,
        render: () => {
          let popup: SuggestionPopup | null = null;
          return {
            onStart: (props) => (popup = new SuggestionPopup(props)),
            onUpdate: (props) => popup?.update(props),
            onKeyDown: (props) => popup?.onKeyDown(props) ?? false,
            onExit: () => {
              popup?.destroy();
              popup = null;
            },
          };
        },
      }),
    ];
  },
});

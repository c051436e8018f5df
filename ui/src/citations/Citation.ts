import { mergeAttributes, Node } from '@tiptap/core';
import { Mark as PMMark } from '@tiptap/pm/model';
import type { MarkdownSpec, NodeWriter } from '../editor';
import { CitationView } from './citationView';
import { mountCitationPicker } from './pickerMount';
import { citationMarkdown, citationPlugin, type CitationAttrs } from './citationSyntax';
import { referenceStore } from './referenceStore';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    citation: {
      /** Focuses the editor and puts a citation of one key at the selection, replacing a selected range. */
      insertCitation: (citekey: string) => ReturnType;
    };
  }
}

/**
 * Written as its bracket. Unmarked text right after it that starts with "(" would make the
 * bracket a link, and ":" after a bracket that opens a paragraph a link definition; a backslash
 * before that character keeps it text.
 */
export const writeCitation: NodeWriter = (state, node, parent, index) => {
  let text = citationMarkdown(node.attrs as CitationAttrs);
  if (state.inTable) text = text.replace(/\\.|\|/g, (m) => (m === '|' ? '\\|' : m));
  const next = index + 1 < parent.childCount ? parent.child(index + 1) : null;
  if (next?.isText && PMMark.sameSet(next.marks, node.marks)) {
    const first = next.text?.[0];
    if (first === '(' || (first === ':' && index === 0 && parent.type.name === 'paragraph')) text += '\\';
  }
  state.text(text, false);
};

const splitKeys = (value: string | null) => (value ? value.split(',') : []);

/** An inline citation of one or more reference keys, shown as its author–year labels. */
export const Citation = Node.create({
  name: 'citation',
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      citekeys: {
        default: [],
        parseHTML: (el) => splitKeys(el.getAttribute('data-citekeys')),
        renderHTML: (attrs) => ({ 'data-citekeys': (attrs.citekeys as string[]).join(',') }),
      },
      raw: {
        default: '',
        parseHTML: (el) => el.getAttribute('data-raw') ?? '',
        renderHTML: (attrs) => ({ 'data-raw': attrs.raw as string }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-type="citation"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['span', mergeAttributes({ 'data-type': 'citation' }, HTMLAttributes)];
  },

  renderText({ node }) {
    return citationMarkdown(node.attrs as CitationAttrs);
  },

  addStorage() {
    const markdown: MarkdownSpec = {
      serialize: writeCitation,
      parse: { setup: (md) => citationPlugin(md) },
    };
    return { markdown, unmountPicker: null as (() => void) | null };
  },

  onCreate() {
    this.storage.unmountPicker = mountCitationPicker(this.editor);
  },

  onDestroy() {
    this.storage.unmountPicker?.();
    this.storage.unmountPicker = null;
  },

  addNodeView() {
    return (props) => new CitationView(props);
  },

  addCommands() {
    return {
      insertCitation:
        (citekey) =>
        ({ chain }) =>
          chain()
            .focus()
            .insertContent({ type: this.name, attrs: { citekeys: [citekey], raw: '' } })
            .run(),
    };
  },

  addKeyboardShortcuts() {
    return {
      'Mod-Shift-c': () => {
        referenceStore.getState().setPickerOpen(true);
        return true;
      },
    };
  },
});

import { extensions, type RawCommands } from '@tiptap/core';
import { Markdown } from 'tiptap-markdown';
import type { MarkdownPlugin } from './markdownHooks';
import { MarkdownReader } from './reader';
import { MarkdownWriter } from './writer';

export interface MarkdownIOStorage {
  options: Record<string, unknown>;
  parser: MarkdownReader;
  serializer: MarkdownWriter;
  getMarkdown: () => string;
}

/**
 * tiptap-markdown, with its reader and writer replaced by ours: markdown-it
 * is set up once per editor rather than on every parse, and the writer is
 * linear in the document. The extension's commands (content set and inserted
 * as Markdown), tight lists and clipboard handling are kept; they reach the
 * reader and writer through the storage.
 */
export const MarkdownIO = Markdown.extend<Record<string, unknown> & { plugins: MarkdownPlugin[] }>({
  addOptions() {
    return { ...this.parent!(), plugins: [] };
  },

  addCommands() {
    const core = (extensions.Commands.config.addCommands as unknown as () => RawCommands)();
    return {
      ...this.parent?.(),
      // Markdown is read straight into a document: TipTap's own HTML reading
      // would drop white-space text between inline elements.
      setContent: (content, options) => (props) => {
        if (typeof content !== 'string') return core.setContent(content, options)(props);
        const storage = (props.editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;
        const doc = storage.parser.parseToDocument(content, options?.parseOptions);
        return core.setContent(doc, options)(props);
      },
    } as Partial<RawCommands>;
  },

  addExtensions() {
    return (this.parent?.() ?? []).map((extension) => {
      if (extension.name === 'markdownTightLists') {
        return extension.configure({ listTypes: ['bulletList', 'orderedList', 'taskList'] });
      }
      // Ahead of TipTap's own plain-text clipboard serializer, which would otherwise answer first.
      if (extension.name === 'markdownClipboard') return extension.extend({ priority: 200 });
      return extension;
    });
  },

  onBeforeCreate() {
    const editor = this.editor;
    const { plugins, ...options } = this.options;
    const parser = new MarkdownReader(editor, {
      html: Boolean(options.html),
      linkify: Boolean(options.linkify),
      breaks: Boolean(options.breaks),
      plugins,
    });
    const serializer = new MarkdownWriter(editor);
    const storage: MarkdownIOStorage = {
      options: { ...options },
      parser,
      serializer,
      getMarkdown: () => serializer.serialize(editor.state.doc),
    };
    (editor.storage as unknown as Record<string, unknown>).markdown = storage;
    const content = editor.options.content;
    if (typeof content === 'string') editor.options.content = parser.parse(content);
  },

  // tiptap-markdown puts the initial Markdown back here; the content option is not read again.
  onCreate() {},
});

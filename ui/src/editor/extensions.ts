import type { Editor, Extensions } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { TaskList } from '@tiptap/extension-task-list';
import { Placeholder } from '@tiptap/extension-placeholder';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import { FenceInfo } from './codeblock/FenceInfo';
import { FootnoteDefinition, FootnoteReference } from './footnote/Footnotes';
import { Frontmatter } from './frontmatter/Frontmatter';
import { KeptTaskItem, MixedBulletList } from './markdown/lists';
import { SoftBreak } from './softbreak/SoftBreak';
import { LinkDefinitions } from './linkref/LinkReferences';
import { HtmlBlock, HtmlInline } from './html/HtmlSource';
import { BlockImage } from './image/BlockImage';
import { InlineImage } from './image/InlineImage';
import { InlineCode, KeptLink, KeptParagraph, MarkOrder, WrittenStyle } from './markdown/marks';
import { MarkdownIO } from './markdown/MarkdownIO';
import type { MarkdownPlugin } from './markdown/markdownHooks';
import { PasteOrder, type PasteHandler } from './pasteOrder';
import { FollowLinks } from './links/FollowLinks';
import { MarkdownTyping } from './typing/MarkdownTyping';
import { Reveal } from './reveal/Reveal';
import { Windowing, windowedNode } from './windowing/windowing';
import { Wikilink } from './wikilink/Wikilink';

export const PLACEHOLDER_OPEN = 'Start typing…';
export const PLACEHOLDER_NONE = 'Open a file from the sidebar, or create one with the + button to start writing';

export interface EditorExtensionOptions {
  /** The empty-document hint; by default it follows editability (a document is open exactly when editable). */
  placeholder?: string | ((props: { editor: Editor }) => string);
  /** Display address of an image; the node keeps the address as written. */
  resolveImageSrc?: (src: string) => string;
  /** Formula nodes (`mathInline`, `mathBlock`). */
  math?: Extensions;
  /** `citation` and `citationSuggestion`. */
  citations?: Extensions;
  /** `mermaidBlock`. */
  diagrams?: Extensions;
  /** `ghostText`. */
  ghostText?: Extensions;
  /** markdown-it plug-ins and text passes that belong to no node type (the math pre-pass, for one). */
  markdownPlugins?: MarkdownPlugin[];
  /** The paste steps that run before the editor's own paste handling, in order. */
  pasteHandlers?: PasteHandler[];
}

function defaultPlaceholder({ editor }: { editor: Editor }): string {
  return editor.isEditable ? PLACEHOLDER_OPEN : PLACEHOLDER_NONE;
}

/**
 * The editor's extensions, in the order that fixes the schema and the
 * priority of the parse rules. The editor view and every headless use
 * (tests, benchmarks, export) build their editor from this one list.
 */
export function createEditorExtensions(options: EditorExtensionOptions = {}): Extensions {
  const placeholder = options.placeholder ?? defaultPlaceholder;
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      code: false,
      link: false,
      bulletList: false,
      paragraph: false,
    }),
    KeptParagraph,
    MarkOrder,
    MixedBulletList,
    InlineCode,
    KeptLink.configure({
      openOnClick: false,
      autolink: true,
      HTMLAttributes: { rel: 'noopener noreferrer', target: null },
    }),
    TaskList,
    KeptTaskItem.configure({ nested: true }),
    MarkdownTyping,
    FollowLinks,
    Reveal,
    Placeholder.configure({
      showOnlyWhenEditable: false,
      placeholder: typeof placeholder === 'string' ? placeholder : ({ editor }) => placeholder({ editor }),
    }),
    BlockImage.configure({ resolveSrc: options.resolveImageSrc ?? null }),
    InlineImage.configure({ resolveSrc: options.resolveImageSrc ?? null }),
    HtmlBlock,
    HtmlInline,
    SoftBreak,
    Wikilink,
    FenceInfo,
    FootnoteReference,
    FootnoteDefinition,
    LinkDefinitions,
    windowedNode(Table).configure({ resizable: true, HTMLAttributes: { class: 'editor-table' } }),
    TableRow,
    TableHeader,
    TableCell,
    TextStyle,
    Color,
    WrittenStyle,
    MarkdownIO.configure({
      html: true,
      tightLists: true,
      tightListClass: 'tight',
      bulletListMarker: '-',
      linkify: false,
      breaks: false,
      transformPastedText: true,
      transformCopiedText: true,
      plugins: options.markdownPlugins ?? [],
    }),
    ...(options.math ?? []),
    ...(options.citations ?? []),
    ...(options.diagrams ?? []),
    Frontmatter,
    ...(options.ghostText ?? []),
    PasteOrder.configure({ handlers: options.pasteHandlers ?? [] }),
    Windowing,
  ];
}

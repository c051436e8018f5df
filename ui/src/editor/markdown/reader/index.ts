import type { Editor } from '@tiptap/core';
import { DOMParser as PMDOMParser, type Node as PMNode, type ParseOptions } from '@tiptap/pm/model';
import MarkdownIt from 'markdown-it';
import type StateCore from 'markdown-it/lib/rules_core/state_core.mjs';
import type Token from 'markdown-it/lib/token.mjs';
import { markdownSpecOf, type MarkdownPlugin } from '../markdownHooks';
import { placeImages } from './images';
import { openListItems } from './listItems';
import { DocumentParts } from './parts';
import { emptyRecord, lineStarts, sourceBlocks, topLevelGroups, type SourceRecord } from './source';
import { taskItems } from './taskItems';
import { tightLists } from './tightLists';

export type { SourceRecord } from './source';
export type { DocumentParts } from './parts';

/**
 * Core rules after markdown-it's inline reading that work on inline content. The others after it
 * (task items, tight lists) look at the block structure only and run once on the whole text.
 */
const INLINE_CORE_RULES = new Set(['linkify', 'replacements', 'smartquotes', 'text_join', 'image_alt_text', 'preserve_html', 'empty_links', 'link_within', 'mark_order']);

export interface MarkdownReaderOptions {
  html: boolean;
  linkify: boolean;
  breaks: boolean;
  plugins: readonly MarkdownPlugin[];
}

/** Code blocks end with a newline in markdown-it's output; the document's code does not. */
function trimCodeNewline(md: MarkdownIt): void {
  md.core.ruler.after('block', 'trim_code_newline', (state) => {
    for (const token of state.tokens) {
      if ((token.type === 'fence' || token.type === 'code_block') && token.content.endsWith('\n')) {
        token.content = token.content.slice(0, -1);
      }
    }
  });
}

/**
 * markdown-it joins escaped characters into the text of an inline token's
 * children but not of an image's, whose alternative text would then lose
 * them ("![\\[a\\]](x)" would read as alt "a").
 */
function imageAltText(md: MarkdownIt): void {
  md.core.ruler.after('text_join', 'image_alt_text', (state) => {
    const visit = (tokens: Token[] | null) => {
      for (const token of tokens ?? []) {
        if (token.type === 'image') {
          for (const child of token.children ?? []) if (child.type === 'text_special') child.type = 'text';
        }
        if (token.children) visit(token.children);
      }
    };
    visit(state.tokens);
  });
}

/** The schema reads markdown-it's HTML directly; the newlines between tags would become text. */
function withoutTrailingNewlines(md: MarkdownIt): void {
  type Rule = (...args: Parameters<NonNullable<MarkdownIt['renderer']['rules']['fence']>>) => string;
  const strip =
    (rule: Rule): Rule =>
    (...args) => {
      const out = rule(...args);
      return out !== '\n' && out.endsWith('\n') ? out.slice(0, -1) : out;
    };
  const { rules } = md.renderer;
  for (const name of ['hardbreak', 'fence', 'code_block'] as const) rules[name] = strip(rules[name]!);
  // A soft break is white space. Written as a lone newline between two inline
  // elements it would be dropped by TipTap's HTML reading, joining the words
  // on either side ("*a*\n*b*" would become "*ab*").
  rules.softbreak = (_tokens, _idx, options) => (options.breaks ? (options.xhtmlOut ? '<br />' : '<br>') : ' ');
  const renderToken = md.renderer.renderToken.bind(md.renderer);
  md.renderer.renderToken = (tokens, idx, options) => {
    const out = renderToken(tokens, idx, options);
    return out !== '\n' && out.endsWith('\n') ? out.slice(0, -1) : out;
  };
}

/** Lifts an element out of its parent, splitting the parent around it. */
function extractElement(node: Element): void {
  const parent = node.parentElement!;
  const before = parent.cloneNode() as Element;
  while (parent.firstChild && parent.firstChild !== node) before.appendChild(parent.firstChild);
  if (before.childNodes.length > 0) parent.parentElement!.insertBefore(before, parent);
  parent.parentElement!.insertBefore(node, parent);
  if (parent.childNodes.length === 0) parent.remove();
}

function unwrapElement(node: Element): void {
  const parent = node.parentNode!;
  while (node.firstChild) parent.insertBefore(node.firstChild, node);
  parent.removeChild(node);
}

let inertDocument: Document | null = null;

/**
 * Parses HTML inertly (no scripts run, nothing is fetched) into a detached
 * body element. One inert document serves every parse, rather than a new
 * document each time, which some DOM implementations keep alive.
 */
export function elementFromHTML(html: string): HTMLElement {
  inertDocument ??= document.implementation.createHTMLDocument('');
  const body = inertDocument.createElement('body');
  body.innerHTML = html;
  return body;
}

/**
 * Reads Markdown into the editor's HTML. markdown-it is configured once, with
 * the task items, the code-block newline rule, every plug-in given to the
 * editor and every extension's `markdown.parse` hooks.
 */
export class MarkdownReader {
  readonly md: MarkdownIt;
  private readonly preprocessors: ((text: string) => string)[] = [];
  private readonly domPasses: ((element: HTMLElement) => void)[] = [];
  private blockSelector: string | null = null;

  constructor(
    private readonly editor: Editor,
    options: MarkdownReaderOptions,
  ) {
    this.md = new MarkdownIt({ html: options.html, linkify: options.linkify, breaks: options.breaks, langPrefix: 'language-' });
    // Every address is kept as written; what may be followed is decided where links are drawn and opened.
    this.md.validateLink = () => true;
    withoutTrailingNewlines(this.md);
    trimCodeNewline(this.md);
    taskItems(this.md);
    tightLists(this.md);
    imageAltText(this.md);
    for (const plugin of options.plugins) {
      plugin.setup?.(this.md);
      if (plugin.preprocess) this.preprocessors.push(plugin.preprocess);
      if (plugin.updateDOM) this.domPasses.push(plugin.updateDOM);
    }
    for (const extension of editor.extensionManager.extensions) {
      const parse = markdownSpecOf(extension)?.parse;
      if (!parse) continue;
      const context = { editor, options: extension.options };
      parse.setup?.call(context, this.md);
      if (parse.preprocess) this.preprocessors.push(parse.preprocess.bind(context));
      if (parse.updateDOM) this.domPasses.push(parse.updateDOM.bind(context));
    }
  }

  /**
   * Markdown text to the HTML the schema reads; `inline` reads a fragment of a
   * line (pasted or inserted text). Content that is not text (a document or
   * JSON given to the content commands) is passed through.
   */
  parse<T>(content: T, { inline = false }: { inline?: boolean } = {}): T | string {
    if (typeof content !== 'string') return content;
    return this.parseToElement(content, { inline }).innerHTML;
  }

  /** Markdown text straight to a document, without a second trip through HTML text. */
  parseToDocument(content: string, parseOptions: ParseOptions = {}): PMNode {
    return PMDOMParser.fromSchema(this.editor.schema).parse(this.parseToElement(content), parseOptions);
  }

  parseToElement(content: string, { inline = false }: { inline?: boolean } = {}): HTMLElement {
    const element = this.toElement(this.md.render(this.preprocess(content)));
    if (inline) this.normalizeInline(element, content);
    return element;
  }

  /**
   * Reads a whole document and notes where each of its top-level nodes came from in `original`
   * (the text as the file holds it; `content` may differ from it within lines, never in lines).
   */
  parseWithSource(content: string, original: string, parseOptions: ParseOptions = {}): { doc: PMNode; record: SourceRecord } {
    const parts = this.readParts(content, original, { withSource: true, parseOptions });
    return { doc: this.documentOf(parts.readRest()), record: parts.record };
  }

  /**
   * Starts reading a document part by part (see DocumentParts); `withSource` notes where each
   * top-level node came from in `original`, as parseWithSource does.
   */
  readParts(
    content: string,
    original: string,
    { withSource = false, parseOptions = {}, lateInline = false }: { withSource?: boolean; parseOptions?: ParseOptions; lateInline?: boolean } = {},
  ): DocumentParts {
    const text = this.preprocess(content);
    const env = {};
    const late = lateInline ? this.coreWithoutInline(text, env) : null;
    const tokens = late?.tokens ?? this.md.parse(text, env);
    const groups = topLevelGroups(tokens);
    const starts = lineStarts(text);
    const record: SourceRecord = emptyRecord(original);
    if (withSource) record.blocks = sourceBlocks(original, starts.length, tokens, groups) ?? [];
    const parser = PMDOMParser.fromSchema(this.editor.schema);
    return new DocumentParts({
      md: this.md,
      env,
      tokens,
      groups,
      lineStarts: starts,
      textLength: text.length,
      record,
      withSource,
      schema: this.editor.schema,
      parser,
      parseOptions: parseOptions,
      toElement: (html) => this.toElement(html),
      lateInline: late && { text, rules: late.rules },
    });
  }

  /**
   * markdown-it's core rules without the reading of inline content, which is most of its time;
   * answers the tokens and the rules after it that work on inline content, for each part to run.
   */
  private coreWithoutInline(text: string, env: object): { tokens: Token[]; rules: ((state: StateCore) => void)[] } {
    const state = new this.md.core.State(text, this.md, env);
    const rules = (this.md.core.ruler as unknown as { __rules__: { name: string; enabled: boolean; fn: (s: StateCore) => void }[] }).__rules__;
    const late: ((state: StateCore) => void)[] = [];
    let afterInline = false;
    for (const rule of rules) {
      if (!rule.enabled) continue;
      if (rule.name === 'inline') {
        afterInline = true;
        continue;
      }
      rule.fn(state);
      if (afterInline && INLINE_CORE_RULES.has(rule.name)) late.push(rule.fn);
    }
    return { tokens: state.tokens, rules: late };
  }

  /** A document of `nodes`; an empty one as the schema fills it. */
  documentOf(nodes: PMNode[]): PMNode {
    const schema = this.editor.schema;
    return nodes.length ? schema.topNodeType.create(null, nodes) : schema.topNodeType.createAndFill()!;
  }

  private preprocess(content: string): string {
    let text = content;
    for (const preprocess of this.preprocessors) text = preprocess(text);
    return text;
  }

  private toElement(html: string): HTMLElement {
    const element = elementFromHTML(html);
    for (const pass of this.domPasses) pass(element);
    placeImages(element);
    openListItems(element);
    this.normalizeBlocks(element);
    return element;
  }

  /** Block nodes (an image, say) that markdown-it leaves inside a paragraph are lifted out of it. */
  private normalizeBlocks(element: HTMLElement): void {
    if (this.blockSelector === null) {
      this.blockSelector = Object.values(this.editor.schema.nodes)
        .filter((type) => type.isBlock)
        .flatMap((type) => type.spec.parseDOM?.map((rule) => rule.tag) ?? [])
        // Images are placed on their own (see images.ts).
        .filter((tag): tag is string => Boolean(tag) && !tag!.startsWith('img'))
        .join(',');
    }
    if (!this.blockSelector) return;
    // Only paragraphs are visited: matching the whole selector against every element costs far more.
    for (const paragraph of Array.from(element.getElementsByTagName('p'))) {
      for (const child of Array.from(paragraph.children)) {
        if (child.matches(this.blockSelector)) extractElement(child);
      }
    }
  }

  private normalizeInline(element: HTMLElement, content: string): void {
    const first = element.firstElementChild;
    if (!first?.matches('p')) return;
    const startSpaces = /^\s+/.exec(content)?.[0] ?? '';
    const endSpaces = first.nextElementSibling ? '' : (/\s+$/.exec(content)?.[0] ?? '');
    if (/^\n\n/.test(content)) {
      first.innerHTML = `${first.innerHTML}${endSpaces}`;
      return;
    }
    unwrapElement(first);
    element.innerHTML = `${startSpaces}${element.innerHTML}${endSpaces}`;
  }
}

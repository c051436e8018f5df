import type { Node as PMNode, ParseOptions, DOMParser as PMDOMParser, Schema } from '@tiptap/pm/model';
import type MarkdownIt from 'markdown-it';
import type StateCore from 'markdown-it/lib/rules_core/state_core.mjs';
import type Token from 'markdown-it/lib/token.mjs';
import type { SourceRecord } from './source';

/** Separates the top-level blocks in the HTML when a document is read with its source blocks. */
export const BLOCK_MARKER = 'dravo-source-block';

export interface PartsInput {
  md: MarkdownIt;
  env: object;
  tokens: Token[];
  groups: [number, number][];
  /** Offset in the parsed text at which each line starts: how big a group is. */
  lineStarts: number[];
  textLength: number;
  record: SourceRecord;
  /** Note where each node came from (the record's blocks are known). */
  withSource: boolean;
  schema: Schema;
  parser: PMDOMParser;
  parseOptions: ParseOptions;
  toElement: (html: string) => HTMLElement;
  /**
   * Set when markdown-it's core ran without reading inline content: each part reads its own
   * (the block structure and the link references are known from the first run) and then runs
   * these core rules, the ones that work on inline content, over its tokens.
   */
  lateInline: { text: string; rules: ((state: StateCore) => void)[] } | null;
}

function hasContent(nodes: NodeListOf<ChildNode>, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const node = nodes[i];
    if (node.nodeType === 1 || (node.nodeType === 3 && /\S/.test(node.nodeValue ?? ''))) return true;
  }
  return false;
}

/**
 * A document read part by part: markdown-it has parsed the whole text once (so references and
 * every block's extent are known), and each part renders a run of top-level blocks and reads
 * them into document nodes. Parts end only between two blocks that are not raw HTML, whose
 * inline content the schema might join with a neighbour's when read together.
 */
export class DocumentParts {
  private next = 0;
  /** Tokens before this index have their inline content read. */
  private inlined = 0;

  constructor(private readonly input: PartsInput) {}

  get done(): boolean {
    return this.next >= this.input.groups.length;
  }

  get record(): SourceRecord {
    return this.input.record;
  }

  /** The top-level nodes of the next run of blocks covering at least `chars` characters of text. */
  read(chars: number): PMNode[] {
    const { groups } = this.input;
    const from = this.next;
    if (from >= groups.length) return [];
    let to = from + 1;
    while (to < groups.length && (this.size(from, to) < chars || !this.canEndBefore(to))) to++;
    this.next = to;
    this.readInline(groups[to - 1][1]);
    return this.input.withSource ? this.readWithSource(from, to) : this.readPlain(from, to);
  }

  /** Every node not read yet. */
  readRest(): PMNode[] {
    return this.read(Infinity);
  }

  private readInline(end: number): void {
    const { lateInline, md, env, tokens } = this.input;
    if (!lateInline || end <= this.inlined) return;
    const part = tokens.slice(this.inlined, end);
    this.inlined = end;
    for (const token of part) {
      if (token.type === 'inline') md.inline.parse(token.content, md, env, (token.children ??= []));
    }
    const state = new md.core.State(lateInline.text, md, env);
    state.tokens = part;
    for (const rule of lateInline.rules) rule(state);
  }

  private lineOffset(line: number): number {
    const { lineStarts, textLength } = this.input;
    return line < lineStarts.length ? lineStarts[line] : textLength;
  }

  private size(from: number, to: number): number {
    const { tokens, groups } = this.input;
    const first = tokens[groups[from][0]].map;
    const last = tokens[groups[to - 1][0]].map;
    if (!first || !last) return 0;
    return this.lineOffset(last[1]) - this.lineOffset(first[0]);
  }

  private canEndBefore(group: number): boolean {
    const { tokens, groups } = this.input;
    return tokens[groups[group][0]].type !== 'html_block' && tokens[groups[group - 1][0]].type !== 'html_block';
  }

  private render(from: number, to: number): string {
    const { md, env, tokens } = this.input;
    return md.renderer.render(tokens.slice(from, to), md.options, env);
  }

  private readPlain(from: number, to: number): PMNode[] {
    const { groups, parser } = this.input;
    const element = this.input.toElement(this.render(groups[from][0], groups[to - 1][1]));
    if (!hasContent(element.childNodes, 0, element.childNodes.length)) return [];
    const nodes: PMNode[] = [];
    parser.parse(element, this.input.parseOptions).content.forEach((node) => void nodes.push(node));
    return nodes;
  }

  private readWithSource(from: number, to: number): PMNode[] {
    const { groups, parser, record } = this.input;
    let html = '';
    for (let g = from; g < to; g++) html += `<!--${BLOCK_MARKER}-->` + this.render(groups[g][0], groups[g][1]);
    const element = this.input.toElement(html);
    const nodes: PMNode[] = [];
    const children = element.childNodes;
    let group = from - 1;
    let start = 0;
    const take = (end: number) => {
      if (group < from || !hasContent(children, start, end)) return;
      const parsed = parser.parse(element, { ...this.input.parseOptions, from: start, to: end }).content;
      parsed.forEach((node, _, index) => {
        if (record.blocks.length) record.nodes.set(node, { block: group, index, count: parsed.childCount });
        nodes.push(node);
      });
    };
    for (let i = 0; i <= children.length; i++) {
      const child = children[i];
      if (i < children.length && !(child.nodeType === 8 && child.nodeValue === BLOCK_MARKER)) continue;
      take(i);
      group++;
      start = i + 1;
    }
    return nodes;
  }
}

import type { Editor } from '@tiptap/core';
import type MarkdownIt from 'markdown-it';
import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import { documentLabels } from '../../linkref/LinkReferences';
import { markdownSpecOf } from '../markdownHooks';
import { withFileEndings, type SourceRecord } from '../reader/source';
import { BlockCache } from './blockCache';
import { renderKeeping } from './keep';
import { htmlMark, markWriters, nodeWriters, writeHTMLNode } from './rules';
import { MarkdownWriterState, type MarkWriter, type NodeWriter } from './state';

export { MarkdownWriterState } from './state';
export type { MarkWriter, NodeWriter } from './state';

/**
 * Writes documents as Markdown. Node and mark types without a rule of their
 * own are written in their HTML form; an extension may give its own rule in
 * its storage (`markdown.serialize`), which takes precedence.
 */
export class MarkdownWriter {
  private writers: { nodes: Record<string, NodeWriter>; marks: Record<string, MarkWriter> } | null = null;
  /** The text last written for each top-level block, for writes with `reuse`. */
  private readonly blocks = new BlockCache();
  /** Counts the warm-ups begun; a warm-up goes on only while it is the latest. */
  private warmUps = 0;
  private warming: Promise<void> = Promise.resolve();

  constructor(private readonly editor: Editor) {}

  /**
   * Writes the shown document a few blocks at a time, in tasks of about `sliceMs` between other
   * work, only to fill the cache that writes with `reuse` draw on: the first save after a big
   * note is opened then costs what was edited instead of a whole write in one go. Follows the
   * document as it changes (blocks already written are replayed, which costs little) and ends when
   * the whole document has been written, the editor is gone, or another warm-up or `stopWarmUp`
   * came after it. It begins once `after` has settled. Writes nothing anywhere.
   */
  warmUp({ after = Promise.resolve(), sliceMs = 8 }: { after?: Promise<void>; sliceMs?: number } = {}): void {
    const ticket = ++this.warmUps;
    let doc: PMNode | null = null;
    let state = this.newState();
    let index = 0;
    let ended = () => {};
    this.warming = new Promise((resolve) => (ended = resolve));
    const step = () => {
      if (ticket !== this.warmUps || this.editor.isDestroyed) return ended();
      const current = this.editor.state.doc;
      if (current !== doc) {
        doc = current;
        state = this.newState();
        this.prepare(state, doc);
        index = 0;
      }
      const start = performance.now();
      while (index < doc.childCount && performance.now() - start < sliceMs) {
        this.blocks.render(state, doc.child(index), doc, index);
        index++;
      }
      if (index < doc.childCount) setTimeout(step, 0);
      else ended();
    };
    void after.then(() => {
      if (ticket === this.warmUps) setTimeout(step, 0);
      else ended();
    });
  }

  /** Resolves when the latest warm-up has ended. */
  warmedUp(): Promise<void> {
    return this.warming;
  }

  /** Ends a warm-up under way. */
  stopWarmUp(): void {
    this.warmUps++;
  }

  private newState(): MarkdownWriterState {
    const { nodes, marks } = this.rules();
    return new MarkdownWriterState(nodes, marks, {
      hardBreakNodeName: 'hardBreak',
      fallbackNode: writeHTMLNode,
      fallbackMark: () => htmlMark(),
    });
  }

  /**
   * Writes a document or a fragment. Given the `source` the document was read from, the file's
   * final newline is kept, and with `keepUnedited` every unedited top-level block is written as the
   * file had it. With `reuse`, a top-level block written before under the same conditions is
   * written as it was then, which makes writing after a small edit cost about what changed; the
   * text is the same either way.
   */
  serialize(
    content: PMNode | Fragment,
    { source = null, keepUnedited = false, reuse = false }: { source?: SourceRecord | null; keepUnedited?: boolean; reuse?: boolean } = {},
  ): string {
    const state = this.newState();
    const schema = this.editor.schema;
    // A copied run of text comes without its paragraph; its marks are written only inside one.
    const blocks =
      content instanceof Fragment && content.firstChild?.isInline
        ? Fragment.from(schema.nodes.paragraph.create(null, content))
        : content;
    const doc = blocks instanceof Fragment ? schema.topNodeType.create(null, blocks) : blocks;
    this.prepare(state, doc);
    const renderBlock = reuse
      ? (node: PMNode, index: number) => this.blocks.render(state, node, doc, index)
      : (node: PMNode, index: number) => state.render(node, doc, index);
    if (source && keepUnedited && source.blocks.length) return renderKeeping(state, doc, source, renderBlock);
    doc.forEach((node, _, index) => renderBlock(node, index));
    return withFileEndings(state.out, source);
  }

  /** Gives `state` what it reads of the whole document `doc`: its link labels and their reading. */
  private prepare(state: MarkdownWriterState, doc: PMNode): void {
    state.linkLabels = documentLabels(doc);
    state.linkLabelsKey = [...state.linkLabels].sort().join('\n');
    state.readInline = this.inlineReader(state.linkLabels);
  }

  /**
   * What inline Markdown reads as in a document defining `labels`, by the editor's own reader;
   * null while there is none.
   */
  private inlineReader(labels: ReadonlySet<string>): ((text: string) => string) | null {
    const md = (this.editor.storage as unknown as { markdown?: { parser?: { md?: MarkdownIt } } }).markdown?.parser?.md;
    if (!md) return null;
    const references: Record<string, { href: string; title: string }> = {};
    for (const label of labels) references[label] = { href: '#', title: '' };
    return (text) => md.renderInline(text, { references });
  }

  private rules() {
    if (this.writers) return this.writers;
    const nodes: Record<string, NodeWriter> = { ...nodeWriters };
    const marks: Record<string, MarkWriter> = { ...markWriters };
    for (const extension of this.editor.extensionManager.extensions) {
      const serialize = markdownSpecOf(extension)?.serialize;
      if (!serialize) continue;
      const context = { editor: this.editor, options: extension.options };
      if (extension.type === 'node' && typeof serialize === 'function') {
        nodes[extension.name] = serialize.bind(context) as NodeWriter;
      } else if (extension.type === 'mark' && typeof serialize === 'object') {
        const bind = (value: MarkWriter['open']) => (typeof value === 'function' ? value.bind(context) : value);
        marks[extension.name] = { ...serialize, open: bind(serialize.open), close: bind(serialize.close) };
      }
    }
    this.writers = { nodes, marks };
    return this.writers;
  }
}

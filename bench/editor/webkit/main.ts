// The page run.mjs drives in MiniBrowser: the editor's real extension set, drawn in the document,
// next to markdown-it alone and tiptap-markdown's stock reader and writer. Every function times
// itself with performance.now() and returns milliseconds, so WebDriver's round trips stay out.
import '../../../ui/src/styles/index.css';
import { Editor, type Extensions } from '../../../ui/node_modules/@tiptap/core/dist/index.js';
import { DOMParser as PMDOMParser } from '../../../ui/node_modules/@tiptap/pm/dist/model/index.js';
import StarterKit from '../../../ui/node_modules/@tiptap/starter-kit/dist/index.js';
import { TaskItem } from '../../../ui/node_modules/@tiptap/extension-task-item/dist/index.js';
import { TaskList } from '../../../ui/node_modules/@tiptap/extension-task-list/dist/index.js';
import { Table, TableCell, TableHeader, TableRow } from '../../../ui/node_modules/@tiptap/extension-table/dist/index.js';
import MarkdownIt from '../../../ui/node_modules/markdown-it/index.mjs';
import { Markdown as StockMarkdown } from '../../../ui/node_modules/tiptap-markdown/dist/tiptap-markdown.es.js';
import { createEditorExtensions, encodeImageSpaces, getMarkdown, setMarkdown } from '../../../ui/src/editor/index';
import type { MarkdownIOStorage } from '../../../ui/src/editor/markdown/MarkdownIO';
import { seededRandom, typeWord } from '../../../ui/test-support/markdown/editScript';
import { paragraphs, realisticNote } from '../corpus';

const DOCUMENTS: Record<string, () => string> = {
  'note 250 KB': () => realisticNote(250 * 1024),
  'note 500 KB': () => realisticNote(500 * 1024),
  'note 1 MB': () => realisticNote(1024 * 1024),
  '10,000 paragraphs': () => paragraphs(10_000),
};

const texts = new Map<string, string>();
const md = new MarkdownIt({ html: true });

function text(name: string): string {
  let t = texts.get(name);
  if (t === undefined) {
    t = DOCUMENTS[name]();
    texts.set(name, t);
  }
  return t;
}

function host(id: string): HTMLElement {
  const box = document.createElement('div');
  box.className = 'editor__host';
  box.id = id;
  document.querySelector('.editor')!.append(box);
  return box;
}

const ourHost = host('ours');
const ours = new Editor({
  element: ourHost,
  extensions: createEditorExtensions(),
  content: '',
  editorProps: { attributes: { class: 'editor__content' } },
});

// tiptap-markdown at its defaults with the stock node set a note needs (lists, task lists,
// tables): the load and write our extensions are held against.
const stockHost = host('stock');
const stockExtensions: Extensions = [
  StarterKit,
  TaskList,
  TaskItem.configure({ nested: true }),
  Table,
  TableRow,
  TableHeader,
  TableCell,
  StockMarkdown.configure({ html: true }),
];
const stock = new Editor({
  element: stockHost,
  extensions: stockExtensions,
  content: '',
  editorProps: { attributes: { class: 'editor__content' } },
});

/** Reading the height makes the engine lay out (and so fully build) what was just drawn. */
const layout = (el: HTMLElement) => el.offsetHeight;

function clear(editor: Editor, el: HTMLElement): void {
  editor.commands.setContent('', { emitUpdate: false });
  layout(el);
}

function time(fn: () => unknown): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

let oursHolds: string | null = null;

// The incremental-write rounds: a 5 KB note in an editor of its own, for the anchor.
const smallHost = host('small');
const small = new Editor({
  element: smallHost,
  extensions: createEditorExtensions(),
  content: '',
  editorProps: { attributes: { class: 'editor__content' } },
});
setMarkdown(small, realisticNote(5 * 1024), { fromFile: true, emitUpdate: false });
const edits = seededRandom(1);
let incrementalRound = 0;

/** The full writer on the editor's document, with the settings `getMarkdown` uses, reusing nothing. */
function fullWrite(editor: Editor): string {
  const storage = (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;
  return storage.serializer.serialize(editor.state.doc, { source: storage.source, keepUnedited: storage.keepUnedited });
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));

const bench = {
  names: Object.keys(DOCUMENTS),
  /** For ad hoc measurements from the driver. */
  editor: ours,
  text,

  /** Generates a document (deterministic) and describes it. */
  prepare(name: string) {
    const t = text(name);
    return { chars: t.length, bytes: new TextEncoder().encode(t).length, lines: t.split('\n').length };
  },

  /** markdown-it alone: parse and HTML output, HTML allowed. */
  render(name: string): number {
    const t = text(name);
    return time(() => md.render(t));
  },

  /** Opens the document in our editor as a file is opened, up to laid-out view. */
  load(name: string): number {
    const t = text(name);
    clear(ours, ourHost);
    const ms = time(() => {
      setMarkdown(ours, t, { fromFile: true, emitUpdate: false });
      layout(ourHost);
    });
    oursHolds = name;
    return ms;
  },

  /** `getMarkdown` of the document our editor holds (loaded first, untimed, if need be). */
  write(name: string): number {
    if (oursHolds !== name) bench.load(name);
    let out = '';
    const ms = time(() => {
      out = getMarkdown(ours);
    });
    if (out.length < text(name).length / 2) throw new Error(`write of ${name} lost text: ${out.length} chars`);
    return ms;
  },

  /**
   * A word typed into a paragraph of the document (untimed), then `getMarkdown`, which reuses
   * what it wrote for the blocks left alone, and a full write, in alternating order. Both texts
   * must be equal.
   */
  incremental(name: string): { reused: number; full: number } {
    if (oursHolds !== name) bench.load(name);
    getMarkdown(ours);
    typeWord(ours, edits);
    let a = '';
    let b = '';
    const timeReused = () => time(() => (a = getMarkdown(ours)));
    const timeFull = () => time(() => (b = fullWrite(ours)));
    const odd = incrementalRound++ % 2 === 1;
    const full = odd ? timeFull() : 0;
    const reused = timeReused();
    const result = { reused, full: odd ? full : timeFull() };
    if (a !== b) throw new Error(`${name}: the reusing write differs from the full write`);
    return result;
  },

  /** A word typed into the 5 KB note: from the edit to the next animation frame, and its save. */
  async smallKeystroke(): Promise<{ frame: number; save: number }> {
    await nextFrame();
    const start = performance.now();
    typeWord(small, edits);
    const frame = (await nextFrame()) - start;
    return { frame, save: time(() => getMarkdown(small)) };
  },

  /** Empties our editor so the next measurement starts from a small page. */
  clear(): void {
    clear(ours, ourHost);
    oursHolds = null;
  },

  /** The stock reader loading the same text, up to laid-out view. */
  stockLoad(name: string): number {
    const t = text(name);
    clear(stock, stockHost);
    const ms = time(() => {
      stock.commands.setContent(t, { emitUpdate: false });
      layout(stockHost);
    });
    return ms;
  },

  /** The stock writer on the document the stock editor holds. */
  stockWrite(): number {
    return time(() => (stock.storage as unknown as { markdown: { getMarkdown(): string } }).markdown.getMarkdown());
  },

  clearStock(): void {
    clear(stock, stockHost);
  },

  /** Our load, step by step: where the time of `load` goes. */
  loadSplits(name: string): [string, number][] {
    const t = text(name);
    clear(ours, ourHost);
    const reader = (ours.storage as unknown as { markdown: { parser: ReaderInternals } }).markdown.parser;
    const splits: [string, number][] = [];
    const step = <T>(label: string, fn: () => T): T => {
      const start = performance.now();
      const value = fn();
      splits.push([label, performance.now() - start]);
      return value;
    };
    const encoded = step('image addresses', () => encodeImageSpaces(t));
    step('markdown-it (ours)', () => reader.md.render(encoded));
    const element = step('markdown-it + HTML + passes', () => reader.parseToElement(encoded));
    const doc = step('ProseMirror parse', () => PMDOMParser.fromSchema(ours.schema).parse(element));
    // Hidden, the view builds its DOM without the engine laying it out (ProseMirror reads
    // positions during an update, which would otherwise force layout inside it).
    ourHost.style.display = 'none';
    step('view DOM', () => ours.commands.setContent(doc, { emitUpdate: false }));
    step('style + layout', () => {
      ourHost.style.display = '';
      layout(ourHost);
    });
    oursHolds = name;
    return splits;
  },
};

interface ReaderInternals {
  md: MarkdownIt;
  parseToElement(text: string): HTMLElement;
}

(window as unknown as { __bench: typeof bench }).__bench = bench;

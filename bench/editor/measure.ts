// Shared by the editor benchmark files. Each document is measured in a file
// of its own, run one after another in fresh processes: happy-dom keeps the
// DOM of every loaded document alive, so one process cannot hold them all.
import { Editor } from '../../ui/node_modules/@tiptap/core/dist/index.js';
import MarkdownIt from '../../ui/node_modules/markdown-it/index.mjs';
import { Markdown as StockMarkdown } from '../../ui/node_modules/tiptap-markdown/dist/tiptap-markdown.es.js';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../../ui/src/editor/index';

const WRITE_RUNS = Number(process.env.BENCH_WRITE_RUNS ?? 7);
const LOAD_RUNS = Number(process.env.BENCH_LOAD_RUNS ?? 3);
export const STOCK = process.env.BENCH_STOCK !== '0';

export const HEADER = 'document            KB  md-it ms  load ms  write ms  load/md-it  write/md-it';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn: () => unknown): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

const md = new MarkdownIt({ html: true });

interface Row {
  name: string;
  kb: number;
  anchor: number;
  load: number;
  loadRatio: number;
  write: number;
}

/** One load into a fresh editor, destroyed afterwards: happy-dom keeps replaced documents alive otherwise. */
function timeLoad(text: string): number {
  const fresh = new Editor({ extensions: createEditorExtensions(), content: '' });
  const ms = time(() => setMarkdown(fresh, text, { fromFile: true, emitUpdate: false }));
  fresh.destroy();
  return ms;
}

export function measure(name: string, text: string): Row {
  const anchorForLoad: number[] = [];
  const anchorForWrite: number[] = [];
  const load: number[] = [];
  const write: number[] = [];
  md.render(text);
  for (let i = 0; i < LOAD_RUNS; i++) {
    anchorForLoad.push(time(() => md.render(text)));
    load.push(timeLoad(text));
  }
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  getMarkdown(editor);
  for (let i = 0; i < WRITE_RUNS; i++) {
    anchorForWrite.push(time(() => md.render(text)));
    write.push(time(() => getMarkdown(editor)));
  }
  editor.destroy();
  const row = {
    name,
    kb: Math.round(text.length / 1024),
    anchor: median(anchorForWrite),
    loadRatio: median(load) / median(anchorForLoad),
    load: median(load),
    write: median(write),
  };
  console.log(format(row));
  return row;
}

/** tiptap-markdown's own writer on the same document, once: the cost ours replaces. */
export function stockWrite(text: string): number {
  const extensions = createEditorExtensions().map((e) =>
    e.name === 'markdown' ? StockMarkdown.configure({ html: true, tightLists: true, bulletListMarker: '-' }) : e,
  );
  const ours = new Editor({ extensions: createEditorExtensions(), content: '' });
  setMarkdown(ours, text, { fromFile: true, emitUpdate: false });
  const stock = new Editor({ extensions, content: ours.getJSON() });
  ours.destroy();
  const ms = time(() => (stock.storage as unknown as { markdown: { getMarkdown(): string } }).markdown.getMarkdown());
  stock.destroy();
  console.log(`stock tiptap-markdown write, ${Math.round(text.length / 1024)} KB: ${ms.toFixed(0)} ms`);
  return ms;
}

const f = (ms: number) => ms.toFixed(0).padStart(7);
const r = (x: number) => x.toFixed(2).padStart(6);
const format = (row: Row) =>
  `${row.name.padEnd(18)}${String(row.kb).padStart(5)}${f(row.anchor)}  ${f(row.load)}  ${f(row.write)}    ${r(row.loadRatio)}      ${r(row.write / row.anchor)}`;


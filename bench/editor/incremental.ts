// Shared by the incremental-write benchmark files: saving after a small edit, where the writer
// reuses the text of every top-level block the edit left alone, against a full write of the same
// document in the same round; and the check that both give the same text after random edits.
import { Editor } from '../../ui/node_modules/@tiptap/core/dist/index.js';
import { createEditorExtensions, getMarkdown, setKeepUnedited, setMarkdown } from '../../ui/src/editor/index';
import type { MarkdownIOStorage } from '../../ui/src/editor/markdown/MarkdownIO';
import { randomEdit, seededRandom, typeWord } from '../../ui/test-support/markdown/editScript';

const ROUNDS = Number(process.env.BENCH_INCREMENTAL_ROUNDS ?? 9);
const EDITS = Number(process.env.BENCH_RANDOM_EDITS ?? 25);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn: () => unknown): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}
/** Processor time of this process (ms): steadier than the clock on a loaded machine. */
function cpuTime(fn: () => unknown): number {
  const start = process.cpuUsage();
  fn();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1000;
}

function open(text: string): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  setKeepUnedited(editor, true);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  return editor;
}

const storageOf = (editor: Editor) => (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;

/** The full writer on the editor's document, with the settings `getMarkdown` uses, reusing nothing. */
function fullWrite(editor: Editor): string {
  const storage = storageOf(editor);
  return storage.serializer.serialize(editor.state.doc, { source: storage.source, keepUnedited: storage.keepUnedited });
}

/**
 * Medians of alternating rounds: a word typed into a paragraph, then `getMarkdown` (reusing what
 * it wrote at the last save) and a full write of the same document, in alternating order.
 * With `keepUnedited` false, as the editor saves by default.
 */
export function measureIncremental(name: string, text: string, small: string): void {
  const editor = open(text);
  const storage = storageOf(editor);
  storage.keepUnedited = false;
  const smallEditor = open(small);
  storageOf(smallEditor).keepUnedited = false;
  const rnd = seededRandom(1);
  getMarkdown(editor);
  fullWrite(editor);
  getMarkdown(smallEditor);
  const full: number[] = [];
  const reused: number[] = [];
  const fullCpu: number[] = [];
  const reusedCpu: number[] = [];
  const smallFull: number[] = [];
  const smallReused: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    let a = '';
    let b = '';
    // Each write timed twice, after an edit each time: by the clock and by processor time.
    const timeReused = () => {
      typeWord(editor, rnd);
      reused.push(time(() => (a = getMarkdown(editor))));
      if (a !== fullWrite(editor)) throw new Error(`${name}: the reusing write differs from the full write in round ${i}`);
      typeWord(editor, rnd);
      reusedCpu.push(cpuTime(() => getMarkdown(editor)));
    };
    const timeFull = () => {
      full.push(time(() => (b = fullWrite(editor))));
      fullCpu.push(cpuTime(() => fullWrite(editor)));
    };
    if (i % 2) {
      timeFull();
      timeReused();
    } else {
      timeReused();
      timeFull();
    }
    typeWord(smallEditor, rnd);
    smallReused.push(time(() => getMarkdown(smallEditor)));
    smallFull.push(time(() => fullWrite(smallEditor)));
    if (b.length === 0) throw new Error(`${name}: nothing written`);
  }
  editor.destroy();
  smallEditor.destroy();
  const f = (x: number) => `${x.toFixed(1)} ms`;
  console.log(`incremental write after a one-word edit, ${name} (${Math.round(text.length / 1024)} KB), medians of ${ROUNDS} alternating rounds:`);
  const ratio = (a: number[], b: number[]) =>
    `${(median(a) / median(b)).toFixed(1)}× (per round ${median(a.map((x, i) => x / b[i])).toFixed(1)}×)`;
  const all = (xs: number[]) => xs.map((x) => x.toFixed(1)).join(' ');
  console.log(`  clock:     full write ${f(median(full))}, reusing write ${f(median(reused))}: full / reusing ${ratio(full, reused)}`);
  console.log(`  processor: full write ${f(median(fullCpu))}, reusing write ${f(median(reusedCpu))}: full / reusing ${ratio(fullCpu, reusedCpu)}`);
  console.log(`  a ${Math.round(small.length / 1024)} KB note in the same rounds: full write ${f(median(smallFull))}, reusing write ${f(median(smallReused))}`);
  console.log(`  all ms (clock): full ${all(full)} | reusing ${all(reused)}`);
  console.log(`  all ms (processor): full ${all(fullCpu)} | reusing ${all(reusedCpu)}`);
}

/**
 * Seeded random edits of `text` (in `into`, else in an editor of its own); after each, the reusing
 * write must equal the full write, with and without kept blocks. Answers how many writes were compared.
 */
export function checkEquality(name: string, text: string, seed: number, { edits = EDITS, into, quiet = false }: { edits?: number; into?: Editor; quiet?: boolean } = {}): number {
  const editor = into ?? new Editor({ extensions: createEditorExtensions(), content: '' });
  setKeepUnedited(editor, true);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  const storage = storageOf(editor);
  const rnd = seededRandom(seed);
  let compared = 0;
  for (let n = 0; n <= edits; n++) {
    if (n > 0 && !randomEdit(editor, rnd)) break;
    for (const keep of [true, false]) {
      storage.keepUnedited = keep;
      if (getMarkdown(editor) !== fullWrite(editor)) throw new Error(`${name}: reusing write differs after edit ${n} (keep ${keep})`);
      compared++;
    }
  }
  if (!into) editor.destroy();
  if (!quiet) console.log(`${name}: reusing write equal to the full write after each of ${edits} random edits (${compared} writes compared)`);
  return compared;
}

/** The same over many texts in one editor, a few edits each. */
export function checkEqualityOver(label: string, texts: { name: string; text: string }[], edits: number): void {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  let compared = 0;
  texts.forEach(({ name, text }, i) => (compared += checkEquality(name, text, i + 1, { edits, into: editor, quiet: true })));
  editor.destroy();
  console.log(`${label}: ${texts.length} files, reusing write equal to the full write after each of up to ${edits} random edits (${compared} writes compared)`);
}

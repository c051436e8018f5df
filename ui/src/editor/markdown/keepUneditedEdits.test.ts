// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { registerFeatures } from '../../features';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setKeepUnedited, setMarkdown } from '../index';
import { collectMarkdown } from '../../../test-support/markdown/corpus';
import type { MarkdownIOStorage } from './MarkdownIO';
import { randomEdit, seededRandom } from '../../../test-support/markdown/editScript';

registerFeatures();

// "Keep the formatting of unedited paragraphs" writes a block as the file had it when it takes the
// block for unedited. Taking an edited block for unedited would write the file's old text over the
// person's change, so: after seeded random edits of real notes, what is saved must read back as the
// document the editor holds, as the editor writes it whole (the same document up to the writer's
// own normal forms, which the round-trip tests cover).

const make = () => new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
const editor = make();
const reader = make();
afterAll(() => [editor, reader].forEach((e) => e.destroy()));

/** How a node was written (kept to write it back so), not what it is: left out of the comparison. */
const BOOKKEEPING = new Set(['written', 'writtenLatex', 'reference', 'markOrder', 'writtenStyle']);

function readBack(text: string): string {
  setKeepUnedited(reader, false);
  setMarkdown(reader, text, { fromFile: true, emitUpdate: false });
  return JSON.stringify(reader.state.doc.toJSON(), (key, value) => {
    if (BOOKKEEPING.has(key)) return undefined;
    return key === 'display' ? typeof value === 'string' : value;
  });
}

/** The editor's document written whole in the editor's own form, without keeping anything. */
function writtenWhole(): string {
  const storage = (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;
  return storage.serializer.serialize(editor.state.doc, { source: storage.source, keepUnedited: false });
}

// A vault note of the kinds the keeping must handle: wikilinks, footnotes, reference links, formulas,
// a diagram, a table, tasks, hard-wrapped text, HTML and a hand-written style throughout.
const vaultNote = [
  '---',
  'tags: [math, notes]',
  '---',
  '',
  'Title',
  '=====',
  '',
  'See [[Project plan]] and [[Other note|the other one]], hard-wrapped',
  'over three lines with a footnote[^1] and a [reference][docs].',
  '',
  '* one',
  '* [ ] a task',
  '* [x] done',
  '',
  '1) first',
  '2) second',
  '',
  'Inline $e^{i\\pi}$ and a display under text:',
  '$$',
  '\\int_0^1 x\\,dx',
  '$$',
  '',
  '$$',
  'a',
  '',
  'b',
  '$$ (eq:ab)',
  '',
  '```mermaid',
  'graph TD',
  '    A --> B',
  '```',
  '',
  '| a | b |',
  '|:--|--:|',
  '| 1 | 2 |',
  '',
  '```js run',
  'let x = 1;',
  '```',
  '',
  '<details>',
  '<summary>More</summary>',
  '',
  'Hidden',
  '',
  '</details>',
  '',
  '!!! note',
  '    Indented admonition body.',
  '',
  '[^1]: The note.',
  '',
  '[docs]: https://example.com/docs "Docs"',
  '',
].join('\n');

function notes(): { name: string; text: string }[] {
  const real = collectMarkdown(join(process.cwd(), 'node_modules'), 1).filter((f) => f.text.length < 30_000);
  const step = Math.max(1, Math.floor(real.length / 6));
  return [{ name: 'vault note', text: vaultNote }, { name: 'vault note (CRLF)', text: vaultNote.replace(/\n/g, '\r\n') }, ...real.filter((_, i) => i % step === 0).slice(0, 6)];
}

it('saves every edit it is given when unedited blocks are kept', { timeout: 600_000 }, async () => {
  const failures: string[] = [];
  for (const note of notes()) {
    for (const seed of [1, 2]) {
      setKeepUnedited(editor, true);
      setMarkdown(editor, note.text, { fromFile: true, emitUpdate: false });
      const rnd = seededRandom(seed * 7919 + note.text.length);
      for (let n = 1; n <= 25 && failures.length < 5; n++) {
        if (!randomEdit(editor, rnd, { content: true })) break;
        if (readBack(getMarkdown(editor)) !== readBack(writtenWhole())) {
          failures.push(`${note.name}, seed ${seed}, edit ${n}`);
          break;
        }
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  expect(failures).toEqual([]);
});

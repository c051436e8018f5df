// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterAll, describe, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../index';
import { seededRandom } from '../../../test-support/markdown/editScript';
import type { Random } from '../../../test-support/random';

// Marks that cover the same text are nested as the file had them; marks whose extents differ are
// nested as the writer chooses. The recorded nesting is only a hint: after edits it may name runs
// that are no longer there, and whatever it says, the saved text must read back as the document.

const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
const reader = new Editor({ extensions: createEditorExtensions(), content: '' });
afterAll(() => [editor, reader].forEach((e) => e.destroy()));

const roundTrip = (text: string) => {
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  return getMarkdown(editor);
};

describe('marks of the same extent keep their nesting', () => {
  it.each([
    ['strike around bold, and bold around strike', 'a ~~**b**~~ c **~~d~~** e'],
    ['bold around italic, and italic around bold', 'a **_b_** c ***d*** e'],
    ['three marks in each order', '**~~*i*~~** ~~***j***~~'],
    ['in a heading', '## With **_bold emphasis_** and ~~**gone**~~'],
    ['in tight list items, nested too', '- ~~**a**~~ x\n- b\n\n1. **_c_**\n   - ~~**d**~~'],
    ['HTML marks and emphasis', '<u>**x**</u> **<u>y</u>** ~~<u>z</u>~~'],
  ])('%s', (_name, text) => {
    expect(roundTrip(text)).toBe(text);
  });

  it('in a long note, read in parts', () => {
    const text = `${'A paragraph of the long note.\n\n'.repeat(2000)}- ~~**a**~~ x\n- b\n\n**_c_**\n\nEnd.`;
    expect(roundTrip(text)).toBe(text);
  });

  it.each([
    ['extents that differ are nested as the writer does', '**_a_ b**', '***a* b**'],
    ['italic around bold is written as "***"', '_**f**_', '***f***'],
    ['a run with other marks than recorded takes the writer\'s order', '~~**a**~~ *b*', '~~**a**~~ *b*'],
  ])('%s', (_name, text, expected) => {
    expect(roundTrip(text)).toBe(expected);
  });
});

// A paragraph of random runs, each with a random set of marks, and a random recorded nesting (as a
// stale one left by edits could be): written and read back, every character keeps its marks.
const MARKS = ['bold', 'italic', 'strike', 'code'] as const;
// Words whose edges let every delimiter open and close: where they cannot, the writer moves them
// inward over the text, which is another matter than their nesting.
const WORDS = ['a', 'word', ' ', ' two words ', 'x1', '2'];

const pick = <T,>(rnd: Random, xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];

function randomOrder(rnd: Random): string | null {
  if (rnd() < 0.2) return null;
  const runs: string[] = [];
  for (let r = 1 + Math.floor(rnd() * 4); r > 0; r--) {
    const names = [...MARKS.slice(0, 3)].sort(() => rnd() - 0.5).slice(0, 2 + Math.floor(rnd() * 2));
    runs.push(names.join('>'));
  }
  return runs.join(' ');
}

function randomParagraph(rnd: Random) {
  const content = [];
  for (let n = 1 + Math.floor(rnd() * 8); n > 0; n--) {
    const marks = MARKS.filter(() => rnd() < 0.4).map((type) => ({ type }));
    content.push({ type: 'text', text: `${pick(rnd, WORDS)}${pick(rnd, WORDS)} `, marks });
  }
  return { type: 'paragraph', attrs: { markOrder: randomOrder(rnd) }, content };
}

/** Each character of the document's text with the names of its marks (blanks, which the writer moves out of marks and trims, left out). */
function markedCharacters(e: Editor): string[] {
  const out: string[] = [];
  e.state.doc.descendants((node) => {
    if (node.isText) for (const ch of node.text!) if (/\S/.test(ch)) out.push(`${ch}:${node.marks.map((m) => m.type.name).sort().join(',')}`);
  });
  return out;
}

/** The document `doc` as the writer saves it, and whether that text reads back as the document. */
function writeAndRead(doc: object): { text: string; same: boolean } {
  editor.commands.setContent(doc);
  const text = getMarkdown(editor);
  setMarkdown(reader, text, { fromFile: true, emitUpdate: false });
  return { text, same: JSON.stringify(markedCharacters(reader)) === JSON.stringify(markedCharacters(editor)) };
}

it('any recorded nesting reads back as the document wherever the writer\'s own order does (seeded random paragraphs)', () => {
  const rnd = seededRandom(25);
  let compared = 0;
  for (let round = 0; round < 200; round++) {
    const paragraphs = [randomParagraph(rnd), randomParagraph(rnd)];
    const plain = writeAndRead({ type: 'doc', content: paragraphs.map((p) => ({ ...p, attrs: { markOrder: null } })) });
    // Where the writer's own nesting already fails (delimiters it cannot place), the order is not what is tested.
    if (!plain.same) continue;
    compared++;
    const ordered = writeAndRead({ type: 'doc', content: paragraphs });
    expect(ordered.same, `round ${round}: ${JSON.stringify(ordered.text)} (own order: ${JSON.stringify(plain.text)})`).toBe(true);
  }
  expect(compared).toBeGreaterThan(100);
});

it('writes a recoloured span in its new colour, not the style it was read with', () => {
  setMarkdown(editor, 'a <span style="color:red;">b</span> c', { fromFile: true, emitUpdate: false });
  editor.chain().selectAll().setColor('#00ff00').run();
  expect(getMarkdown(editor)).toBe('<span style="color: #00ff00;">a b c</span>');
});

import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';

// A seeded script of the edits people make, for tests and benchmarks of the writer: typing (words
// and Markdown-like characters), deleting across blocks, splitting and joining blocks, turning
// paragraphs into headings and list items and back, marks, and whole blocks inserted, removed,
// moved and duplicated (the same node object then stands twice in the document).

/** A small, fast, seeded generator of numbers in [0, 1). */
export function seededRandom(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const TYPED = ['word', ' word ', 'x', '*', '**', '_', '`', '#', '# ', '- ', '1. ', '2) ', '!', '[', ']', '>', '|', '<', '&', '\\', '   ', '---', '$'];

type Random = () => number;
const pick = <T>(rnd: Random, xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];

/** Start offsets of the document's top-level children. */
function blockStarts(doc: PMNode): number[] {
  const starts: number[] = [];
  let pos = 0;
  doc.forEach((node) => {
    starts.push(pos);
    pos += node.nodeSize;
  });
  return starts;
}

/** A position inside a text block of a random top-level child, or null when the child has none. */
function textPosition(doc: PMNode, rnd: Random): number | null {
  const starts = blockStarts(doc);
  const index = Math.floor(rnd() * doc.childCount);
  const spots: [number, number][] = [];
  const child = doc.child(index);
  if (child.isTextblock) spots.push([starts[index] + 1, child.content.size]);
  else child.descendants((node, pos) => {
    if (node.isTextblock) spots.push([starts[index] + 1 + pos + 1, node.content.size]);
    return !node.isTextblock;
  });
  if (!spots.length) return null;
  const [start, size] = pick(rnd, spots);
  return start + Math.floor(rnd() * (size + 1));
}

function listNode(editor: Editor, rnd: Random): PMNode {
  const { schema } = editor;
  const item = () => schema.nodes.listItem.create(null, schema.nodes.paragraph.create(null, schema.text(pick(rnd, ['a', 'item', 'two words']))));
  const items = Array.from({ length: 1 + Math.floor(rnd() * 3) }, item);
  const tight = rnd() < 0.7;
  if (rnd() < 0.5) return schema.nodes.bulletList.create({ tight }, items);
  return schema.nodes.orderedList.create({ tight, start: pick(rnd, [1, 1, 3, 9, 10]) }, items);
}

/** A top-level boundary (before child `index`, or the end). */
function boundary(doc: PMNode, index: number): number {
  return index >= doc.childCount ? doc.content.size : blockStarts(doc)[index];
}

type Edit = (editor: Editor, rnd: Random) => boolean;

const chain = (editor: Editor, pos: number) => editor.chain().setTextSelection(pos);

const EDITS: Edit[] = [
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    return pos !== null && dispatch(editor, editor.state.tr.insertText(pick(rnd, TYPED), pos));
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    if (pos === null) return false;
    const to = Math.min(editor.state.doc.content.size, pos + 1 + Math.floor(rnd() * (rnd() < 0.8 ? 8 : 80)));
    return dispatch(editor, editor.state.tr.delete(pos, to));
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    return pos !== null && chain(editor, pos).splitBlock().run();
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    return pos !== null && chain(editor, pos).joinBackward().run();
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    if (pos === null) return false;
    const c = chain(editor, pos);
    return pick(rnd, [() => c.toggleBulletList(), () => c.toggleOrderedList(), () => c.toggleTaskList(), () => c.sinkListItem('listItem'), () => c.liftListItem('listItem')])().run();
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    if (pos === null) return false;
    const level = (1 + Math.floor(rnd() * 3)) as 1 | 2 | 3;
    return (rnd() < 0.6 ? chain(editor, pos).setHeading({ level }) : chain(editor, pos).setParagraph()).run();
  },
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    if (pos === null) return false;
    const to = Math.min(editor.state.doc.content.size - 1, pos + 1 + Math.floor(rnd() * 12));
    const c = editor.chain().setTextSelection({ from: pos, to });
    return (rnd() < 0.5 ? c.toggleBold() : c.toggleItalic()).run();
  },
  (editor, rnd) => {
    const { doc } = editor.state;
    if (doc.childCount < 2) return false;
    // The first block now and then: what opens the document changes.
    const index = rnd() < 0.1 ? 0 : Math.floor(rnd() * doc.childCount);
    return dispatch(editor, editor.state.tr.delete(boundary(doc, index), boundary(doc, index + 1)));
  },
  (editor, rnd) => {
    const { doc, schema } = editor.state;
    const index = Math.floor(rnd() * (doc.childCount + 1));
    const node = pick(rnd, [
      () => listNode(editor, rnd),
      () => listNode(editor, rnd),
      () => schema.nodes.paragraph.create(),
      () => schema.nodes.paragraph.create(null, schema.text(pick(rnd, TYPED).trim() || 'p')),
      () => schema.nodes.horizontalRule.create(),
    ])();
    return dispatch(editor, editor.state.tr.insert(boundary(doc, index), node));
  },
  (editor, rnd) => {
    // A list's tightness or start number.
    const { doc } = editor.state;
    const starts = blockStarts(doc);
    const lists = starts.map((_, i) => i).filter((i) => /List$/.test(doc.child(i).type.name));
    if (!lists.length) return false;
    const i = pick(rnd, lists);
    const node = doc.child(i);
    const attrs = rnd() < 0.5 || node.type.name !== 'orderedList' ? { ...node.attrs, tight: !node.attrs.tight } : { ...node.attrs, start: pick(rnd, [0, 1, 2, 9, 99]) };
    return dispatch(editor, editor.state.tr.setNodeMarkup(starts[i], undefined, attrs));
  },
  (editor, rnd) => {
    // A block moved or copied elsewhere: the same node object at another place.
    const { doc } = editor.state;
    if (doc.childCount < 2) return false;
    const from = Math.floor(rnd() * doc.childCount);
    const node = doc.child(from);
    const tr = editor.state.tr;
    if (rnd() < 0.6) tr.delete(boundary(doc, from), boundary(doc, from + 1));
    const to = Math.floor(rnd() * (tr.doc.childCount + 1));
    tr.insert(boundary(tr.doc, to), node);
    return dispatch(editor, tr);
  },
];

function dispatch(editor: Editor, tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  editor.view.dispatch(tr);
  return true;
}

/** Makes one random edit (trying a few kinds until one changes the document); false if none did. */
export function randomEdit(editor: Editor, rnd: Random): boolean {
  for (let attempt = 0; attempt < 8; attempt++) {
    const before = editor.state.doc;
    try {
      pick(rnd, EDITS)(editor, rnd);
    } catch {
      // An edit the schema cannot take (a range deleted across incompatible blocks): try another.
    }
    if (editor.state.doc !== before) return true;
  }
  return false;
}

/** Inserts a word in the middle of a random paragraph: the smallest edit of a note. */
export function typeWord(editor: Editor, rnd: Random, word = ' edited'): void {
  const { doc } = editor.state;
  const starts = blockStarts(doc);
  const paragraphs = starts.map((_, i) => i).filter((i) => doc.child(i).type.name === 'paragraph' && doc.child(i).content.size > 10);
  const i = pick(rnd, paragraphs);
  const pos = starts[i] + 1 + Math.floor(doc.child(i).content.size / 2);
  editor.view.dispatch(editor.state.tr.insertText(word, pos));
}

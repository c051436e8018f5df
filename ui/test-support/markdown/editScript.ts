import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import type { Random } from '../random';

// A seeded script of the edits people make, for tests and benchmarks of the writer: typing (words
// and Markdown-like characters), deleting across blocks, splitting and joining blocks, turning
// paragraphs into headings and list items and back, marks, and whole blocks inserted, removed,
// moved and duplicated (the same node object then stands twice in the document).

export { seededRandom } from '../random';

const TYPED = ['word', ' word ', 'x', '*', '**', '_', '`', '#', '# ', '- ', '1. ', '2) ', '!', '[', ']', '>', '|', '<', '&', '\\', '   ', '---', '$'];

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

/** Positions and nodes of every descendant of `doc` that `test` accepts. */
function nodesWhere(doc: PMNode, test: (node: PMNode) => boolean): { node: PMNode; pos: number }[] {
  const found: { node: PMNode; pos: number }[] = [];
  doc.descendants((node, pos) => {
    if (test(node)) found.push({ node, pos });
  });
  return found;
}

/** Changes an attribute of a random node of one of `types`; false when the document has none. */
function setAttrOf(editor: Editor, rnd: Random, types: string[], attrs: (node: PMNode) => Record<string, unknown>): boolean {
  const found = nodesWhere(editor.state.doc, (node) => types.includes(node.type.name));
  if (!found.length) return false;
  const { node, pos } = pick(rnd, found);
  return dispatch(editor, editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attrs(node) }));
}

const FORMULAS = ['x^2', '\\frac{a}{b}', 'a_1 + b_2', '\\sum_{i=1}^n i'];
const DIAGRAMS = ['graph TD\n  A --> B', 'pie\n  "a" : 1', 'sequenceDiagram\n  A->>B: hi'];

/**
 * Edits of the editor's own kinds of content, as its commands and node views make them: links,
 * task checkboxes, table column alignment, formulas and diagrams, and undo and redo.
 */
const CONTENT_EDITS: Edit[] = [
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    if (pos === null) return false;
    const to = Math.min(editor.state.doc.content.size - 1, pos + 1 + Math.floor(rnd() * 10));
    const c = editor.chain().setTextSelection({ from: pos, to });
    return (rnd() < 0.7 ? c.setLink({ href: pick(rnd, ['https://example.com/a', 'notes/b.md', 'https://x.org/(p)']) }) : c.unsetLink()).run();
  },
  (editor, rnd) => setAttrOf(editor, rnd, ['taskItem'], (node) => ({ checked: !node.attrs.checked })),
  (editor, rnd) => {
    // One column's alignment, in every row, as the table menu sets it.
    const tables = nodesWhere(editor.state.doc, (node) => node.type.name === 'table');
    if (!tables.length) return false;
    const { node: table, pos } = pick(rnd, tables);
    const column = Math.floor(rnd() * (table.firstChild?.childCount ?? 1));
    const align = pick(rnd, ['left', 'center', 'right', null]);
    const tr = editor.state.tr;
    table.forEach((row, rowOffset) => {
      let cellPos = pos + 1 + rowOffset + 1;
      row.forEach((cell, _, i) => {
        if (i === column && 'align' in cell.attrs) tr.setNodeMarkup(cellPos, undefined, { ...cell.attrs, align });
        cellPos += cell.nodeSize;
      });
    });
    return dispatch(editor, tr);
  },
  (editor, rnd) => setAttrOf(editor, rnd, ['mathInline', 'mathBlock'], () => ({ latex: pick(rnd, FORMULAS) })),
  (editor, rnd) => setAttrOf(editor, rnd, ['mermaidBlock'], () => ({ code: pick(rnd, DIAGRAMS) })),
  (editor, rnd) => {
    const pos = textPosition(editor.state.doc, rnd);
    const { schema } = editor;
    if (pos === null || !schema.nodes.mathInline) return false;
    return dispatch(editor, editor.state.tr.insert(pos, schema.nodes.mathInline.create({ latex: pick(rnd, FORMULAS) })));
  },
  (editor) => editor.commands.undo(),
  (editor) => editor.commands.redo(),
];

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

/**
 * Makes one random edit (trying a few kinds until one changes the document); false if none did.
 * With `content`, the edits of the editor's own kinds of content are among them.
 */
export function randomEdit(editor: Editor, rnd: Random, { content = false }: { content?: boolean } = {}): boolean {
  const edits = content ? [...EDITS, ...CONTENT_EDITS] : EDITS;
  for (let attempt = 0; attempt < 8; attempt++) {
    const before = editor.state.doc;
    try {
      pick(rnd, edits)(editor, rnd);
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

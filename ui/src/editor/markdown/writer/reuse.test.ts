// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { tests as commonmark } from 'commonmark-spec';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { paragraphs, realisticNote } from '../../../../../bench/editor/corpus';
import { registerFeatures } from '../../../features';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setKeepUnedited, setMarkdown } from '../../index';
import { isDocumentComplete, loadingSizes, whenDocumentComplete } from '../loading';
import type { MarkdownIOStorage } from '../MarkdownIO';
import { randomEdit, seededRandom, typeWord } from '../../../../test-support/markdown/editScript';
import { MarkdownWriterState } from './state';

registerFeatures();

// Writing with `reuse` (what every save does) must give exactly the text of a full write, after
// any edit: the reused text of a block is only right while everything its writer reads is as it
// was, and a fault shows as a marker, a blank line or an escape that belongs to another place.

const editors: Editor[] = [];
afterAll(() => editors.forEach((e) => e.destroy()));

/** Opens `text` in `into`, or in a new editor. */
function open(text: string, into?: Editor): Editor {
  const editor = into ?? new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  if (!into) editors.push(editor);
  setKeepUnedited(editor, true);
  setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
  return editor;
}

const storageOf = (editor: Editor) => (editor.storage as unknown as { markdown: MarkdownIOStorage }).markdown;

/** Differences between the reusing and the full writer, with and without keeping unedited blocks. */
function mismatches(editor: Editor, label: string): string[] {
  const storage = storageOf(editor);
  const out: string[] = [];
  for (const keepUnedited of [true, false]) {
    storage.keepUnedited = keepUnedited;
    const reused = getMarkdown(editor);
    const doc = editor.state.doc;
    const full = storage.serializer.serialize(doc, { source: storage.source, keepUnedited });
    if (reused !== full) out.push(`${label} (keep ${keepUnedited}): ${firstDifference(full, reused)}`);
  }
  storage.keepUnedited = true;
  return out;
}

function firstDifference(a: string, b: string): string {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return `${JSON.stringify(a.slice(Math.max(0, i - 60), i + 60))} but reused ${JSON.stringify(b.slice(Math.max(0, i - 60), i + 60))}`;
}

/** Opens `text` (in `into` if given), writes it, then makes `edits` seeded random edits, comparing after each. */
function editAndCompare(label: string, text: string, edits: number, seed: number, into?: Editor): string[] {
  const editor = open(text, into);
  const rnd = seededRandom(seed);
  const failures = mismatches(editor, `${label} as read`);
  for (let n = 1; n <= edits && failures.length < 3; n++) {
    if (!randomEdit(editor, rnd)) break;
    failures.push(...mismatches(editor, `${label} after edit ${n}`));
  }
  return failures;
}

describe('writing again only what changed', () => {
  it.each([
    // A block moved or typed next to a list of its family changes the marker the list is written with.
    ['a bullet list moved next to another', '- a\n\npara\n\n* b\n', (e: Editor) => deleteChild(e, 1)],
    ['an ordered list joined to another by deleting what stood between', '1. a\n\npara\n\n1. b\n\n1. c\n', (e: Editor) => deleteChild(e, 1)],
    ['a list no longer adjacent to another', '1. a\n\n1) b\n\n1. c\n', (e: Editor) => insertChild(e, 1, paragraph(e, 'p'))],
    // What opens the document: no blank lines before it, and front matter only at the start.
    ['the first block deleted', 'first\n\nsecond\n\nthird\n', (e: Editor) => deleteChild(e, 0)],
    ['a paragraph put before the front matter', '---\ntitle: t\n---\n\ntext\n', (e: Editor) => insertChild(e, 0, paragraph(e, 'p'))],
    ['an empty paragraph put first', 'a\n\nb\n', (e: Editor) => insertChild(e, 0, e.schema.nodes.paragraph.create())],
    // An HTML block the file left open is closed once something follows it.
    ['content after an unclosed comment removed', 'a\n\n<!-- open\n\nb\n', (e: Editor) => deleteChild(e, e.state.doc.childCount - 1)],
    ['a block copied to a second place', '- a\n\ntext\n\n- b\n', (e: Editor) => insertChild(e, 3, e.state.doc.child(0))],
    ['the last block deleted', 'a\n\n    code\n', (e: Editor) => deleteChild(e, 1)],
    // A code block read from indented lines is written so only where its neighbour lets it.
    ['an indented code block that comes to stand after a list', '- a\n\npara\n\n    code\n', (e: Editor) => deleteChild(e, 1)],
    ['an indented code block that comes to stand after another', '    x\n\na x\n\n    y\n', (e: Editor) => deleteChild(e, 1)],
    ['a bracket that comes to meet a definition', '[ref] text\n\n[ref]: https://e.org\n', (e: Editor) => deleteChild(e, 1)],
  ])('writes the same as a full write: %s', (_name, text, edit) => {
    const editor = open(text);
    expect(mismatches(editor, 'as read')).toEqual([]);
    edit(editor);
    expect(mismatches(editor, 'edited')).toEqual([]);
  });

  it.each([
    // The front matter is always written afresh; with the file's own text kept, it is that text.
    [false, ['frontmatter', 'paragraph']],
    [true, ['paragraph']],
  ])('writes afresh only the edited block of a big note (keeping unedited blocks: %s)', (keepUnedited, fresh) => {
    const editor = open(realisticNote(40 * 1024));
    storageOf(editor).keepUnedited = keepUnedited;
    getMarkdown(editor);
    typeWord(editor, seededRandom(3));
    const render = vi.spyOn(MarkdownWriterState.prototype, 'render');
    const text = getMarkdown(editor);
    const topLevel = render.mock.calls.filter(([, parent]) => parent === editor.state.doc);
    render.mockRestore();
    expect(topLevel.map(([node]) => (node as PMNode).type.name).sort()).toEqual(fresh);
    expect(text).toContain(' edited');
    expect(mismatches(editor, 'typed')).toEqual([]);
  });

  // An 80 KB note is read in parts (its first screen first) unless the reading is made whole.
  // Either way, once it is whole and the cache filled, the first save after typing a word writes
  // only that paragraph afresh (and front matter, always written afresh without the option), and
  // with the option every other block is the file's own text.
  it.each([
    ['read whole', Infinity, false, ['frontmatter', 'paragraph']],
    ['read in parts', loadingSizes.wholeUpTo, false, ['frontmatter', 'paragraph']],
    ['read whole, keeping unedited blocks', Infinity, true, null],
    ['read in parts, keeping unedited blocks', loadingSizes.wholeUpTo, true, null],
  ])('writes only the edited block at the first save after a big note is shown (%s)', { timeout: 120_000 }, async (_name, wholeUpTo, keep, fresh) => {
    const editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
    editors.push(editor);
    setKeepUnedited(editor, keep);
    const text = realisticNote(80 * 1024);
    const saved = { ...loadingSizes };
    loadingSizes.wholeUpTo = wholeUpTo;
    try {
      setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
    } finally {
      Object.assign(loadingSizes, saved);
    }
    expect(isDocumentComplete(editor)).toBe(wholeUpTo === Infinity);
    await whenDocumentComplete(editor);
    await storageOf(editor).serializer.warmedUp();
    typeWord(editor, seededRandom(5));
    const render = vi.spyOn(MarkdownWriterState.prototype, 'render');
    const written = getMarkdown(editor);
    const topLevel = render.mock.calls.filter(([, parent]) => parent === editor.state.doc);
    render.mockRestore();
    const names = topLevel.map(([node]) => (node as PMNode).type.name).sort();
    if (fresh) expect(names).toEqual(fresh);
    else expect(names.every((name) => name === 'paragraph')).toBe(true);
    if (keep) expect(written.replace(' edited', '')).toBe(text);
    expect(written).toBe(storageOf(editor).serializer.serialize(editor.state.doc, { source: storageOf(editor).source, keepUnedited: keep }));
  });

  it('equals a full write after seeded random edits of the benchmark notes', { timeout: 300_000 }, () => {
    const failures: string[] = [];
    for (const seed of [7, 8, 9]) failures.push(...editAndCompare(`note ${seed}`, realisticNote(24 * 1024, seed), 60, seed));
    failures.push(...editAndCompare('paragraphs', paragraphs(300), 40, 5));
    expect(failures).toEqual([]);
  });

  it('equals a full write after seeded random edits of every CommonMark example', { timeout: 300_000 }, () => {
    expect(commonmark.length).toBeGreaterThan(600);
    const failures: string[] = [];
    const editor = open('');
    for (const example of commonmark) {
      const markdown = example.markdown.replace(/→/g, '\t');
      try {
        failures.push(...editAndCompare(`#${example.number}`, markdown, 6, example.number, editor));
      } catch (error) {
        failures.push(`#${example.number} threw ${String(error)}`);
      }
    }
    expect(failures).toEqual([]);
  });
});

function paragraph(editor: Editor, text: string): PMNode {
  return editor.schema.nodes.paragraph.create(null, editor.schema.text(text));
}

function childStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

function deleteChild(editor: Editor, index: number): void {
  const { doc } = editor.state;
  editor.view.dispatch(editor.state.tr.delete(childStart(doc, index), childStart(doc, index + 1)));
}

function insertChild(editor: Editor, index: number, node: PMNode): void {
  editor.view.dispatch(editor.state.tr.insert(childStart(editor.state.doc, index), node));
}

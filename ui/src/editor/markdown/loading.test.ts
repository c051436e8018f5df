// @vitest-environment happy-dom
// A long note shown first screen first: the document read in parts must end up exactly as read
// whole, and until it is whole nothing may take the part shown for the note.
import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createDocumentCounter, followCounts, NO_COUNTS, type Counts } from '../../shell/statusbar/counts';
import { createEditorExtensions, getMarkdown, setKeepUnedited, setMarkdown } from '../index';
import { isDocumentComplete, loadingSizes, unfinishedText, whenDocumentComplete } from './loading';

const sizes = { ...loadingSizes };
let editors: Editor[] = [];
beforeEach(() => Object.assign(loadingSizes, { wholeUpTo: 400, firstPart: 300, part: 200 }));
afterEach(() => {
  Object.assign(loadingSizes, sizes);
  editors.forEach((e) => e.destroy());
  editors = [];
});

// Every kind of block the reader cuts between, a link whose definition comes last, raw HTML
// blocks side by side, and a list at the very end (the trailing paragraph follows it).
const chunk = (n: number) =>
  [
    `## Section ${n}`,
    `A paragraph with **bold**, *italic*, \`code\` and a [reference][ref] (${n}).`,
    '* one\n* two\n\n  loose part',
    '- [ ] open task with <u>html</u>\n- [x] done task',
    'Inline <u>under</u> <b>bold</b> <!-- note -->, math $x^2$, a cite [@doe2020] and an ![image](a b.png "t").',
    '| a | b |\n|---|---|\n| 1 | 2 |',
    '```js\nconst x = 1;\n```',
    '<div>raw block</div>',
    '<span>inline html</span> beside text',
    '> a quote\n> over two lines',
    '![pic](./assets/p.png)',
  ].join('\n\n');
const NOTE = ['---\ntitle: Long\n---', ...Array.from({ length: 12 }, (_, i) => chunk(i)), '[ref]: https://example.com', '1. last\n2. list'].join('\n\n') + '\n';

function editorWith(keep: boolean): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setKeepUnedited(editor, keep);
  return editor;
}

/** The note read whole, as before parts existed. */
function readWhole(keep: boolean): Editor {
  const editor = editorWith(keep);
  loadingSizes.wholeUpTo = Infinity;
  setMarkdown(editor, NOTE, { fromFile: true, emitUpdate: false });
  loadingSizes.wholeUpTo = 400;
  return editor;
}

function openLong(keep = false): { editor: Editor; updates: () => number } {
  const editor = editorWith(keep);
  let updates = 0;
  editor.on('update', () => updates++);
  setMarkdown(editor, NOTE, { fromFile: true, emitUpdate: false });
  return { editor, updates: () => updates };
}

describe('a long note read in parts', () => {
  it.each([
    ['finished by later tasks', false, false],
    ['finished by later tasks, keeping unedited blocks', true, false],
    ['finished at once by a request for its Markdown', false, true],
    ['finished at once, keeping unedited blocks', true, true],
  ])('ends up as the note read whole: %s', async (_, keep, atOnce) => {
    const whole = readWhole(keep);
    const { editor, updates } = openLong(keep);
    expect(isDocumentComplete(editor)).toBe(false);
    expect(editor.state.doc.childCount).toBeLessThan(whole.state.doc.childCount);
    if (!atOnce) await whenDocumentComplete(editor);
    expect(getMarkdown(editor)).toBe(getMarkdown(whole));
    expect(isDocumentComplete(editor)).toBe(true);
    expect(editor.state.doc.toJSON()).toEqual(whole.state.doc.toJSON());
    // Adding the parts is not an edit: no dirty mark, no autosave.
    expect(updates()).toBe(0);
  }, 60_000);

  it('refuses changes to the part shown, and takes them once a key press has read in the rest', async () => {
    const whole = readWhole(false);
    const { editor } = openLong();
    const before = editor.state.doc;
    editor.commands.insertContentAt(1, 'typed ');
    editor.view.dispatch(editor.state.tr.delete(0, editor.state.doc.content.size));
    expect(editor.state.doc).toBe(before);

    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    expect(isDocumentComplete(editor)).toBe(true);
    editor.commands.insertContentAt(editor.state.doc.content.size, '<p>added at the end</p>');
    expect(getMarkdown(editor)).toBe(`${getMarkdown(whole).trimEnd()}\n\nadded at the end\n`);
  });

  it.each(['paste', 'drop', 'beforeinput'])('reads in the rest before a %s in the editor', (type) => {
    const { editor } = openLong();
    editor.view.dom.dispatchEvent(new Event(type, { bubbles: true }));
    expect(isDocumentComplete(editor)).toBe(true);
  });

  it('reads in the rest on a click outside the file tree and the tab bar only', () => {
    const { editor } = openLong();
    const tree = document.body.appendChild(document.createElement('div'));
    tree.className = 'sidebar';
    tree.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(isDocumentComplete(editor)).toBe(false);
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(isDocumentComplete(editor)).toBe(true);
    tree.remove();
  });

  it('stops reading when another document is shown, and the next one is read whole', async () => {
    const { editor } = openLong();
    expect(unfinishedText(editor)).toBe(NOTE);
    setMarkdown(editor, '# Other\n', { fromFile: true });
    expect(isDocumentComplete(editor)).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(getMarkdown(editor)).toBe('# Other\n');
  });

  it('is not counted until it is whole', async () => {
    const { editor } = openLong();
    const seen: Counts[] = [];
    const stop = followCounts(editor, (c) => seen.push(c), (run) => (queueMicrotask(run), () => {}));
    expect(seen).toEqual([NO_COUNTS]);
    await whenDocumentComplete(editor);
    await Promise.resolve();
    stop();
    const last = seen[seen.length - 1];
    expect(seen.slice(0, -1).every((c) => c === NO_COUNTS)).toBe(true);
    expect(last).toEqual(createDocumentCounter()(readWhole(false).state.doc));
  }, 60_000);

  it.each([
    ['read whole', 'an insertion', Infinity],
    ['read whole', 'a deletion', Infinity],
    ['read in parts', 'an insertion', 400],
    ['read in parts', 'a deletion', 400],
  ])('an undo right after another note is shown (%s) leaves it alone, after %s in the one before', (_, edit, whole) => {
    const editor = editorWith(false);
    setMarkdown(editor, '# A\n\nsome words in A\n', { fromFile: true });
    if (edit === 'an insertion') editor.commands.insertContentAt(editor.state.doc.content.size, '<p>typed in A</p>');
    else editor.view.dispatch(editor.state.tr.delete(8, 14));
    loadingSizes.wholeUpTo = whole;
    setMarkdown(editor, NOTE, { fromFile: true });
    const shown = getMarkdown(editor);
    editor.commands.undo();
    expect(getMarkdown(editor)).toBe(shown);
    editor.commands.insertContentAt(editor.state.doc.content.size, '<p>typed in the note</p>');
    editor.commands.undo();
    expect(getMarkdown(editor)).toBe(shown);
  }, 60_000);
});

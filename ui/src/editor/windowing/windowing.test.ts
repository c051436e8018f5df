// @vitest-environment happy-dom
// Drawing a long note only near the view must never touch the note: far blocks are empty boxes,
// anything that reaches into one draws it first, and reading the drawing back keeps their text.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../index';
import { loadingSizes, whenDocumentComplete } from '../markdown/loading';
import { buildFar, drawAround, estimateHeight, isWindowed, windowingKey, windowingSizes } from './windowing';

const sizes = { ...windowingSizes };
let editors: Editor[] = [];
beforeEach(() => Object.assign(windowingSizes, { from: 200, until: 100 }));
afterEach(() => {
  Object.assign(windowingSizes, sizes);
  editors.forEach((e) => e.destroy());
  editors = [];
  document.body.innerHTML = '';
});

// Each block says where it is; a list, a task list, a quote, a code block and a table among them.
const NOTE =
  [
    '# Title',
    ...Array.from({ length: 30 }, (_, i) => `Paragraph ${i} with **bold** text.`),
    '- one\n- two',
    '- [ ] open\n- [x] done',
    '> quoted',
    '```js\nconst x = 1;\n```',
    '| a | b |\n|---|---|\n| 1 | 2 |',
    'The end.',
  ].join('\n\n') + '\n';

function open(markdown = NOTE): Editor {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const editor = new Editor({ element, extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setMarkdown(editor, markdown, { fromFile: true, emitUpdate: false });
  return editor;
}

/** Top-level index → position of the block's start. */
const at = (editor: Editor, index: number) => editor.state.doc.resolve(0).posAtIndex(index);

/** Draws blocks [from, to) of the top level and boxes the rest, as scrolling there would. */
function windowOver(editor: Editor, from: number, to: number): void {
  const tr = editor.state.tr.setMeta(windowingKey, { active: true, from: at(editor, from), to: at(editor, to) });
  editor.view.dispatch(tr.setMeta('addToHistory', false));
}

const boxes = (editor: Editor) => [...editor.view.dom.children].map((el) => el.classList.contains('editor-far-block'));

describe('far ranges', () => {
  it.each([
    { name: 'window in the middle, selection inside it', window: [10, 20], selection: [12, 12], pin: null, kept: [[10, 20]] },
    { name: 'selection before the window', window: [10, 20], selection: [2, 3], pin: null, kept: [[2, 4], [10, 20]] },
    { name: 'selection touching the window', window: [10, 20], selection: [20, 20], pin: null, kept: [[10, 21]] },
    { name: 'a pinned block after it', window: [0, 5], selection: [0, 0], pin: [30, 31], kept: [[0, 5], [30, 31]] },
  ])('$name', ({ window, selection, pin, kept }) => {
    const editor = open();
    const pos = (i: number) => at(editor, i);
    const doc = editor.state.doc;
    const far = buildFar(doc, pos(window[0]), pos(window[1]), selection as [number, number], pin && [pos(pin[0]), pos(pin[1])]);
    // Each far block has one decoration over its whole content.
    const found = far.find().map((d) => {
      const index = doc.resolve(d.from).index(0);
      expect([d.from, d.to]).toEqual([pos(index) + 1, pos(index + 1) - 1]);
      return index;
    });
    const expected = [];
    for (let i = 0; i < doc.childCount; i++) if (!kept.some(([a, b]) => i >= a && i < b)) expected.push(i);
    expect(found).toEqual(expected);
  });

  it('leaves blocks without content drawn, and keeps the set of a block that stays far', () => {
    const editor = open();
    const doc = editor.state.doc;
    const tr = editor.state.tr.insert(at(editor, 5), editor.schema.nodes.paragraph.create());
    editor.view.dispatch(tr);
    const after = editor.state.doc;
    const far = buildFar(after, at(editor, 0), at(editor, 1), [0, 0]);
    const indices = new Set(far.find().map((d) => after.resolve(d.from).index(0)));
    expect(indices.has(5)).toBe(false);
    expect(indices.has(6)).toBe(true);
    // The same far block in another window has the very same set (the view compares it at once).
    const other = buildFar(after, at(editor, 1), at(editor, 2), [1, 1]);
    expect(other.forChild(at(editor, 6), after.child(6))).toBe(far.forChild(at(editor, 6), after.child(6)));
    expect(doc.childCount + 1).toBe(after.childCount);
  });
});

describe('estimated heights of blocks never laid out', () => {
  const first = (markdown: string) => open(markdown).state.doc.firstChild!;
  const words = 'word '.repeat(30).trim();
  it.each([
    // A paragraph is as tall as its text, however many marks cut it into pieces.
    { name: 'plain paragraph', markdown: words, like: words },
    { name: 'paragraph with many marks', markdown: words.replace(/word/g, (w, i) => (i % 20 ? w : `**${w}**`)).replace(/ (word) /, ' *$1* '), like: words },
    // Each further item of a list is a line more.
    { name: 'list of four short items', markdown: '- a\n- b\n- c\n- d', lines: 4 },
  ])('$name', ({ markdown, like, lines }) => {
    const height = estimateHeight(first(markdown));
    if (like) expect(height).toBe(estimateHeight(first(like)));
    if (lines) expect(height).toBe(lines * 27 + 16);
  });
});

describe('a windowed note', () => {
  it('draws far blocks as empty boxes and changes nothing in the note', () => {
    const editor = open();
    const before = getMarkdown(editor);
    windowOver(editor, 10, 15);
    expect(isWindowed(editor.state)).toBe(true);
    const drawn = boxes(editor);
    expect(drawn.slice(10, 15).every((b) => !b)).toBe(true);
    // The block holding the selection is drawn too; every other block far from it is a box, the
    // table (which has a view of its own) among them.
    const held = editor.state.selection.$from.index(0);
    expect(drawn[held]).toBe(false);
    const kept = [...editor.view.dom.children].filter((_el, i) => !drawn[i] && (i < 10 || i >= 15) && i !== held);
    expect(kept).toEqual([]);
    expect(editor.view.dom.querySelector('table')).toBeNull();
    expect(drawn.slice(2, 10).every(Boolean)).toBe(true);
    for (const el of editor.view.dom.querySelectorAll('.editor-far-block')) {
      expect(el.textContent).toBe('');
      expect(el.getAttribute('contenteditable')).toBe('false');
    }
    expect(getMarkdown(editor)).toBe(before);
    expect(editor.getText()).toContain('Paragraph 25 with bold text.');
  });

  it('starts another document put in place of a windowed one unwindowed, so that it is windowed afresh', () => {
    const editor = open();
    windowOver(editor, 10, 15);
    setMarkdown(editor, NOTE.replace('# Title', '# Another'), { fromFile: true, emitUpdate: false });
    // The old window mapped onto the new document would cover all of it and box nothing.
    expect(isWindowed(editor.state)).toBe(false);
    windowOver(editor, 20, 25);
    expect(boxes(editor).slice(2, 20).every(Boolean)).toBe(true);
    expect(editor.state.doc.firstChild?.textContent).toBe('Another');
  });

  it('draws a far block in full as soon as the selection goes into it, and boxes it again later', () => {
    const editor = open();
    windowOver(editor, 10, 15);
    expect(boxes(editor)[25]).toBe(true);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor, 25) + 3)));
    expect(boxes(editor)[25]).toBe(false);
    expect(editor.view.dom.children[25].textContent).toBe('Paragraph 24 with bold text.');
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor, 12) + 1)));
    windowOver(editor, 10, 15);
    expect(boxes(editor)[25]).toBe(true);
  });

  it('draws a table by its own view when the window reaches it, and boxes it when it leaves', () => {
    const editor = open();
    let table = -1;
    editor.state.doc.forEach((node, _offset, index) => {
      if (node.type.name === 'table') table = index;
    });
    const before = getMarkdown(editor);
    windowOver(editor, 10, 15);
    expect(boxes(editor)[table]).toBe(true);
    windowOver(editor, table - 1, table + 1);
    const drawn = editor.view.dom.children[table];
    expect(boxes(editor)[table]).toBe(false);
    // The table's own view: its wrapper and cells, not the schema's plain drawing.
    expect(drawn.classList.contains('tableWrapper')).toBe(true);
    expect([...drawn.querySelectorAll('td')].map((td) => td.textContent)).toEqual(['1', '2']);
    // A change inside the drawn table goes through its view; a far table takes it as a box.
    let inCell = -1;
    editor.state.doc.nodesBetween(at(editor, table), at(editor, table + 1), (node, pos) => {
      if (inCell < 0 && node.isText && node.text === '1') inCell = pos + 1;
    });
    editor.view.dispatch(editor.state.tr.insertText('0', inCell));
    expect(editor.view.dom.children[table]).toBe(drawn);
    windowOver(editor, 10, 15);
    expect(boxes(editor)[table]).toBe(true);
    editor.view.dispatch(editor.state.tr.insertText('9', inCell));
    expect(boxes(editor)[table]).toBe(true);
    expect(getMarkdown(editor)).toBe(before.replace('| 1 | 2 |', '| 190 | 2 |'));
  });

  it('keeps the text of far blocks when the view reads its drawing back', () => {
    const editor = open();
    windowOver(editor, 10, 15);
    const before = getMarkdown(editor);
    // A change made in the drawing, as typing makes it, in a drawn paragraph between boxes.
    const text = editor.view.dom.children[12].firstChild as Text;
    text.data = `${text.data}!`;
    (editor.view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
    expect(getMarkdown(editor)).toBe(before.replace('Paragraph 11 with **bold**', 'Paragraph 11 with !**bold**'));
  });

  it('changes a far block through the document (replace all) without drawing it or losing it', () => {
    const editor = open();
    windowOver(editor, 10, 15);
    const pos = at(editor, 25) + 1;
    editor.view.dispatch(editor.state.tr.insertText('Changed ', pos));
    expect(boxes(editor)[25]).toBe(true);
    expect(getMarkdown(editor)).toContain('Changed Paragraph 24 with **bold** text.');
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos + 2)));
    expect(editor.view.dom.children[25].textContent).toBe('Changed Paragraph 24 with bold text.');
  });

  it('takes the blocks a long note is read in with after its first part as boxes', async () => {
    const whole = getMarkdown(open());
    const saved = { ...loadingSizes };
    Object.assign(loadingSizes, { wholeUpTo: 300, firstPart: 200, part: 100 });
    try {
      const element = document.createElement('div');
      document.body.appendChild(element);
      const editor = new Editor({ element, extensions: createEditorExtensions(), content: '' });
      editors.push(editor);
      setMarkdown(editor, NOTE, { fromFile: true, emitUpdate: false });
      const shown = editor.state.doc.childCount;
      expect(shown).toBeLessThan(20);
      windowOver(editor, 0, 3);
      await whenDocumentComplete(editor);
      expect(editor.state.doc.childCount).toBeGreaterThan(30);
      expect(boxes(editor).slice(shown + 1, 31).every(Boolean)).toBe(true);
      expect(getMarkdown(editor)).toBe(whole);
    } finally {
      Object.assign(loadingSizes, saved);
    }
  });

  it('draws the block a search is about to scroll to', () => {
    const editor = open();
    windowOver(editor, 10, 15);
    drawAround(editor.view, at(editor, 28) + 4);
    expect(boxes(editor)[28]).toBe(false);
    expect(boxes(editor)[27]).toBe(true);
  });

  it('goes to the ends of the note with the keyboard while windowed', () => {
    const editor = open();
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor, 12) + 2)));
    windowOver(editor, 10, 15);
    const mac = /Mac|iP(hone|[oa]d)/.test(navigator.platform);
    const press = (key: string, shiftKey = false) =>
      editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, ctrlKey: !mac, metaKey: mac, bubbles: true, cancelable: true }));
    press('End');
    const end = editor.state.doc.content.size - 1;
    expect(editor.state.selection.from).toBe(end);
    expect(boxes(editor).at(-1)).toBe(false);
    press('Home', true);
    expect([editor.state.selection.from, editor.state.selection.to, editor.state.selection.head]).toEqual([1, end, 1]);
    expect(boxes(editor)[0]).toBe(false);
  });
});

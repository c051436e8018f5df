// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { undo } from '@tiptap/pm/history';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, setMarkdown } from '../../editor';
import { countNode, createDocumentCounter, followCounts, type Counts } from './counts';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

function open(text: string): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  editors.push(editor);
  setMarkdown(editor, text, { fromFile: true });
  return editor;
}

describe('counting words and characters', () => {
  it.each([
    ['an empty document', '', 0, 0],
    ['words split at white space', 'one two\tthree', 3, 13],
    ['block boundaries separate words', 'end\n\nstart', 2, 8],
    ['list items and nested blocks separate words', '- alpha\n- beta\n  - gamma', 3, 14],
    ['table cells separate words', '| a | b |\n|---|---|\n| c | d |', 4, 4],
    ['a line break separates words', 'one\\\ntwo', 2, 6],
    ['a word split by formatting stays one word', 'wo**rd**', 1, 4],
    ['no-break spaces separate words', 'a\u00a0b', 2, 3],
    ['characters count UTF-16 units', 'café 😀', 2, 7],
  ])('%s', (_name, text, words, characters) => {
    expect(countNode(open(text).state.doc)).toEqual({ words, characters });
  });

  it('reuses the figures of blocks an edit did not replace', () => {
    const editor = open('one two\n\nthree');
    const count = createDocumentCounter();
    expect(count(editor.state.doc)).toEqual({ words: 3, characters: 12 });
    editor.view.dispatch(editor.state.tr.insertText(' four', editor.state.doc.content.size - 1));
    expect(count(editor.state.doc)).toEqual({ words: 4, characters: 17 });
    // A second document with the same text gives the same answer from fresh nodes.
    expect(count(open('one two\n\nthree four').state.doc)).toEqual({ words: 4, characters: 17 });
  });

  it('follows any sequence of edits as a fresh count would', () => {
    const editor = open(['# Head', 'one two', 'three', '- a b\n- c', 'four five six', 'end'].join('\n\n'));
    const count = createDocumentCounter();
    const { schema } = editor;
    const pos = (index: number) => editor.state.doc.resolve(0).posAtIndex(index);
    const edits: [string, () => void][] = [
      ['type into the middle block', () => editor.view.dispatch(editor.state.tr.insertText(' seven', pos(3) - 1))],
      ['insert a block', () => editor.view.dispatch(editor.state.tr.insert(pos(2), schema.nodes.paragraph.create(null, schema.text('new words here'))))],
      ['delete two blocks', () => editor.view.dispatch(editor.state.tr.delete(pos(1), pos(3)))],
      ['join the first two blocks', () => editor.view.dispatch(editor.state.tr.join(pos(1)))],
      ['delete the last block', () => editor.view.dispatch(editor.state.tr.delete(pos(editor.state.doc.childCount - 1), editor.state.doc.content.size))],
      // The same node twice: the blocks kept at the front and at the back must not overlap.
      ['repeat the last block', () => editor.view.dispatch(editor.state.tr.insert(editor.state.doc.content.size, editor.state.doc.lastChild!))],
      ['replace everything', () => editor.commands.setContent('<p>x y</p><p>z</p>')],
      ['a document with the same first and last blocks', () => editor.view.dispatch(editor.state.tr.insert(pos(1), schema.nodes.paragraph.create(null, schema.text('q'))))],
    ];
    expect(count(editor.state.doc)).toEqual(countNode(editor.state.doc));
    for (const [name, edit] of edits) {
      edit();
      expect(count(editor.state.doc), name).toEqual(countNode(editor.state.doc));
    }
  });
});

describe('following the editor', () => {
  /** A schedule the test runs by hand: the counts wait for it, as they wait for the paint. */
  function manual() {
    const queued: Array<() => void> = [];
    const schedule = (run: () => void) => {
      queued.push(run);
      return () => queued.splice(queued.indexOf(run), 1);
    };
    return { schedule, runAll: () => queued.splice(0).forEach((r) => r()), pending: () => queued.length };
  }

  it('counts at once, then once per scheduled turn after changes; undo lowers the count', () => {
    const editor = open('hello');
    const seen: Counts[] = [];
    const s = manual();
    const stop = followCounts(editor, (c) => seen.push(c), s.schedule);
    expect(seen).toEqual([{ words: 1, characters: 5 }]);

    editor.commands.insertContentAt(editor.state.doc.content.size - 1, ' big');
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, ' world');
    expect(s.pending()).toBe(1);
    expect(seen).toHaveLength(1);
    s.runAll();
    expect(seen.at(-1)).toEqual({ words: 3, characters: 15 });

    undo(editor.state, editor.view.dispatch);
    s.runAll();
    expect(seen.at(-1)!.words).toBeLessThan(3);

    editor.commands.setTextSelection(1);
    expect(s.pending()).toBe(0);
    stop();
  });

  it('stops counting when told', () => {
    const editor = open('hello');
    const seen: Counts[] = [];
    const s = manual();
    const stop = followCounts(editor, (c) => seen.push(c), s.schedule);
    editor.commands.insertContent(' there');
    stop();
    expect(s.pending()).toBe(0);
    editor.commands.insertContent(' again');
    expect(s.pending()).toBe(0);
    expect(seen).toHaveLength(1);
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, setMarkdown } from '../editor';
import { parseBibtex } from './bibtexReader';
import { canSuggestAt, suggestionItems } from './citationSuggestion';
import { nextHighlight, stepHighlight } from './pickerItems';
import { referenceStore } from './referenceStore';
import { registerCitations } from './register';

registerCitations();

let editor: Editor;
beforeAll(() => {
  editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
});
afterAll(() => editor.destroy());

/** Whether the list is offered for the last "@" of `markdown`. */
function offeredAt(markdown: string): boolean {
  setMarkdown(editor, markdown, { fromFile: true, emitUpdate: false });
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (node.isText && node.text!.includes('@')) at = pos + node.text!.lastIndexOf('@');
  });
  expect(at).toBeGreaterThan(0);
  return canSuggestAt(editor.state, { from: at, to: at + 1 });
}

describe('where "@" offers the list', () => {
  it.each([
    ['at the start of a paragraph', '@', true],
    ['after a space', 'see @', true],
    ['after "["', 'see [@', true],
    ['after a line break', 'a\\\n@', true],
    ['after a citation', '[@a]@', true],
    ['after a letter, as in an e-mail address', 'jo@x', false],
    ['after a word in bold', '**bold**@', false],
    ['inside inline code', 'a `x @` b', false],
  ])('%s', (_name, markdown, offered) => {
    expect(offeredAt(markdown)).toBe(offered);
  });

  it('not in a code block', () => {
    expect(offeredAt('```\n@\n```')).toBe(false);
  });
});

describe('the items', () => {
  beforeAll(() => {
    const text = Array.from({ length: 12 }, (_, i) => `@book{key${i},\n  title = {Book ${i}},\n  author = {Author ${i}},\n  year = {20${10 + i}}\n}`).join('\n');
    const entries = parseBibtex(text);
    referenceStore.setState({ entries, entriesByPath: { '/v/a.bib': entries }, bibFilePaths: ['/v/a.bib'], primaryBibPath: '/v/a.bib' });
  });

  it.each([
    ['', ['key0', 'key1', 'key2', 'key3', 'key4', 'key5', 'key6', 'key7']],
    ['key1', ['key1', 'key10', 'key11']],
    ['2021', ['key11']],
    ['AUTHOR 3', ['key3']],
    ['nothing', []],
  ])('query %j lists at most eight entries in library order', (query, expected) => {
    expect(suggestionItems(query).map((e) => e.citekey)).toEqual(expected);
  });
});

describe('the highlight', () => {
  it.each([
    // current, delta, length, wrap, expected
    [7, 1, 8, true, 0],
    [0, -1, 8, true, 7],
    [7, 1, 8, false, 7],
    [0, -1, 8, false, 0],
    [2, 1, 0, true, 0],
  ])('from %i by %i of %i (wrap %s) goes to %i', (current, delta, length, wrap, expected) => {
    expect(stepHighlight(current, delta, length, wrap)).toBe(expected);
  });

  it('stays while the query changes unless it falls past the end', () => {
    expect(nextHighlight(3, 8, 'keep')).toBe(3);
    expect(nextHighlight(3, 2, 'keep')).toBe(0);
    expect(nextHighlight(3, 8, 'first')).toBe(0);
  });
});

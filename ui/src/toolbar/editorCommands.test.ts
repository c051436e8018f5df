// @vitest-environment happy-dom
// The toolbar's commands and active states on a real editor with the page's extensions.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown, applyLinkAnswer, linkPrompt } from '../editor';
import { registerDiagrams } from '../extensions/diagrams/register';
import { registerFormulas } from '../extensions/math/register';
import { toolbarState } from './activeStates';
import { insertBlock, insertCharacter, insertTable, pickHeading, run, runTableCommand, setTextColor, type TableCommand } from './commands';
import { insertImageFromToolbar, type ImageInsertDeps } from './imageInsert';

registerDiagrams();
registerFormulas();

let editor: Editor;

beforeEach(() => {
  editor = new Editor({ extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
});
afterEach(() => editor.destroy());

const load = (md: string) => setMarkdown(editor, md, { fromFile: true, emitUpdate: false });
const markdown = () => getMarkdown(editor).trimEnd();

/** Selects the first occurrence of `text` (or puts the caret `at` characters into it). */
function select(text: string, at?: number): void {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0 || !node.isText) return found < 0;
    const i = (node.text ?? '').indexOf(text);
    if (i >= 0) found = pos + i;
    return false;
  });
  if (found < 0) throw new Error(`no "${text}" in the document`);
  const from = at === undefined ? found : found + at;
  const to = at === undefined ? found + text.length : from;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
}

describe('active states', () => {
  it.each([
    ['**strong** words', 'strong', { bold: true, italic: false }],
    ['*leaning* words', 'leaning', { italic: true, bold: false }],
    ['~~gone~~ words', 'gone', { strike: true }],
    ['`tick` words', 'tick', { code: true }],
    ['[site](https://a.example) words', 'site', { link: true }],
    ['## Title', 'Title', { headingLevel: 2 }],
    ['###### Small', 'Small', { headingLevel: 6 }],
    ['plain', 'plain', { headingLevel: null, bold: false, table: false, color: null, textStyle: false }],
    ['- item', 'item', { bulletList: true, orderedList: false }],
    ['1. item', 'item', { orderedList: true, bulletList: false }],
    ['- [ ] todo', 'todo', { taskList: true }],
    ['> quoted', 'quoted', { blockquote: true }],
    ['```\ncode\n```', 'code', { codeBlock: true }],
    ['| a | b |\n| --- | --- |\n| c | d |', 'd', { table: true }],
    ['<span style="color: #ff3b30">warm</span> words', 'warm', { textStyle: true, color: '#ff3b30' }],
  ])('%j with the caret in %j', (md, word, expected) => {
    load(md);
    select(word, 1);
    expect(toolbarState(editor)).toMatchObject(expected);
  });
});

describe('heading menu', () => {
  it.each([
    ['## Title', 2, 'Title', 'the current level turns it back into a paragraph'],
    ['Title', 3, '### Title', 'a paragraph becomes the chosen level'],
    ['# Title', 4, '#### Title', 'another level replaces the current one'],
    ['## Title', null, 'Title', '"Paragraph" sets a paragraph'],
  ] as const)('%j with %s → %j (%s)', (md, level, expected, _why) => {
    load(md);
    select('Title', 2);
    pickHeading(editor, level);
    expect(markdown()).toBe(expected);
  });
});

describe('tables', () => {
  it('the grid’s top-left cell inserts a single header cell; a bigger pick has a header row', () => {
    load('');
    insertTable(editor, 1, 1);
    const table = editor.state.doc.firstChild!;
    expect(table.type.name).toBe('table');
    expect(table.childCount).toBe(1);
    expect(table.firstChild!.firstChild!.type.name).toBe('tableHeader');
    editor.commands.setContent('');
    insertTable(editor, 3, 4);
    const big = editor.state.doc.firstChild!;
    expect([big.childCount, big.firstChild!.childCount]).toEqual([3, 4]);
    expect(big.child(1).firstChild!.type.name).toBe('tableCell');
  });

  const model = '| h1 | h2 |\n| --- | --- |\n| a | b |\n| c | d |';
  it.each<[TableCommand, string]>([
    ['addColumnBefore', '| h1 |  | h2 |\n| --- | --- | --- |\n| a |  | b |\n| c |  | d |'],
    ['addColumnAfter', '| h1 | h2 |  |\n| --- | --- | --- |\n| a | b |  |\n| c | d |  |'],
    ['addRowBefore', '| h1 | h2 |\n| --- | --- |\n| a | b |\n|  |  |\n| c | d |'],
    ['addRowAfter', '| h1 | h2 |\n| --- | --- |\n| a | b |\n| c | d |\n|  |  |'],
    ['deleteColumn', '| h1 |\n| --- |\n| a |\n| c |'],
    ['deleteRow', '| h1 | h2 |\n| --- | --- |\n| a | b |'],
    ['deleteTable', 'before'],
  ])('%s on the cell "d"', (command, expected) => {
    load(`before\n\n${model}`);
    select('d', 0);
    expect(runTableCommand(editor, command)).toBe(true);
    expect(markdown()).toBe(expected.startsWith('before') ? expected : `before\n\n${expected}`);
  });

  it('toggling the header row off makes the table one HTML can only hold, and on again restores it', () => {
    load(model);
    select('a', 0);
    runTableCommand(editor, 'toggleHeaderRow');
    expect(markdown()).toMatch(/^<table/);
    runTableCommand(editor, 'toggleHeaderRow');
    expect(markdown()).toBe(model);
  });
});

describe('link prompt', () => {
  const linked = 'Read [the docs](https://a.example) now';

  it('opens with the current address and leaves the link alone when cancelled', async () => {
    load(linked);
    select('docs', 1);
    const prompt = vi.fn().mockResolvedValue(null);
    await linkPrompt(editor, prompt);
    expect(prompt).toHaveBeenCalledWith(expect.objectContaining({ title: 'Insert link', label: 'URL', defaultValue: 'https://a.example' }));
    expect(markdown()).toBe(linked);
  });

  it.each([
    ['an empty answer removes the whole link with only the caret inside', linked, 'docs', true, '', 'Read the docs now'],
    ['an answer changes the whole link around the caret', linked, 'docs', true, 'https://b.example', 'Read [the docs](https://b.example) now'],
    ['an answer links the selection, address as typed', 'Read the docs now', 'docs', false, 'notes/other.md', 'Read the [docs](notes/other.md) now'],
    ['an unusual scheme is kept as typed', 'Read the docs now', 'docs', false, 'zotero://select/items/1', 'Read the [docs](zotero://select/items/1) now'],
    ['with nothing selected the address becomes the linked text', 'Read now', 'now', true, 'https://c.example', 'Read <https://c.example>now'],
  ])('%s', (_name, md, word, caretOnly, answer, expected) => {
    load(md);
    select(word, caretOnly ? 0 : undefined);
    applyLinkAnswer(editor, answer);
    expect(markdown()).toBe(expected);
  });

  it('opens empty outside a link', async () => {
    load('plain');
    select('plain', 1);
    const prompt = vi.fn().mockResolvedValue(null);
    await linkPrompt(editor, prompt);
    expect(prompt.mock.calls[0]![0].defaultValue).toBe('');
  });
});

describe('colour and characters', () => {
  it('colours the selection as an HTML span and removes the colour again', () => {
    load('make it warm');
    select('warm');
    setTextColor(editor, '#ff3b30');
    expect(markdown()).toMatch(/^make it <span style="color: #ff3b30;?">warm<\/span>$/);
    select('warm', 1);
    expect(toolbarState(editor).color).toBe('#ff3b30');
    select('warm');
    setTextColor(editor, null);
    expect(markdown()).toBe('make it warm');
  });

  it('inserts a character at the caret without touching the words around it', () => {
    load('a b');
    select('a b', 1);
    insertCharacter(editor, '→');
    insertCharacter(editor, '*');
    expect(editor.state.doc.textContent).toBe('a→* b');
  });
});

describe('image button', () => {
  function deps(over: Partial<ImageInsertDeps>): ImageInsertDeps {
    return {
      vaultPath: () => '/vault',
      pickFile: vi.fn().mockResolvedValue('/home/me/Pictures/summer_trip-01.png'),
      copyToAssets: vi.fn().mockResolvedValue('./assets/summer_trip-01.png'),
      prompt: vi.fn().mockResolvedValue(null),
      ...over,
    };
  }
  const images = () => {
    const found: Array<Record<string, unknown>> = [];
    editor.state.doc.descendants((n) => {
      if (n.type.name === 'image') found.push({ src: n.attrs.src, alt: n.attrs.alt });
    });
    return found;
  };

  it('copies the picked file into the assets and inserts it with its name as alternative text', async () => {
    load('text');
    const d = deps({});
    await insertImageFromToolbar(editor, d);
    expect(d.copyToAssets).toHaveBeenCalledWith('/home/me/Pictures/summer_trip-01.png', '/vault');
    expect(images()).toEqual([{ src: './assets/summer_trip-01.png', alt: 'summer trip 01' }]);
  });

  it('a cancelled picker inserts nothing and asks nothing', async () => {
    load('text');
    const d = deps({ pickFile: vi.fn().mockResolvedValue(null) });
    await insertImageFromToolbar(editor, d);
    expect(images()).toEqual([]);
    expect(d.prompt).not.toHaveBeenCalled();
    expect(d.copyToAssets).not.toHaveBeenCalled();
  });

  it.each([
    ['without a vault', { vaultPath: () => null }],
    ['when the copy fails', { copyToAssets: vi.fn().mockRejectedValue('Failed to copy image') }],
    ['when the picker fails', { pickFile: vi.fn().mockRejectedValue(new Error('no dialog')) }],
  ])('asks for an address %s', async (_name, over) => {
    load('text');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const d = deps({ ...over, prompt: vi.fn().mockResolvedValue('https://img.example/a/cute-cat.jpg?w=2') });
    await insertImageFromToolbar(editor, d);
    expect(d.prompt).toHaveBeenCalledWith(expect.objectContaining({ title: 'Insert image', label: 'Image URL' }));
    expect(images()).toEqual([{ src: 'https://img.example/a/cute-cat.jpg?w=2', alt: 'cute cat' }]);
  });
});

describe('formula and diagram inserts', () => {
  it('write the sample formula and a template as the file would hold them', () => {
    load('');
    editor.commands.insertMathInline();
    expect(markdown()).toBe('$a^2 + b^2 = c^2$');
    editor.commands.setContent('');
    editor.commands.insertMermaidBlock('graph TD\n    A --> B');
    expect(markdown()).toBe('```mermaid\ngraph TD\n    A --> B\n```');
  });

  it('leave the caret after the new block, so the next insert or key does not replace it', () => {
    load('Intro');
    select('Intro', 5);
    insertBlock(editor, () => editor.commands.insertMathBlock())();
    insertBlock(editor, () => editor.commands.insertMermaidBlock('graph TD\n    A --> B'))();
    editor.commands.insertContent('after');
    expect(markdown()).toBe('Intro\n\n$$\nE = mc^2\n$$\n\n```mermaid\ngraph TD\n    A --> B\n```\n\nafter');
  });
});

describe('without an open document', () => {
  it('no command changes the (not editable) editor and no prompt or picker opens', async () => {
    load('words');
    select('words');
    editor.setEditable(false);
    const prompt = vi.fn().mockResolvedValue('https://a.example');
    const pickFile = vi.fn().mockResolvedValue('/p/a.png');
    expect(run(editor, (c) => c.toggleBold())).toBe(false);
    insertTable(editor, 2, 2);
    insertCharacter(editor, '→');
    setTextColor(editor, '#ff3b30');
    await linkPrompt(editor, prompt);
    await insertImageFromToolbar(editor, {
      vaultPath: () => '/vault',
      pickFile,
      copyToAssets: vi.fn(),
      prompt,
    });
    expect(markdown()).toBe('words');
    expect(prompt).not.toHaveBeenCalled();
    expect(pickFile).not.toHaveBeenCalled();
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { typeKeys } from '../../../test-support/typing';
import { createEditorExtensions, getMarkdown } from '../index';

let editor: Editor;
beforeEach(() => {
  editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: '' });
  editor.commands.focus('end');
});
afterEach(() => editor.destroy());

const md = () => getMarkdown(editor).trimEnd();
const topTypes = () => editor.state.doc.content.content.map((n) => n.type.name).filter((t, i, all) => !(t === 'paragraph' && i === all.length - 1 && editor.state.doc.lastChild?.content.size === 0));

describe('links and images typed in Markdown', () => {
  it.each([
    ['a link, text typed after it stays outside', 'see [guide](https://example.com/g) now', 'see [guide](https://example.com/g) now'],
    ['a link with a title', '[home](./Home.md "Start here")', '[home](./Home.md "Start here")'],
    ['a relative link to a note', 'go to [Ideas](Ideas.md)', 'go to [Ideas](Ideas.md)'],
  ])('%s', (_name, typed, written) => {
    typeKeys(editor, typed);
    expect(md()).toBe(written);
    expect(editor.state.doc.textContent).not.toContain('](');
  });

  it('keeps the link on its text only', () => {
    typeKeys(editor, '[a](https://x.org) b');
    const marks: string[] = [];
    editor.state.doc.descendants((n) => {
      if (n.isText) marks.push(`${n.text}:${n.marks.map((m) => m.type.name).join(',')}`);
    });
    expect(marks).toEqual(['a:link', ' b:']);
  });

  it.each([
    ['an escaped bracket', '\\[a](https://x.org)', '\\\\\\[a\\](https://x.org)'],
    ['brackets without an address', '[a] (b)', '\\[a\\] (b)'],
  ])('leaves %s as text', (_name, typed) => {
    typeKeys(editor, typed);
    expect(editor.state.doc.textContent).toBe(typed);
  });

  it('an image typed in Markdown becomes an image, not a link', () => {
    typeKeys(editor, 'Photo: ![a cat](./assets/cat.png)');
    expect(md()).toContain('![a cat](./assets/cat.png)');
    let images = 0;
    editor.state.doc.descendants((n) => void (n.type.name === 'image' && images++));
    expect(images).toBe(1);
    expect(editor.state.doc.textContent).not.toContain('](');
  });

  it('undo right after the rule gives back the typed text', () => {
    typeKeys(editor, 'x [g](https://e.org)');
    editor.commands.undo();
    expect(editor.state.doc.textContent).toBe('x [g](https://e.org)');
  });
});

describe('tasks typed in Markdown', () => {
  it.each([
    ['after "- "', '- [ ] buy milk', '- [ ] buy milk'],
    ['checked, after "- "', '- [x] done', '- [x] done'],
    ['at the start of a line', '[ ] call back', '- [ ] call back'],
  ])('%s', (_name, typed, written) => {
    typeKeys(editor, typed);
    expect(md()).toBe(written);
    expect(topTypes()).toEqual(['taskList']);
  });

  it('a task typed after plain items starts a task list of its own, and the next item is a task', () => {
    typeKeys(editor, '- one\n[ ] two\nthree');
    expect(topTypes()).toEqual(['bulletList', 'taskList']);
    const tasks = editor.state.doc.child(1);
    expect(tasks.childCount).toBe(2);
    expect(tasks.textContent).toBe('twothree');
  });

  it('a task typed right after a task list joins it', () => {
    typeKeys(editor, '[ ] a\n');
    // Leave the list with Enter on the empty task, start a bullet and make it a task again.
    typeKeys(editor, '\n- [x] b');
    expect(topTypes()).toEqual(['taskList']);
    expect(md()).toBe('- [ ] a\n- [x] b');
  });

  it('undo right after the rule gives back the bullet with its typed text', () => {
    typeKeys(editor, '- [ ] ');
    editor.commands.undo();
    expect(topTypes()).toEqual(['bulletList']);
    expect(editor.state.doc.textContent).toBe('[ ] ');
  });

  it('leaves "[ ] " in the middle of an item as text', () => {
    typeKeys(editor, '- a [ ] b');
    expect(topTypes()).toEqual(['bulletList']);
    expect(editor.state.doc.textContent).toBe('a [ ] b');
  });
});

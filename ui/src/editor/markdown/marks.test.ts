// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { DOMParser } from '@tiptap/pm/model';
import { afterEach, expect, it } from 'vitest';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../index';

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

it('draws only followable addresses as links, and keeps every address through copy and paste', () => {
  editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  setMarkdown(editor, '[web](https://a.example) [chat](irc://irc.example/x) [bad](javascript:alert(1))', { fromFile: true });
  const html = editor.getHTML();
  expect(html).toContain('href="https://a.example"');
  expect(html).toContain('data-href="irc://irc.example/x"');
  expect(html).toContain('data-href="javascript:alert(1)"');
  expect(html).not.toMatch(/ href="(irc|javascript):/);
  // The editor's HTML (its clipboard flavour) reads back to the same addresses.
  const body = document.createElement('body');
  body.innerHTML = html;
  editor.commands.setContent(DOMParser.fromSchema(editor.schema).parse(body));
  expect(getMarkdown(editor)).toBe('[web](https://a.example) [chat](irc://irc.example/x) [bad](javascript:alert\\(1\\))');
});

it('lets inline code carry a link and emphasis in the document', () => {
  editor = new Editor({ extensions: createEditorExtensions(), content: '' });
  setMarkdown(editor, '[**`x`**](u)', { fromFile: true });
  const marks = editor.state.doc.firstChild!.firstChild!.marks.map((m) => m.type.name).sort();
  expect(marks).toEqual(['bold', 'code', 'link']);
});

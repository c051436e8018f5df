// @vitest-environment happy-dom
import { Editor, Node } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Slice } from '@tiptap/pm/model';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, getMarkdown, markdownToHTML, setMarkdown, type EditorExtensionOptions } from '../index';

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

function open(text: string, options: EditorExtensionOptions = {}): Editor {
  const editor = new Editor({ extensions: createEditorExtensions(options), content: '' });
  editors.push(editor);
  setMarkdown(editor, text, { fromFile: true });
  return editor;
}

function nodes(doc: PMNode, type: string): PMNode[] {
  const found: PMNode[] = [];
  doc.descendants((node) => {
    if (node.type.name === type) found.push(node);
  });
  return found;
}

describe('reading Markdown into the document', () => {
  it('reads task items with their state, only in bullet lists', () => {
    const doc = open('- [ ] open\n- [x] done\n\n1. [ ] numbered').state.doc;
    expect(nodes(doc, 'taskItem').map((n) => [n.attrs.checked, n.textContent])).toEqual([
      [false, 'open'],
      [true, 'done'],
    ]);
    expect(nodes(doc, 'orderedList')[0].textContent).toBe('[ ] numbered');
  });

  it('reads an empty task item written by the editor', () => {
    const doc = open('- [ ] \n- [x] b').state.doc;
    expect(nodes(doc, 'taskItem').map((n) => n.textContent)).toEqual(['', 'b']);
  });

  it('reads the fence language and the code unchanged', () => {
    const [code] = nodes(open('```python\n  x = "<a>"\n\n```').state.doc, 'codeBlock');
    expect(code.attrs.language).toBe('python');
    expect(code.textContent).toBe('  x = "<a>"\n');
  });

  it('reads front matter as a node with its text exactly', () => {
    const doc = open('---\ntitle: "A & <B>"\n  nested: 1\n---\n# Heading').state.doc;
    expect(doc.firstChild!.type.name).toBe('frontmatter');
    expect(doc.firstChild!.textContent).toBe('title: "A & <B>"\n  nested: 1');
    expect(doc.child(1).type.name).toBe('heading');
  });

  it('marks tight lists, and renders them with the class "tight"', () => {
    const editor = open('- a\n- b\n\n---\n\n- c\n\n- d');
    expect(nodes(editor.state.doc, 'bulletList').map((n) => n.attrs.tight)).toEqual([true, false]);
    expect(editor.getHTML()).toContain('<ul class="tight" data-tight="true">');
  });

  it('reads entities, underline and coloured text', () => {
    const doc = open('a &lt; b <u>u</u> <span style="color: #00ff00">g</span>').state.doc;
    const para = doc.firstChild!;
    expect(para.textContent).toBe('a < b u g');
    const marksOf = (text: string) => {
      let marks: string[] = [];
      para.forEach((child) => {
        if (child.text === text) marks = child.marks.map((m) => `${m.type.name}${m.attrs.color ? ':' + m.attrs.color : ''}`);
      });
      return marks;
    };
    expect(marksOf('u')).toEqual(['underline']);
    expect(marksOf('g')).toEqual(['textStyle:#00ff00']);
  });

  it('turns neither single line breaks into breaks nor bare addresses into links', () => {
    const doc = open('one\ntwo https://example.com').state.doc;
    expect(nodes(doc, 'hardBreak')).toHaveLength(0);
    expect(doc.textContent).toBe('one two https://example.com');
    let linked = false;
    doc.descendants((n) => {
      linked ||= n.marks.some((m) => m.type.name === 'link');
    });
    expect(linked).toBe(false);
  });

  it('encodes image address blanks only for text from a file', () => {
    const editor = open('![a](my pic.png "T")');
    expect(nodes(editor.state.doc, 'image')[0].attrs).toMatchObject({ src: 'my%20pic.png', alt: 'a', title: 'T' });
    setMarkdown(editor, '![a](my pic.png)', { fromFile: false });
    expect(nodes(editor.state.doc, 'image')).toHaveLength(0);
  });

  it('notifies an update unless told not to', () => {
    const editor = open('a');
    const onUpdate = vi.fn();
    editor.on('update', onUpdate);
    setMarkdown(editor, 'b', { fromFile: true, emitUpdate: false });
    expect(onUpdate).not.toHaveBeenCalled();
    setMarkdown(editor, 'c', { fromFile: true });
    expect(onUpdate).toHaveBeenCalledTimes(1);
  });

  it('reads inserted text as inline Markdown', () => {
    const editor = open('start');
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, ' **bold** and `code`');
    expect(getMarkdown(editor)).toBe('start **bold** and `code`');
  });

  it('still takes documents and JSON as content', () => {
    const editor = open('# Old');
    editor.commands.setContent({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'New' }] }] });
    expect(getMarkdown(editor)).toBe('New');
  });

  it('gives the reader alone as Markdown to HTML', () => {
    expect(markdownToHTML(open(''), '# T\n\n*x*')).toBe('<h1>T</h1><p><em>x</em></p>');
  });
});

describe('clipboard', () => {
  it('pastes plain text as inline Markdown and copies Markdown as plain text', () => {
    const editor = open('');
    const view = editor.view;
    const slice = view.someProp('clipboardTextParser', (f) => f('a **word** b', view.state.doc.resolve(1), false, view));
    let bold = '';
    slice!.content.descendants((n) => {
      if (n.marks.some((m) => m.type.name === 'bold')) bold = n.text ?? '';
    });
    expect(bold).toBe('word');

    setMarkdown(editor, 'x **bold** y', { fromFile: true });
    for (const slice of [view.state.doc.slice(3, 7), view.state.doc.slice(3, 7, true)]) {
      expect(view.someProp('clipboardTextSerializer', (f) => f(slice, view))).toBe('**bold**');
    }
  });
});

describe('extension points', () => {
  const Shout = Node.create({
    name: 'shout',
    group: 'inline',
    inline: true,
    atom: true,
    addAttributes: () => ({ text: { default: '' } }),
    parseHTML: () => [{ tag: 'span[data-type="shout"]', getAttrs: (el) => ({ text: (el as HTMLElement).dataset.text }) }],
    renderHTML: ({ node }) => ['span', { 'data-type': 'shout', 'data-text': node.attrs.text }],
    addStorage: () => ({
      markdown: {
        serialize: (state: { write(t: string): void }, node: PMNode) => state.write(`!!${node.attrs.text}!!`),
        parse: {
          setup(md: import('markdown-it').default) {
            md.inline.ruler.before('emphasis', 'shout', (state, silent) => {
              const m = /^!!(\w+)!!/.exec(state.src.slice(state.pos));
              if (!m) return false;
              if (!silent) state.push('html_inline', '', 0).content = `<span data-type="shout" data-text="${m[1]}"></span>`;
              state.pos += m[0].length;
              return true;
            });
          },
        },
      },
    }),
  });

  it("reads and writes a later extension's node through its own Markdown rules", () => {
    const editor = open('Hey !!you!! there', {
      math: [Shout],
      markdownPlugins: [{ name: 'lower', preprocess: (text) => text.replace('Hey', 'hey') }],
    });
    expect(nodes(editor.state.doc, 'shout')[0].attrs.text).toBe('you');
    expect(getMarkdown(editor)).toBe('hey !!you!! there');
  });

  it('runs paste steps in order, a failing step giving way to the next', () => {
    const calls: string[] = [];
    const editor = open('', {
      pasteHandlers: [
        () => {
          calls.push('failing');
          throw new Error('broken');
        },
        () => {
          calls.push('declining');
          return false;
        },
        () => {
          calls.push('handling');
          return true;
        },
        () => {
          calls.push('never');
          return true;
        },
      ],
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const event = new window.Event('paste') as unknown as ClipboardEvent;
    const handled = editor.view.someProp('handlePaste', (f) => f(editor.view, event, Slice.empty));
    expect(handled).toBe(true);
    expect(calls).toEqual(['failing', 'declining', 'handling']);
  });

  it('orders the extensions so that later extensions take their slots', () => {
    const slot = (name: string) => [Node.create({ name, group: 'block', content: 'text*' })];
    const names = createEditorExtensions({
      math: slot('mathBlock'),
      citations: slot('citation'),
      diagrams: slot('mermaidBlock'),
      ghostText: slot('ghostText'),
    }).map((e) => e.name);
    const order = ['starterKit', 'taskList', 'taskItem', 'placeholder', 'image', 'table', 'tableRow', 'tableHeader', 'tableCell',
      'textStyle', 'color', 'markdown', 'mathBlock', 'citation', 'mermaidBlock', 'frontmatter', 'ghostText'];
    expect(names.filter((n) => order.includes(n))).toEqual(order);
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../../test-support/fakeShell';
import { initialWorkspace, workspaceStore } from '../../stores/workspaceStore';
import { createEditorExtensions, setMarkdown } from '../index';
import { followLink, followWikilink } from './followLink';
import { linkTarget, wikilinkAt, wikilinkTarget } from './linkTargets';

describe('where a link leads', () => {
  const note = '/v/sub/Note.md';
  it.each([
    ['a web address', 'https://example.com/a?b#c', { kind: 'web', url: 'https://example.com/a?b#c' }],
    ['a mail address', 'mailto:me@example.com', { kind: 'web', url: 'mailto:me@example.com' }],
    ['a note beside this one, then at the root', 'Ideas.md', { kind: 'note', paths: ['/v/sub/Ideas.md', '/v/Ideas.md'] }],
    ['"./" and a heading', './Ideas.md#plans', { kind: 'note', paths: ['/v/sub/Ideas.md', '/v/Ideas.md'] }],
    ['a name without extension, with a blank encoded', 'My%20Ideas', { kind: 'note', paths: ['/v/sub/My Ideas.md', '/v/My Ideas.md'] }],
    ['a climb that stays inside', '../Top.md', { kind: 'note', paths: ['/v/Top.md'] }],
    ['a root address', '/deep/x.md', { kind: 'note', paths: ['/v/deep/x.md'] }],
  ])('%s', (_name, href, expected) => {
    expect(linkTarget(href, note, '/v')).toEqual(expected);
  });

  it.each([
    ['a climb out of the vault', '../../etc/passwd.md'],
    ['a script address', 'javascript:alert(1)'],
    ['a file address', 'file:///etc/passwd'],
    ['another program\'s scheme', 'vscode://open'],
    ['a protocol-relative address', '//evil.example/x.md'],
    ['a file that is not a note', '../assets/report.pdf'],
    ['a link inside the note', '#top'],
  ])('refuses %s', (_name, href) => {
    expect(linkTarget(href, note, '/v').kind).toBe('refused');
  });

  it('uses the vault separator on Windows paths', () => {
    expect(linkTarget('b/c.md', 'C:\\v\\a.md', 'C:\\v')).toEqual({ kind: 'note', paths: ['C:\\v\\b\\c.md'] });
  });

  it.each([
    ['See [[Ideas]] here', 6, 'Ideas'],
    ['See [[Ideas|my ideas]] here', 12, 'Ideas'],
    ['See [[Plans#Later]]', 8, 'Plans'],
    ['See [[Ideas]] here', 2, null],
    ['[[ ]] and [[]]', 1, null],
  ])('wikilink in %j at %i → %s', (text, offset, name) => {
    expect(wikilinkAt(text, offset)).toBe(name);
  });

  it('finds a wikilink note by name, nearest first, and otherwise offers one beside the note', () => {
    const notes = ['/v/Ideas.md', '/v/sub/ideas.md', '/v/other/Plans.md'];
    expect(wikilinkTarget('Ideas', '/v/sub/Note.md', '/v', notes)).toEqual({ kind: 'note', path: '/v/sub/ideas.md' });
    expect(wikilinkTarget('plans', '/v/sub/Note.md', '/v', notes)).toEqual({ kind: 'note', path: '/v/other/Plans.md' });
    expect(wikilinkTarget('New idea', '/v/sub/Note.md', '/v', notes)).toEqual({ kind: 'create', path: '/v/sub/New idea.md', name: 'New idea' });
    expect(wikilinkTarget('../../x', '/v/a.md', '/v', notes).kind).toBe('refused');
    expect(wikilinkTarget('a:b', '/v/a.md', '/v', notes).kind).toBe('refused');
  });
});

describe('following links', () => {
  let shell: FakeShell;
  const tree = [
    { path: '/v/Ideas.md', name: 'Ideas.md', isDir: false, children: null },
    { path: '/v/sub', name: 'sub', isDir: true, children: [{ path: '/v/sub/Note.md', name: 'Note.md', isDir: false, children: null }] },
  ];
  const openFile = vi.fn(async () => {});
  const createFile = vi.fn(async () => {});
  beforeEach(() => {
    shell = new FakeShell().install();
    openFile.mockClear();
    createFile.mockClear();
    workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v', currentFilePath: '/v/sub/Note.md', fileTree: tree as never, openFile, createFile });
  });
  afterEach(() => {
    shell.uninstall();
    vi.restoreAllMocks();
  });

  it('opens web links with the opener and notes in a tab; tells about the rest', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await followLink('https://example.com');
    await followLink('Ideas.md');
    await followLink('Missing.md');
    await followLink('javascript:alert(1)');
    expect(shell.callsOf('opener.open')).toEqual([{ url: 'https://example.com' }]);
    expect(openFile.mock.calls).toEqual([['/v/Ideas.md']]);
    expect(shell.callsOf('dialog.message').map((m) => m.message)).toEqual([
      'There is no note "Missing.md" in this vault.',
      'Links of this kind are not opened: javascript:alert(1)',
    ]);
  });

  it.each([true, false])('a wikilink to a missing note offers to create it (answer %s)', async (answer) => {
    shell.dialogAnswers.confirm.push(answer);
    await followWikilink('ideas');
    expect(openFile.mock.calls).toEqual([['/v/Ideas.md']]);
    await followWikilink('Fresh');
    expect(shell.callsOf('dialog.confirm')).toMatchObject([{ message: 'There is no note "Fresh" yet. Create it?', okLabel: 'Create' }]);
    expect(createFile.mock.calls).toEqual(answer ? [['/v/sub', 'Fresh.md']] : []);
  });
});

describe('links in the editor', () => {
  let editor: Editor;
  beforeEach(() => {
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: '' });
    document.body.append(editor.view.dom);
  });
  afterEach(() => editor.destroy());

  it('show their address as a tooltip and wikilinks as links', () => {
    setMarkdown(editor, 'A [guide](https://e.org/g "The guide") and [[Ideas|my ideas]].', { fromFile: true });
    const tips = [...editor.view.dom.querySelectorAll('[title*="click to open"]')].map((e) => [e.textContent, e.getAttribute('title')]);
    expect(tips).toEqual([
      ['guide', 'The guide\nhttps://e.org/g\nCtrl+click to open'],
      ['my ideas', 'Ideas\nCtrl+click to open'],
    ]);
    expect(editor.view.dom.querySelector('.wikilink')?.textContent).toBe('my ideas');
  });

  it('draw a wikilink pasted as text, and drop the decoration when it is broken', () => {
    setMarkdown(editor, 'Text', { fromFile: true });
    editor.commands.insertContentAt(editor.state.doc.content.size - 1, { type: 'text', text: ' [[Plans]]' });
    expect(editor.view.dom.querySelector('.wikilink')?.textContent).toBe('[[Plans]]');
    editor.commands.deleteRange({ from: editor.state.doc.content.size - 3, to: editor.state.doc.content.size - 2 });
    expect(editor.view.dom.querySelector('.wikilink')).toBeNull();
  });
});

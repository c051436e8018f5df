// @vitest-environment happy-dom
// The ghost text in a real editor: when a suggestion is asked for, when it is shown or dropped,
// and what Tab and Escape do. The provider request is stood in for; its own tests are elsewhere.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, getMarkdown, setMarkdown } from '../../editor';
import { GhostText, ghostState } from './GhostText';
import type { AiSettings } from './requests';
import type { WritingContext } from './writingContext';

interface Call {
  context: WritingContext;
  signal: AbortSignal;
  answer: (text: string | null) => Promise<void>;
}

let editor: Editor;
let calls: Call[];
let settings: AiSettings;

function makeEditor(markdown: string) {
  calls = [];
  const suggest = (_s: AiSettings, context: WritingContext, signal: AbortSignal) =>
    new Promise<string | null>((resolve) => {
      calls.push({
        context,
        signal,
        answer: async (text) => {
          resolve(text);
          await vi.advanceTimersByTimeAsync(0);
        },
      });
    });
  const ghost = GhostText.configure({ debounceMs: 500, settings: () => settings, report: () => {}, suggest });
  const host = document.createElement('div');
  document.body.append(host);
  editor = new Editor({ element: host, extensions: createEditorExtensions({ ghostText: [ghost] }), content: '' });
  setMarkdown(editor, markdown, { fromFile: true, emitUpdate: false });
  editor.view.dom.focus();
  vi.advanceTimersByTime(600);
  calls.length = 0;
}

/** Puts the cursor after the first occurrence of `text`. */
function cursorAfter(text: string) {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found < 0 && node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text) + text.length;
  });
  if (found < 0) throw new Error(`no ${text}`);
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, found)));
}

const type = (text: string) => editor.view.dispatch(editor.state.tr.insertText(text));
// The writer's final newline is its own business.
const markdown = () => getMarkdown(editor).trimEnd();
const ghostDom = () => editor.view.dom.querySelector('.ghost-text');

function press(key: string): boolean {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  editor.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

async function showSuggestion(text: string) {
  vi.advanceTimersByTime(500);
  expect(calls).toHaveLength(1);
  await calls[0].answer(text);
}

beforeEach(() => {
  vi.useFakeTimers();
  settings = { enabled: true, provider: 'openai', apiKey: 'sk-k', apiEndpoint: '', model: 'gpt-4o' };
});
afterEach(() => {
  editor.destroy();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('asking for a suggestion', () => {
  it('asks once the document has not changed for the pause, with the text around the cursor', () => {
    makeEditor('# Notes\n\nThe quick brown fox\n\nLast line.\n');
    cursorAfter('quick brown fox');
    type(' ju');
    vi.advanceTimersByTime(400);
    type('m');
    vi.advanceTimersByTime(499);
    expect(calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(calls).toHaveLength(1);
    expect(calls[0].context).toEqual({ before: 'Notes\nThe quick brown fox jum', after: '\nLast line.' });
  });

  it('counts images, hard breaks and a new empty block as line breaks', () => {
    makeEditor('First line\\\nsecond line\n\n![pic](a.png)\n\nAfter the image.\n');
    cursorAfter('After the image.');
    editor.commands.splitBlock();
    vi.advanceTimersByTime(500);
    expect(calls[0].context).toEqual({ before: 'First line\nsecond line\n\n\nAfter the image.\n', after: '' });
  });

  it.each([
    ['switched off', () => (settings = { ...settings, enabled: false })],
    ['no key', () => (settings = { ...settings, apiKey: '' })],
    ['a range selected when the pause ends', () => editor.commands.setTextSelection({ from: 1, to: 4 })],
    ['no document open (not editable)', () => editor.setEditable(false, false)],
  ])('asks nothing when %s', (_name, change) => {
    makeEditor('Some words to continue here\n');
    cursorAfter('here');
    type(' and');
    change();
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(0);
  });

  it('asks nothing with fewer than 10 characters before the cursor, trimmed', () => {
    makeEditor('\n');
    type('   Short  ');
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(0);
    type('er text');
    vi.advanceTimersByTime(500);
    expect(calls).toHaveLength(1);
  });

  it('a document loaded while nobody writes in the editor asks nothing', () => {
    makeEditor('');
    editor.view.dom.blur();
    setMarkdown(editor, 'A whole document that was just opened.\n', { fromFile: true });
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(0);
    editor.view.dom.focus();
    type(' Then');
    vi.advanceTimersByTime(500);
    expect(calls).toHaveLength(1);
  });

  it('a cursor move alone asks nothing', () => {
    makeEditor('Some words to continue here\n');
    cursorAfter('words');
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(0);
  });
});

describe('answers in flight', () => {
  it('typing aborts the request in flight, and its late answer is never shown', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    vi.advanceTimersByTime(500);
    type('m');
    expect(calls[0].signal.aborted).toBe(true);
    await calls[0].answer('mps over');
    expect(ghostDom()).toBeNull();
    vi.advanceTimersByTime(500);
    await calls[1].answer('ps over the dog.');
    expect(ghostDom()?.textContent).toBe('ps over the dog.');
  });

  it('a moved cursor keeps the request, but its answer is dropped', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    vi.advanceTimersByTime(500);
    cursorAfter('quick');
    expect(calls[0].signal.aborted).toBe(false);
    await calls[0].answer('mps');
    expect(ghostState(editor.state).suggestion).toBeNull();
  });

  it('an answer for a document changed meanwhile (while switched off) is not shown, though the cursor stayed', async () => {
    makeEditor('The quick brown fox\n\nSecond paragraph.\n');
    cursorAfter('fox');
    type(' ju');
    vi.advanceTimersByTime(500);
    settings = { ...settings, enabled: false };
    const cursor = editor.state.selection.from;
    editor.view.dispatch(editor.state.tr.insertText(' Changed.', editor.state.doc.content.size - 1));
    expect(editor.state.selection.from).toBe(cursor);
    await calls[0].answer('ps');
    expect(ghostDom()).toBeNull();
  });

  it('switching off keeps a request in flight, and its answer is shown', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    vi.advanceTimersByTime(500);
    settings = { ...settings, enabled: false };
    await calls[0].answer('mps');
    expect(ghostDom()?.textContent).toBe('mps');
  });

  it('destroying the editor cancels the timer and aborts the request', () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' jumps');
    vi.advanceTimersByTime(500);
    type(' over');
    const inFlight = calls[0].signal;
    editor.destroy();
    vi.advanceTimersByTime(1000);
    expect(inFlight.aborted).toBe(true);
    expect(calls).toHaveLength(1);
    makeEditor('');
  });
});

describe('showing, accepting and dismissing', () => {
  it('draws the suggestion as a widget after the cursor that is not part of the document', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    await showSuggestion('mps over the dog.');
    const ghost = ghostDom()!;
    expect(ghost.tagName).toBe('SPAN');
    expect(ghost.previousSibling?.textContent).toBe('The quick brown fox ju');
    expect(editor.state.doc.textContent).toBe('The quick brown fox ju');
    expect(markdown()).toBe('The quick brown fox ju');
    // Moving the cursor leaves it where it was shown.
    cursorAfter('quick');
    expect(ghostDom()?.textContent).toBe('mps over the dog.');
  });

  it('Tab inserts it as Markdown where it was shown, even with the cursor moved, and asks again', async () => {
    makeEditor('The quick brown fox\n\nOther paragraph\n');
    cursorAfter('fox');
    type(' is');
    await showSuggestion(' **very** quick.');
    cursorAfter('Other');
    expect(press('Tab')).toBe(true);
    expect(markdown()).toBe('The quick brown fox is **very** quick.\n\nOther paragraph');
    expect(ghostDom()).toBeNull();
    vi.advanceTimersByTime(500);
    expect(calls).toHaveLength(2);
    expect(calls[1].context.before).toBe('The quick brown fox is very quick.');
  });

  it('Tab accepts inside a list item rather than indenting it', async () => {
    makeEditor('- first item\n- second item\n');
    cursorAfter('second item');
    type(' and');
    await showSuggestion(' more');
    expect(press('Tab')).toBe(true);
    expect(markdown()).toBe('- first item\n- second item and more');
  });

  it('Escape drops it without touching the document and asks nothing more', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    await showSuggestion('mps');
    expect(press('Escape')).toBe(true);
    expect(ghostDom()).toBeNull();
    expect(markdown()).toBe('The quick brown fox ju');
    vi.advanceTimersByTime(1000);
    expect(calls).toHaveLength(1);
  });

  it('any edit drops it', async () => {
    makeEditor('The quick brown fox\n');
    cursorAfter('fox');
    type(' ju');
    await showSuggestion('mps');
    type('m');
    expect(ghostDom()).toBeNull();
    expect(markdown()).toBe('The quick brown fox jum');
  });

  it('without a suggestion Tab and Escape keep their ordinary meaning', () => {
    makeEditor('- first item\n- second item\n');
    cursorAfter('second item');
    expect(press('Escape')).toBe(false);
    expect(press('Tab')).toBe(true);
    expect(markdown()).toBe('- first item\n  - second item');
  });
});

// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown } from '../editor';
import { registerDiagrams } from '../extensions/diagrams/register';
import { registerFormulas } from '../extensions/math/register';
import { editorStore } from '../stores/editorStore';
import { SETTINGS_DEFAULTS, settingsStore } from '../stores/settingsStore';
import { FakeShell } from '../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { menuStore } from './menus';
import { Toolbar } from './Toolbar';

registerDiagrams();
registerFormulas();

let shell: FakeShell;
let view: Rendered | undefined;
let editor: Editor;
let host: HTMLElement;

beforeEach(() => {
  shell = new FakeShell().install();
  settingsStore.setState({ ...SETTINGS_DEFAULTS, aiApiKey: '', credentialBackend: 'keyring' });
  host = document.createElement('div');
  document.body.appendChild(host);
  editor = new Editor({ element: host, extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
  editorStore.setState({ editor, expertMode: false });
});
afterEach(() => {
  view?.unmount();
  view = undefined;
  editorStore.setState({ editor: null, expertMode: false });
  menuStore.getState().closeAll();
  editor.destroy();
  host.remove();
  shell.uninstall();
});

const load = (md: string) => setMarkdown(editor, md, { fromFile: true, emitUpdate: false });
const button = (title: string) => {
  const found = view!.container.querySelector<HTMLButtonElement>(`button[title="${title}"]`);
  if (!found) throw new Error(`no button "${title}"`);
  return found;
};
const titles = () => [...view!.container.querySelectorAll('.toolbar__btn')].map((b) => b.getAttribute('title'));

function selectText(text: string, caretAt?: number): void {
  let from = -1;
  editor.state.doc.descendants((node, pos) => {
    if (from < 0 && node.isText && node.text!.includes(text)) from = pos + node.text!.indexOf(text);
    return from < 0;
  });
  const start = caretAt === undefined ? from : from + caretAt;
  const end = caretAt === undefined ? from + text.length : start;
  act(() => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, start, end))));
}

/** A press as a person makes it: mouse-down (the closing rule runs), then the click. */
async function press(el: Element): Promise<void> {
  await act(async () => {
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  });
  await click(el);
}

describe('toolbar', () => {
  it('is empty while no editor exists', async () => {
    editorStore.setState({ editor: null });
    view = await render(<Toolbar />);
    expect(view.container.innerHTML).toBe('');
  });

  it('in the raw view keeps only the source label, export, AI, panels and the view switch', async () => {
    view = await render(<Toolbar />);
    expect(titles()).toContain('Bold (Ctrl+B)');
    expect(titles()).toContain('Strikethrough (Ctrl+Shift+X)');
    await press(button('Text Color'));
    act(() => editorStore.getState().toggleExpertMode());
    expect(view.text()).toContain('Markdown Source');
    expect(titles()).toEqual([
      'Export document',
      'Configure AI settings first',
      'Settings',
      'Typography settings',
      'Help & Reference',
      'Switch to rich editor',
    ]);
    // Back in the rich editor, the colour menu open before the switch stays closed.
    act(() => editorStore.getState().toggleExpertMode());
    expect(view.container.querySelector('.toolbar__swatches')).toBeNull();
  });

  it('makes the selection bold and shows the button active while the caret is in bold text', async () => {
    load('make this strong');
    view = await render(<Toolbar />);
    selectText('strong');
    await press(button('Bold (Ctrl+B)'));
    expect(getMarkdown(editor).trim()).toBe('make this **strong**');
    expect(button('Bold (Ctrl+B)').classList.contains('toolbar__btn--active')).toBe(true);
    expect(button('Bold (Ctrl+B)').classList.contains('toolbar__btn--bold')).toBe(true);
    selectText('make', 1);
    expect(button('Bold (Ctrl+B)').classList.contains('toolbar__btn--active')).toBe(false);
  });

  it('colours the selection from the 25 swatches and shows the colour in the button’s bar', async () => {
    load('warm words');
    view = await render(<Toolbar />);
    selectText('warm');
    await press(button('Text Color'));
    const swatches = [...view.container.querySelectorAll<HTMLButtonElement>('.toolbar__swatch')];
    expect(swatches).toHaveLength(25);
    expect(swatches.slice(0, 6).map((s) => s.title)).toEqual(['#000000', '#8e8e93', '#aeaeb2', '#c7c7cc', '#e5e5ea', '#ff3b30']);
    await press(swatches[5]!);
    expect(view.container.querySelector('.toolbar__swatches')).toBeNull();
    expect(getMarkdown(editor)).toMatch(/<span style="color: #ff3b30;?">warm<\/span> words/);
    selectText('warm', 1);
    const bar = view.container.querySelector<HTMLElement>('.toolbar__color-bar')!;
    expect(bar.style.backgroundColor).toMatch(/#ff3b30|rgb\(255, 59, 48\)/);
    expect(button('Text Color').classList.contains('toolbar__btn--active')).toBe(true);
  });

  it('opening the character menu closes the colour menu; a second click closes a menu', async () => {
    view = await render(<Toolbar />);
    await press(button('Text Color'));
    expect(view.container.querySelector('.toolbar__swatches')).not.toBeNull();
    await press(button('Insert Special Character'));
    expect(view.container.querySelector('.toolbar__swatches')).toBeNull();
    const labels = [...view.container.querySelectorAll('.toolbar__char-label')].map((l) => l.textContent);
    expect(labels).toEqual(['Superscript', 'Subscript', 'Typography', 'Quotes', 'Arrows', 'Symbols', 'Currency', 'Greek (lowercase)', 'Greek (uppercase)']);
    await press(button('Insert Special Character'));
    expect(view.container.querySelector('.toolbar__chars')).toBeNull();
    await press(button('Insert Diagram'));
    await act(async () => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(view.container.querySelector('.toolbar__dropdown')).toBeNull();
  });

  it('heading menu marks the current level, and choosing it again gives a paragraph', async () => {
    load('## Title');
    view = await render(<Toolbar />);
    selectText('Title', 2);
    expect(button('Heading level').textContent).toBe('H2 ▾');
    await press(button('Heading level'));
    const active = view.container.querySelector('.toolbar__dropdown-item--active');
    expect(active?.textContent).toBe('H2');
    await press(view.byText('H2').find((el) => el.classList.contains('toolbar__dropdown-item'))!);
    expect(getMarkdown(editor).trim()).toBe('Title');
    expect(button('Heading level').textContent).toBe('¶ ▾');
    expect(view.container.querySelector('.toolbar__dropdown')).toBeNull();
  });

  it('table grid follows the pointer and inserts a table with a header row', async () => {
    load('');
    view = await render(<Toolbar />);
    await press(button('Insert Table'));
    const label = () => view!.container.querySelector('.toolbar__grid-label')!.textContent;
    const cell = (r: number, c: number) => view!.container.querySelector(`[data-rows="${r}"][data-cols="${c}"]`)!;
    expect(view.container.querySelectorAll('.toolbar__grid-cell')).toHaveLength(36);
    expect(label()).toBe('Select size');
    await act(async () => {
      cell(3, 4).dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    });
    expect(label()).toBe('3 × 4');
    expect(view.container.querySelectorAll('.toolbar__grid-cell--active')).toHaveLength(12);
    await act(async () => {
      view!.container.querySelector('.toolbar__grid')!.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }));
    });
    expect(label()).toBe('Select size');
    await press(cell(2, 3));
    expect(view.container.querySelector('.toolbar__grid')).toBeNull();
    expect(getMarkdown(editor).trim()).toBe('|  |  |  |\n| --- | --- | --- |\n|  |  |  |');
    expect(button('Insert Table').classList.contains('toolbar__btn--active')).toBe(true);
  });

  it('diagram menu offers the six templates and inserts the chosen one', async () => {
    load('');
    view = await render(<Toolbar />);
    await press(button('Insert Diagram'));
    const items = [...view.container.querySelectorAll('.toolbar__dropdown-item')].map((i) => i.textContent);
    expect(items).toEqual(['Flowchart', 'Sequence Diagram', 'Pie Chart', 'Gantt Chart', 'Mind Map', 'Empty Diagram']);
    await press(view.byText('Pie Chart')[0]!);
    expect(getMarkdown(editor)).toMatch(/^```mermaid\npie title Distribution\n {4}"Category A" : 40/);
  });

  it('hides the commands of features that are not in the editor', async () => {
    editor.destroy();
    editor = new Editor({ element: host, extensions: createEditorExtensions({}), content: '' });
    editorStore.setState({ editor });
    view = await render(<Toolbar />);
    expect(titles()).not.toContain('Block Math');
    expect(titles()).not.toContain('Insert Diagram');
    expect(titles()).not.toContain('Insert Citation (Ctrl+Shift+C)');
    expect(titles()).toContain('Link (Ctrl+K)');
  });
});

describe('AI switch', () => {
  it('without a key opens the settings panel and leaves suggestions off', async () => {
    view = await render(<Toolbar />);
    await press(button('Configure AI settings first'));
    expect(view.container.querySelector('.settings-dropdown')).not.toBeNull();
    expect(settingsStore.getState().aiSuggestionsEnabled).toBe(false);
  });

  it('with a key switches suggestions on and off, and off clears the status message', async () => {
    settingsStore.setState({ aiApiKey: 'sk-test' });
    view = await render(<Toolbar />);
    await press(button('Enable AI suggestions'));
    expect(settingsStore.getState().aiSuggestionsEnabled).toBe(true);
    const on = button('Disable AI suggestions');
    expect(on.textContent).toBe('✨ AI');
    expect(on.classList.contains('toolbar__btn--ai-on')).toBe(true);
    act(() => settingsStore.getState().setAiStatusMessage('AI request failed (401) for gpt-5.4-mini'));
    await press(on);
    expect(settingsStore.getState()).toMatchObject({ aiSuggestionsEnabled: false, aiStatusMessage: null });
    expect(view.container.querySelector('.settings-dropdown')).toBeNull();
  });
});

describe('help panel', () => {
  it('opens with every section closed; sections open independently; links go through the opener', async () => {
    view = await render(<Toolbar />);
    await press(button('Help & Reference'));
    const headers = () => [...view!.container.querySelectorAll<HTMLButtonElement>('.help-dropdown__section-header')];
    expect(headers().map((h) => h.textContent)).toEqual([
      '▸🚀Quick Start Guide',
      '▸📐Writing Math Equations',
      '▸📊Creating Diagrams',
      '▸⌨️Keyboard Shortcuts',
    ]);
    await click(headers()[0]);
    await click(headers()[3]);
    expect(headers().map((h) => h.getAttribute('aria-expanded'))).toEqual(['true', 'false', 'false', 'true']);
    const rows = [...view.container.querySelectorAll('.help-dropdown__shortcuts tr')].map((r) => r.textContent);
    expect(rows).toContain('StrikethroughCtrl+Shift+X');
    expect(rows).toContain('UndoCtrl+Z');
    expect(rows).toContain('RedoCtrl+Shift+Z / Ctrl+Y');
    expect(rows).toContain('FindCtrl+F');
    expect(rows).toContain('Toggle source modeCtrl+/');
    expect(view.text()).toContain('Ctrl+S saves at once');

    await click(view.byText('🌐 Website')[0]);
    await flush();
    expect(shell.calls.filter((c) => c.name === 'opener.open').map((c) => c.args.url)).toEqual(['https://dravo.app']);
  });

  it('opens a link in a new window when the opener fails', async () => {
    shell.fail('opener.open');
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view = await render(<Toolbar />);
    await press(button('Help & Reference'));
    await click(view.byText('✉️ Support')[0]);
    await flush();
    expect(opened).toHaveBeenCalledWith('https://dravo.app/support', '_blank', 'noopener,noreferrer');
    vi.restoreAllMocks();
  });

  it('a press outside closes it, and it opens again with its sections closed', async () => {
    view = await render(<Toolbar />);
    await press(button('Help & Reference'));
    await click(view.container.querySelector('.help-dropdown__section-header')!);
    await act(async () => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(view.container.querySelector('.help-dropdown')).toBeNull();
    await press(button('Help & Reference'));
    expect(view.container.querySelectorAll('.help-dropdown__body')).toHaveLength(0);
  });
});

describe('table context menu', () => {
  const menu = () => document.querySelector('.table-context-menu');
  async function rightClick(el: Element): Promise<MouseEvent> {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 });
    await act(async () => {
      el.dispatchEvent(event);
    });
    return event;
  }

  it('opens on a right-click inside a table only, lists its items and runs them on the cell', async () => {
    load('before\n\n| h1 | h2 |\n| --- | --- |\n| a | b |');
    view = await render(<Toolbar />);
    selectText('before', 1);
    const outside = await rightClick(host.querySelector('p')!);
    expect(outside.defaultPrevented).toBe(false);
    expect(menu()).toBeNull();

    // The caret sits in "a"; the right-click lands on the cell "b", which the menu then acts on.
    selectText('a', 0);
    const inside = await rightClick(host.querySelectorAll('td')[1]!);
    expect(inside.defaultPrevented).toBe(true);
    const items = [...menu()!.querySelectorAll('.table-context-menu__item')];
    expect(items.map((i) => i.textContent)).toEqual([
      'Insert Column Before', 'Insert Column After', 'Insert Row Before', 'Insert Row After',
      'Delete Column', 'Delete Row', 'Toggle Header Row', 'Delete Table',
    ]);
    expect(menu()!.querySelectorAll('.table-context-menu__separator')).toHaveLength(2);
    expect(items.at(-1)!.classList.contains('table-context-menu__item--danger')).toBe(true);
    await press(items.find((i) => i.textContent === 'Delete Column')!);
    expect(menu()).toBeNull();
    expect(getMarkdown(editor).trim()).toBe('before\n\n| h1 |\n| --- |\n| a |');
  });

  it.each([
    ['Escape', async () => {
      await act(async () => {
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      });
    }],
    ['a press outside', async () => {
      await act(async () => {
        document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      });
    }],
    ['the selection leaving the table', async () => selectText('before', 1)],
  ])('closes on %s without changing the table', async (_name, close) => {
    load('before\n\n| h1 | h2 |\n| --- | --- |\n| a | b |');
    view = await render(<Toolbar />);
    selectText('a', 0);
    await rightClick(host.querySelector('td')!);
    expect(menu()).not.toBeNull();
    await close();
    expect(menu()).toBeNull();
    expect(getMarkdown(editor).trim()).toBe('before\n\n| h1 | h2 |\n| --- | --- |\n| a | b |');
  });
});

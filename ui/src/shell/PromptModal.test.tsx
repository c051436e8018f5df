// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { confirmDialog } from '../services/confirmDialog';
import { promptStore, showPrompt } from '../services/prompt';
import { PromptModal } from './PromptModal';

let view: Rendered;
const input = () => view.container.querySelector<HTMLInputElement>('.prompt-modal__input');

/** Opens a prompt; the answer comes wrapped so that awaiting the opening does not await it. */
async function ask(options: Parameters<typeof showPrompt>[0]): Promise<{ answer: Promise<string | null> }> {
  let answer: Promise<string | null> = Promise.resolve(null);
  await act(async () => {
    answer = showPrompt(options);
  });
  await flush();
  return { answer };
}

beforeEach(async () => {
  view = await render(createElement(PromptModal));
});
afterEach(() => {
  promptStore.getState().pending?.resolve(null);
  view.unmount();
});

describe('prompt modal', () => {
  it('shows the options, focuses the field with its text selected and answers with the text', async () => {
    const { answer } = await ask({ title: 'Insert Link', label: 'URL', defaultValue: 'https://', okText: 'Insert' });
    const dialog = view.container.querySelector('[role="dialog"]');
    expect(dialog?.getAttribute('aria-label')).toBe('Insert Link');
    expect(view.container.querySelector('.prompt-modal__label')?.textContent).toBe('URL');
    expect(document.activeElement).toBe(input());
    expect([input()?.selectionStart, input()?.selectionEnd]).toEqual([0, 8]);
    expect(view.byText('Cancel')).toHaveLength(1);
    await click(view.byText('Insert')[0]);
    expect(await answer).toBe('https://');
    expect(view.container.querySelector('.prompt-modal')).toBeNull();
  });

  it.each([
    { how: 'Enter in an empty field', act: 'enter', expected: '' },
    { how: 'Escape', act: 'escape', expected: null },
    { how: 'a press on the backdrop', act: 'backdrop', expected: null },
  ])('$how answers $expected', async ({ act: action, expected }) => {
    const { answer } = await ask({});
    expect(view.container.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Prompt');
    await act(async () => {
      if (action === 'backdrop') {
        view.container.querySelector('.prompt-modal__backdrop')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      } else {
        input()?.dispatchEvent(new KeyboardEvent('keydown', { key: action === 'enter' ? 'Enter' : 'Escape', bubbles: true }));
      }
    });
    expect(await answer).toBe(expected);
  });

  it('a press inside the dialog does not cancel', async () => {
    const { answer } = await ask({ defaultValue: 'x' });
    await act(async () => {
      input()?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(promptStore.getState().pending).not.toBeNull();
    await click(view.byText('OK')[0]);
    expect(await answer).toBe('x');
  });

  it('a second prompt answers the first with null and takes its place', async () => {
    const { answer: first } = await ask({ defaultValue: 'first' });
    const { answer: second } = await ask({ defaultValue: 'second' });
    expect(await first).toBeNull();
    expect(input()?.value).toBe('second');
    await click(view.byText('OK')[0]);
    expect(await second).toBe('second');
  });
});

describe('confirmDialog', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = new FakeShell().install();
  });
  const stubConfirm = (fn: (text: string) => boolean) => {
    const mock = vi.fn(fn);
    vi.stubGlobal('confirm', mock);
    return mock;
  };
  afterEach(() => {
    shell.uninstall();
    vi.unstubAllGlobals();
  });

  it('asks the native dialog', async () => {
    shell.dialogAnswers.confirm.push(true);
    expect(await confirmDialog('Sure?', { title: 'Delete', kind: 'warning' })).toBe(true);
    expect(shell.callsOf('dialog.confirm')).toEqual([{ message: 'Sure?', title: 'Delete', kind: 'warning' }]);
  });

  it.each([
    { title: 'Delete', shown: 'Delete\n\nSure?', answer: true },
    { title: undefined, shown: 'Sure?', answer: false },
  ])('falls back to the web view with "$shown"', async ({ title, shown, answer }) => {
    shell.fail('dialog.confirm');
    const asked = stubConfirm(() => answer);
    expect(await confirmDialog('Sure?', { title })).toBe(answer);
    expect(asked).toHaveBeenCalledWith(shown);
  });

  it('is false when no dialog can be shown at all', async () => {
    shell.fail('dialog.confirm');
    stubConfirm(() => {
      throw new Error('no dialogs here');
    });
    expect(await confirmDialog('Sure?')).toBe(false);
  });
});

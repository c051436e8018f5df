// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { click, flush, render, type Rendered } from '../../test-support/render';
import { askSaveBeforeClosing, choiceStore, type UnsavedAnswer } from '../services/choice';
import { ChoiceModal } from './ChoiceModal';

let view: Rendered;
let before: HTMLButtonElement;

async function ask(): Promise<{ answer: Promise<UnsavedAnswer> }> {
  let answer: Promise<UnsavedAnswer> = Promise.resolve('cancel');
  await act(async () => {
    answer = askSaveBeforeClosing('Notes.md');
  });
  await flush();
  return { answer };
}

beforeEach(async () => {
  before = document.createElement('button');
  document.body.appendChild(before);
  before.focus();
  view = await render(createElement(ChoiceModal));
});
afterEach(() => {
  choiceStore.getState().pending?.resolve('cancel');
  view.unmount();
  before.remove();
});

describe('the unsaved-changes question', () => {
  it('offers Save, Don’t Save and Cancel with Save focused, and each button answers', async () => {
    for (const [label, id] of [['Save', 'save'], ["Don't Save", 'discard'], ['Cancel', 'cancel']] as const) {
      const { answer } = await ask();
      expect(view.container.querySelector('[role="alertdialog"]')?.getAttribute('aria-label')).toBe('Unsaved changes');
      expect(view.text()).toContain('Save changes to "Notes.md" before closing?');
      expect([...view.container.querySelectorAll('.choice-modal__choice')].map((b) => b.textContent)).toEqual(["Don't Save", 'Cancel', 'Save']);
      expect(document.activeElement?.textContent).toBe('Save');
      await click(view.byText(label)[0]);
      expect(await answer).toBe(id);
      expect(view.container.querySelector('.choice-modal')).toBeNull();
      // The focus goes back where it was.
      expect(document.activeElement).toBe(before);
    }
  });

  it.each([
    ['Escape', () => document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['a press outside the dialog', () => view.container.querySelector('.prompt-modal__backdrop')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))],
    ['the close button', () => (view.container.querySelector('.choice-modal__close') as HTMLElement).click()],
  ])('%s answers Cancel', async (_how, action) => {
    const { answer } = await ask();
    await act(async () => {
      action();
    });
    expect(await answer).toBe('cancel');
  });

  it('a second question answers the first with Cancel', async () => {
    const first = await ask();
    const second = await ask();
    expect(await first.answer).toBe('cancel');
    await click(view.byText('Save')[0]);
    expect(await second.answer).toBe('save');
  });
});

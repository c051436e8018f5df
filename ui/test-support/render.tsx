import { act, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';

// React only runs effects and state updates inside act() when it is told it is under test.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  unmount: () => void;
  /** Elements whose own text (trimmed) is exactly `text`. */
  byText: (text: string) => HTMLElement[];
  text: () => string;
}

export async function render(element: ReactElement): Promise<Rendered> {
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root: Root | null = null;
  await act(async () => {
    root = createRoot(container);
    root.render(element);
  });
  return {
    container,
    unmount: () => {
      act(() => root?.unmount());
      container.remove();
    },
    byText: (text) =>
      [...container.querySelectorAll<HTMLElement>('*')].filter(
        (el) => [...el.childNodes].some((n) => n.nodeType === 3) && el.textContent?.trim() === text,
      ),
    text: () => container.textContent ?? '',
  };
}

/** Lets the fake shell's answers and the state updates they cause run. */
export async function flush(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
  }
}

export async function click(el: Element | undefined): Promise<void> {
  if (!el) throw new Error('nothing to click');
  await act(async () => {
    (el as HTMLElement).click();
  });
}

// The rows of the inline citation list: "@key", the short label and the title of each entry,
// one highlighted; hovering highlights, pressing the mouse button chooses without taking focus.
import type { BibEntry } from './bibEntry';
import { citationLabel } from './labels';

export const EMPTY_LIBRARY_TEXT = 'No references loaded. Import a .bib file first.';
export const NO_MATCH_TEXT = 'No matching references found.';

export interface PickerItemsOptions {
  /** Arrow keys wrap around at the ends (else they stop there). */
  wrap: boolean;
  onChoose: (entry: BibEntry) => void;
}

function span(className: string, text: string): HTMLSpanElement {
  const el = document.createElement('span');
  el.className = className;
  el.textContent = text;
  return el;
}

/** Where the highlight goes when the list changes. */
export function nextHighlight(current: number, length: number, mode: 'first' | 'keep'): number {
  return mode === 'first' || current >= length ? 0 : current;
}

/** One step of the highlight; `wrap` turns at the ends, else it stops there. */
export function stepHighlight(current: number, delta: number, length: number, wrap: boolean): number {
  if (length === 0) return 0;
  const next = current + delta;
  if (wrap) return (next + length) % length;
  return Math.min(Math.max(next, 0), length - 1);
}

export class PickerItems {
  private items: BibEntry[] = [];
  private highlighted = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly options: PickerItemsOptions,
  ) {}

  setItems(items: BibEntry[], libraryEmpty: boolean, mode: 'first' | 'keep'): void {
    this.items = items;
    this.highlighted = nextHighlight(this.highlighted, items.length, mode);
    if (items.length === 0) {
      const empty = document.createElement('div');
      empty.className = 'citation-picker__empty';
      empty.textContent = libraryEmpty ? EMPTY_LIBRARY_TEXT : NO_MATCH_TEXT;
      this.container.replaceChildren(empty);
      return;
    }
    this.container.replaceChildren(...items.map((entry, i) => this.row(entry, i)));
  }

  private row(entry: BibEntry, i: number): HTMLButtonElement {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = this.rowClass(i);
    button.append(
      span('citation-picker__citekey', `@${entry.citekey}`),
      span('citation-picker__label', citationLabel(entry)),
      span('citation-picker__item-title', entry.title),
    );
    button.addEventListener('mousedown', (e) => {
      e.preventDefault();
      this.options.onChoose(entry);
    });
    button.addEventListener('mouseenter', () => this.highlight(i));
    return button;
  }

  private rowClass(i: number): string {
    return `citation-picker__item${i === this.highlighted ? ' citation-picker__item--selected' : ''}`;
  }

  private highlight(i: number): void {
    this.highlighted = i;
    Array.from(this.container.children).forEach((child, j) => {
      if (child instanceof HTMLButtonElement) child.className = this.rowClass(j);
    });
    this.container.children[i]?.scrollIntoView?.({ block: 'nearest' });
  }

  /** Moves the highlight; false when there is nothing to move over (the key goes to the editor). */
  move(delta: number): boolean {
    if (this.items.length === 0) return false;
    this.highlight(stepHighlight(this.highlighted, delta, this.items.length, this.options.wrap));
    return true;
  }

  /** Chooses the highlighted entry; false when the list is empty. */
  chooseHighlighted(): boolean {
    const entry = this.items[this.highlighted];
    if (!entry) return false;
    this.options.onChoose(entry);
    return true;
  }
}

import type { Editor } from '@tiptap/core';
import { DOMParser as PMDOMParser } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import type { PasteHandler } from '../../editor';
import { elementFromHTML, type MarkdownIOStorage } from '../../editor';

const TEX_ANNOTATION = 'annotation[encoding="application/x-tex"]';

function texOf(element: Element): string {
  return element.querySelector(TEX_ANNOTATION)?.textContent?.trim() ?? '';
}

function mathElement(doc: Document, tag: 'div' | 'span', type: string, latex: string): HTMLElement {
  const element = doc.createElement(tag);
  element.setAttribute('data-type', type);
  element.setAttribute('data-latex', latex);
  return element;
}

/**
 * HTML copied from a page typeset with KaTeX: each rendering becomes a
 * formula holding the TeX of its annotation. Null when the HTML holds none.
 */
export function katexClipboardFragment(html: string): HTMLElement | null {
  const container = elementFromHTML(html);
  if (!container.querySelector(TEX_ANNOTATION)) return null;
  const doc = container.ownerDocument;
  for (const display of Array.from(container.querySelectorAll('.katex-display'))) {
    display.replaceWith(mathElement(doc, 'div', 'mathBlock', texOf(display)));
  }
  for (const inline of Array.from(container.querySelectorAll('.katex'))) {
    inline.replaceWith(mathElement(doc, 'span', 'mathInline', texOf(inline)));
  }
  return container;
}

/** Plain text that carries TeX and is to be read as a whole Markdown document. */
export function isMathText(text: string): boolean {
  if (text.includes('$$') || text.includes('\\[') || text.includes('\\(')) return true;
  if (/\$[^$\n]*\\[A-Za-z]/.test(text)) return true;
  return /^\[[ \t]*$[\s\S]*^\][ \t]*$/m.test(text);
}

function replaceSelection(view: EditorView, element: HTMLElement, preserveWhitespace: boolean): void {
  const slice = PMDOMParser.fromSchema(view.state.schema).parseSlice(element, { preserveWhitespace });
  view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView());
}

export const pasteKatexHTML: PasteHandler = (view, event) => {
  const html = event.clipboardData?.getData('text/html');
  if (!html) return false;
  const fragment = katexClipboardFragment(html);
  if (!fragment) return false;
  replaceSelection(view, fragment, false);
  return true;
};

export const pasteMathText: PasteHandler = (view, event) => {
  const text = event.clipboardData?.getData('text/plain');
  const editor = (view.dom as HTMLElement & { editor?: Editor }).editor;
  if (!text || !editor || !isMathText(text)) return false;
  const storage = (editor.storage as unknown as { markdown?: MarkdownIOStorage }).markdown;
  if (!storage) return false;
  replaceSelection(view, storage.parser.parseToElement(text), true);
  return true;
};

// "Print / PDF": the exported page placed into the program's own page behind a print style, then
// the system print dialog. Nothing from the document may run: scripts, handlers and script
// addresses are removed before the content enters the page.
import { printWindow } from '../bridge';
import { buildHtmlPage } from './htmlPage';
import { elementRules, printElementRules } from './htmlPage';
import { readVaultBytes } from './exportHtml';
import { prepareExport, type ExportInputs } from './prepare';

export const PRINT_ROOT_ID = 'dravo-print-root';
export const PRINT_STYLE_ID = 'dravo-print-style';
const CLEANUP_AFTER_MS = 60_000;
const ROOT = `#${PRINT_ROOT_ID}`;
const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';

/** Every image in a block that is never split across pages. */
export function wrapImages(html: string): string {
  return html.replace(
    /<img\b[^>]*>/gi,
    (img) => `<div style="break-inside:avoid;page-break-inside:avoid;overflow:hidden">${img}</div>`,
  );
}

export function printStyle(): string {
  return [
    `${ROOT} { display: none !important; }`,
    '@media print {',
    `body > *:not(${ROOT}) { display: none !important; }`,
    `${ROOT} { display: block !important; max-width: 800px; margin: 0 auto; padding: 0 1rem; font-family: ${FONT_STACK}; line-height: 1.6; color: #333; background: #fff; }`,
    elementRules(ROOT),
    printElementRules(ROOT),
    '}',
  ].join('\n');
}

const SCRIPT_ADDRESS = /^\s*(javascript|vbscript):/i;

/** The body of the page as inert nodes: no scripts, no handlers, no script addresses. */
export function sanitizedBody(page: string): DocumentFragment {
  const doc = new DOMParser().parseFromString(page, 'text/html');
  for (const el of Array.from(doc.querySelectorAll('script, iframe, object, embed'))) el.remove();
  for (const el of Array.from(doc.body.querySelectorAll('*'))) {
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      if (name.startsWith('on')) el.removeAttribute(attr.name);
      else if (['href', 'src', 'xlink:href', 'action', 'formaction'].includes(name) && SCRIPT_ADDRESS.test(attr.value)) {
        el.removeAttribute(attr.name);
      }
    }
  }
  const fragment = document.createDocumentFragment();
  for (const node of Array.from(doc.body.childNodes)) fragment.appendChild(document.importNode(node, true));
  return fragment;
}

function imagesSettled(root: HTMLElement): Promise<void> {
  const pending = Array.from(root.querySelectorAll('img')).filter((img) => !img.complete);
  return Promise.all(
    pending.map(
      (img) =>
        new Promise<void>((resolve) => {
          img.addEventListener('load', () => resolve(), { once: true });
          img.addEventListener('error', () => resolve(), { once: true });
        }),
    ),
  ).then(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
}

/** Puts the print root and style into the page; returns the clean-up (harmless to run twice). */
export function mountPrintRoot(page: string): { root: HTMLElement; cleanup: () => void; arm: () => void } {
  const style = document.createElement('style');
  style.id = PRINT_STYLE_ID;
  style.textContent = printStyle();
  const root = document.createElement('div');
  root.id = PRINT_ROOT_ID;
  root.setAttribute('aria-hidden', 'true');
  root.appendChild(sanitizedBody(page));
  document.head.appendChild(style);
  document.body.appendChild(root);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cleanup = () => {
    if (root.isConnected) root.remove();
    if (style.isConnected) style.remove();
    window.removeEventListener('afterprint', cleanup);
    if (timer !== undefined) clearTimeout(timer);
  };
  // Armed when the dialog opens: after printing, or a minute later at the latest.
  const arm = () => {
    window.addEventListener('afterprint', cleanup);
    timer = setTimeout(cleanup, CLEANUP_AFTER_MS);
  };
  return { root, cleanup, arm };
}

export async function printDocument(inputs: ExportInputs): Promise<void> {
  try {
    const { markdown, pictures } = prepareExport(inputs);
    const page = wrapImages(await buildHtmlPage(markdown, pictures, inputs.vaultPath, readVaultBytes));
    const { root, cleanup, arm } = mountPrintRoot(page);
    try {
      await imagesSettled(root);
    } catch (err) {
      cleanup();
      throw err;
    }
    arm();
    try {
      await printWindow();
    } finally {
      // The dialog has closed; after-print may not come when nothing was printed.
      cleanup();
    }
  } catch (err) {
    console.error('PDF export failed:', err);
  }
}

import type { Mermaid } from 'mermaid';

let library: Promise<Mermaid> | null = null;
let renderCount = 0;

/**
 * Mermaid, loaded and set up on first use, once per page life. "strict"
 * keeps a diagram from running script: click callbacks are off and labels
 * are sanitised.
 */
function loadMermaid(): Promise<Mermaid> {
  library ??= import('mermaid').then(({ default: mermaid }) => {
    mermaid.initialize({
      startOnLoad: false,
      theme: 'default',
      securityLevel: 'strict',
      fontFamily: 'inherit',
      // A failed render reports its error to us instead of drawing into the page's body.
      suppressErrorRendering: true,
    });
    return mermaid;
  });
  library.catch(() => {
    library = null;
  });
  return library;
}

/** A render id no other render of this page life has used. */
export function nextRenderId(): string {
  return `mermaid-${Date.now()}-${renderCount++}`;
}

let queue: Promise<unknown> = Promise.resolve();

/**
 * The SVG text of a diagram; fails with Mermaid's error for a faulty source.
 * Renders run one at a time, each in a task of its own: a render measures
 * its text against the whole page, and a note with many diagrams would
 * otherwise hold the page still until the last one is drawn. A render whose
 * view has gone by its turn (`wanted` false) is skipped and yields null.
 */
export function renderDiagram(code: string, wanted: () => boolean = () => true): Promise<string | null> {
  const run = queue
    .then(() => new Promise((resolve) => setTimeout(resolve, 0)))
    .then(async () => {
      if (!wanted()) return null;
      const mermaid = await loadMermaid();
      const { svg } = await mermaid.render(nextRenderId(), code);
      return svg;
    });
  queue = run.catch(() => undefined);
  return run;
}

/** How a failure reads under the drawing: the error's message, or the error as text. */
export function errorText(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error && typeof error.message === 'string') return error.message;
  return String(error);
}

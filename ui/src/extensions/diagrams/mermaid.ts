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

/** The SVG text of a diagram; fails with Mermaid's error for a faulty source. */
export async function renderDiagram(code: string): Promise<string> {
  const mermaid = await loadMermaid();
  const { svg } = await mermaid.render(nextRenderId(), code);
  return svg;
}

/** How a failure reads under the drawing: the error's message, or the error as text. */
export function errorText(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error && typeof error.message === 'string') return error.message;
  return String(error);
}

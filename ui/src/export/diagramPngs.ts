// The Word export's diagram pictures: drawn on the page one at a time (drawing an SVG needs the
// page), encoded as PNG where the job runs (in the export worker, off the window's thread), and
// named in order. Uses no DOM.
import type { DrawnDiagram, PngPicture } from './diagramToPng';
import type { DiagramPictures } from './prepare';
import { slicer } from './slices';

/** Each distinct diagram's drawing, in the document's order; null where it could not be drawn. */
export type DiagramDrawings<T> = { key: string; drawn: DrawnDiagram<T> | null }[];

/** The diagrams as PNG pictures named "mermaid-diagram-N.png", and each diagram's key to its name. */
export interface NamedDiagrams {
  names: Map<string, string>;
  diagrams: Map<string, PngPicture>;
}

/**
 * Draws each distinct diagram, one at a time, the window drawing and taking keys between two;
 * stops when `signal` is aborted.
 */
export async function drawDiagrams<T>(
  pictures: DiagramPictures,
  draw: (svg: string) => Promise<DrawnDiagram<T> | null>,
  signal?: AbortSignal,
): Promise<DiagramDrawings<T>> {
  // Each diagram is a slice of its own: one drawing can take most of a frame.
  const slice = slicer(signal, 0);
  const out: DiagramDrawings<T> = [];
  for (const [key, svg] of pictures) {
    await slice.next();
    out.push({ key, drawn: await draw(svg) });
  }
  return out;
}

/**
 * Encodes the drawings one after another; the n-th that encodes is named "mermaid-diagram-n.png".
 * A drawing that fails to encode leaves its diagram as code.
 */
export async function nameDiagrams<T>(
  drawings: DiagramDrawings<T>,
  encode: (image: T) => Promise<Uint8Array | null>,
): Promise<NamedDiagrams> {
  const names = new Map<string, string>();
  const diagrams = new Map<string, PngPicture>();
  for (const { key, drawn } of drawings) {
    if (!drawn) continue;
    let data: Uint8Array | null = null;
    try {
      data = await encode(drawn.image);
      if (!data) throw new Error('PNG encoding yielded nothing');
    } catch (err) {
      console.error('[export] SVG to PNG conversion failed:', err);
      continue;
    }
    const name = `mermaid-diagram-${diagrams.size}.png`;
    diagrams.set(name, { data, width: drawn.width, height: drawn.height });
    names.set(key, name);
  }
  return { names, diagrams };
}

/** A drawing encoded as PNG in a worker, by the engine's own encoder. */
export async function encodeBitmap(bitmap: ImageBitmap): Promise<Uint8Array | null> {
  try {
    if (typeof OffscreenCanvas === 'undefined') throw new Error('No drawing canvas in this worker');
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('No drawing context');
    ctx.drawImage(bitmap, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    return blob.size === 0 ? null : new Uint8Array(await blob.arrayBuffer());
  } finally {
    bitmap.close();
  }
}

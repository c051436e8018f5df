// Diagram pictures for the Word export: the SVG the editor shows, drawn at twice its display
// size onto a white canvas. Labels that Mermaid writes as HTML inside `foreignObject` cannot be
// drawn from an image, so they become SVG text first.

export const MAX_DOCX_WIDTH = 624;

export interface PngPicture {
  data: Uint8Array;
  width: number;
  height: number;
}

function numberOr(value: string | undefined, fallback: number): number {
  const n = value === undefined ? NaN : parseFloat(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

/** The picture's size: the viewBox's width and height, else the first width/height attributes. */
export function svgSize(svg: string): { width: number; height: number } {
  const viewBox = /viewBox\s*=\s*"([^"]*)"/i.exec(svg);
  if (viewBox) {
    const parts = viewBox[1].trim().split(/[\s,]+/);
    return { width: numberOr(parts[2], 800), height: numberOr(parts[3], 600) };
  }
  const width = /\swidth\s*=\s*"([^"]*)"/i.exec(svg);
  const height = /\sheight\s*=\s*"([^"]*)"/i.exec(svg);
  return { width: numberOr(width?.[1], 800), height: numberOr(height?.[1], 600) };
}

/** Caps the width at 624, the height in proportion (rounded). */
export function displaySize(size: { width: number; height: number }): { width: number; height: number } {
  if (size.width <= MAX_DOCX_WIDTH) return size;
  return { width: MAX_DOCX_WIDTH, height: Math.round((size.height * MAX_DOCX_WIDTH) / size.width) };
}

/** Sets the root element's width and height, replacing the first such attributes or adding them. */
export function setRootSize(svg: string, width: number, height: number): string {
  const open = /<svg\b[^>]*>/i.exec(svg);
  if (!open) return svg;
  let tag = open[0];
  for (const [name, value] of [
    ['width', width],
    ['height', height],
  ] as const) {
    const attr = new RegExp(`\\s${name}\\s*=\\s*"[^"]*"`, 'i');
    tag = attr.test(tag) ? tag.replace(attr, ` ${name}="${value}"`) : tag.replace(/^<svg\b/i, `<svg ${name}="${value}"`);
  }
  return svg.slice(0, open.index) + tag + svg.slice(open.index + open[0].length);
}

const SVG_NS = 'http://www.w3.org/2000/svg';

function inlineStyleSheets(doc: Document): void {
  for (const styleEl of Array.from(doc.querySelectorAll('style'))) {
    const sheet = new CSSStyleSheet();
    try {
      sheet.replaceSync(styleEl.textContent ?? '');
    } catch {
      continue;
    }
    for (const rule of Array.from(sheet.cssRules)) {
      if (!(rule instanceof CSSStyleRule)) continue;
      let targets: Element[];
      try {
        targets = Array.from(doc.querySelectorAll(rule.selectorText));
      } catch {
        continue;
      }
      for (const el of targets) {
        const style = (el as SVGElement).style;
        if (!style) continue;
        for (const prop of Array.from(rule.style)) {
          if (!style.getPropertyValue(prop)) style.setProperty(prop, rule.style.getPropertyValue(prop));
        }
      }
    }
  }
}

function anchorOf(align: string): string {
  if (align === 'left') return 'start';
  if (align === 'right') return 'end';
  return 'middle';
}

function textFor(doc: Document, fo: Element): Element {
  const x = numberOr(fo.getAttribute('x') ?? undefined, 0) || 0;
  const y = numberOr(fo.getAttribute('y') ?? undefined, 0) || 0;
  const width = numberOr(fo.getAttribute('width') ?? undefined, 100);
  const height = numberOr(fo.getAttribute('height') ?? undefined, 20);
  const label = (fo.textContent ?? '').trim();
  const styled = fo.querySelector('div, span, p') as HTMLElement | null;
  const fontSize = parseFloat(styled?.style?.fontSize ?? '') || 14;
  const color = styled?.style?.color || '#333';
  const anchor = anchorOf(styled?.style?.textAlign ?? '');
  const cx = x + width / 2;
  const cy = y + height / 2;
  const text = doc.createElementNS(SVG_NS, 'text');
  for (const [k, v] of Object.entries({
    x: String(cx),
    y: String(cy),
    'text-anchor': anchor,
    'dominant-baseline': 'central',
    'font-size': String(fontSize),
    fill: color,
    'font-family': 'sans-serif',
  })) {
    text.setAttribute(k, v);
  }
  const lines = label.split('\n').map((l) => l.trim()).filter(Boolean);
  if (lines.length > 1) {
    const spacing = fontSize * 1.2;
    lines.forEach((line, i) => {
      const span = doc.createElementNS(SVG_NS, 'tspan');
      span.setAttribute('x', String(cx));
      span.setAttribute('y', String(cy - ((lines.length - 1) * spacing) / 2 + i * spacing));
      span.textContent = line;
      text.appendChild(span);
    });
  } else {
    text.textContent = label;
  }
  return text;
}

/** Replaces HTML labels (`foreignObject`) by SVG text, after inlining the SVG's own style rules. */
export function flattenForeignObjects(svg: string): string {
  if (!svg.includes('<foreignObject')) return svg;
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  if (doc.querySelector('parsererror')) return svg;
  inlineStyleSheets(doc);
  for (const fo of Array.from(doc.getElementsByTagName('foreignObject'))) {
    fo.replaceWith(textFor(doc, fo));
  }
  return new XMLSerializer().serializeToString(doc.documentElement);
}

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(url.startsWith('data:image/svg') ? 'Failed to load SVG as image' : 'Failed to load the image'));
    img.src = url;
  });
}

export function canvasToPng(canvas: HTMLCanvasElement): Promise<Uint8Array | null> {
  return new Promise((resolve) => {
    canvas.toBlob(async (blob) => {
      if (!blob || blob.size === 0) return resolve(null);
      resolve(new Uint8Array(await blob.arrayBuffer()));
    }, 'image/png');
  });
}

/** A diagram drawn at twice its display size over white, not yet encoded. */
export interface DrawnDiagram<T> {
  image: T;
  width: number;
  height: number;
}

/** Draws a diagram's SVG onto a canvas at twice its display size, over a white background. */
async function drawDiagram(svg: string): Promise<DrawnDiagram<HTMLCanvasElement>> {
  const natural = svgSize(svg);
  const sized = setRootSize(flattenForeignObjects(svg), natural.width, natural.height);
  const shown = displaySize(natural);
  const url = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(sized);
  const img = await loadImage(url);
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(shown.width * 2);
  canvas.height = Math.round(shown.height * 2);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('No drawing context');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
  return { image: canvas, width: shown.width, height: shown.height };
}

/** Draws a diagram's SVG as a PNG at twice its display size; null when it cannot be drawn. */
export async function diagramToPng(svg: string): Promise<PngPicture | null> {
  try {
    const drawn = await drawDiagram(svg);
    const data = await canvasToPng(drawn.image);
    if (!data) throw new Error('PNG encoding yielded nothing');
    return { data, width: drawn.width, height: drawn.height };
  } catch (err) {
    console.error('[export] SVG to PNG conversion failed:', err);
    return null;
  }
}

/**
 * Draws a diagram's SVG as `diagramToPng` does, but leaves the PNG encoding (the slow part, which
 * the engine does on the window's thread) to whoever takes the bitmap: the export worker.
 */
export async function diagramToBitmap(svg: string): Promise<DrawnDiagram<ImageBitmap> | null> {
  try {
    const drawn = await drawDiagram(svg);
    const image = await createImageBitmap(drawn.image);
    return { image, width: drawn.width, height: drawn.height };
  } catch (err) {
    console.error('[export] SVG to PNG conversion failed:', err);
    return null;
  }
}

/** A drawing encoded as PNG on the page, where no worker runs the export. */
export async function encodeOnPage(bitmap: ImageBitmap): Promise<Uint8Array | null> {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('No drawing context');
    ctx.drawImage(bitmap, 0, 0);
    return await canvasToPng(canvas);
  } finally {
    bitmap.close();
  }
}

// The exported HTML page: the prepared Markdown converted with marked, diagrams as the pictures
// the editor shows, vault images embedded as data addresses, formulas typeset, one style sheet.
import type { DiagramPictures } from './prepare';
import { bytesToBase64, imageMimeType, isInlineOrWebAddress, replaceDiagramBlocks, resolveImageAddress } from './prepare';

/** Reads a file's bytes (the shell's `read_file_bytes`). */
export type ReadBytes = (path: string) => Promise<ArrayLike<number>>;

export const KATEX_STYLESHEET = 'https://cdn.jsdelivr.net/npm/katex@0.16.38/dist/katex.min.css';

const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';

/** The element rules of the page and the printout, under `scope` (empty for the page). */
export function elementRules(scope: string): string {
  const s = (sel: string) =>
    sel
      .split(',')
      .map((part) => `${scope}${scope ? ' ' : ''}${part.trim()}`)
      .join(', ');
  return [
    `${s('h1, h2, h3, h4, h5, h6')} { margin-top: 1.5em; margin-bottom: 0.5em; }`,
    `${s('pre')} { background: #f5f5f5; padding: 1em; border-radius: 4px; overflow-x: auto; }`,
    `${s('code')} { background: #f0f0f0; padding: 0.2em 0.4em; border-radius: 3px; font-size: 0.9em; }`,
    `${s('pre code')} { background: none; padding: 0; }`,
    `${s('blockquote')} { border-left: 4px solid #ddd; margin: 1em 0; padding: 0.5em 1em; color: #666; }`,
    `${s('table')} { border-collapse: collapse; width: 100%; margin: 1em 0; }`,
    `${s('th, td')} { border: 1px solid #ddd; padding: 8px; text-align: left; }`,
    `${s('th')} { background: #f5f5f5; font-weight: 600; }`,
    `${s('img')} { max-width: 100%; max-height: 9in; width: auto; object-fit: contain; }`,
    `${s('.mermaid-diagram')} { text-align: center; margin: 1em 0; }`,
    `${s('.mermaid-diagram svg')} { max-width: 100%; height: auto; }`,
  ].join('\n');
}

export function printElementRules(scope: string): string {
  const s = (sel: string) =>
    sel
      .split(',')
      .map((part) => `${scope}${scope ? ' ' : ''}${part.trim()}`)
      .join(', ');
  return [
    `${s('h1, h2, h3, h4, h5, h6')} { break-after: avoid; }`,
    `${s('pre, table, blockquote')} { break-inside: avoid; page-break-inside: avoid; }`,
    `${s('p, li')} { orphans: 3; widows: 3; }`,
  ].join('\n');
}

export function pageStyle(): string {
  return [
    `body { max-width: 800px; margin: 2rem auto; padding: 0 1rem; font-family: ${FONT_STACK}; line-height: 1.6; color: #333; }`,
    elementRules(''),
    `@media print {\n${printElementRules('')}\n}`,
  ].join('\n');
}

export function wrapPage(body: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    '<title>Exported Document</title>',
    `<link rel="stylesheet" href="${KATEX_STYLESHEET}">`,
    `<style>\n${pageStyle()}\n</style>`,
    '</head>',
    '<body>',
    body,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

const PLACEHOLDER = (k: number) => `<!--MERMAID_PLACEHOLDER_${k}-->`;

/** Diagram blocks with a picture become placeholders; returns the text and each placeholder's markup. */
export function placeDiagrams(markdown: string, pictures: DiagramPictures): { text: string; markup: string[] } {
  const index = new Map<string, number>();
  const markup: string[] = [];
  const text = replaceDiagramBlocks(markdown, pictures, (key, svg) => {
    let k = index.get(key);
    if (k === undefined) {
      k = markup.length;
      index.set(key, k);
      markup.push(`<div class="mermaid-diagram">${svg}</div>`);
    }
    return PLACEHOLDER(k);
  });
  return { text, markup };
}

export function restoreDiagrams(html: string, markup: string[]): string {
  return html.replace(/(<p>)?<!--MERMAID_PLACEHOLDER_(\d+)-->(<\/p>)?/g, (whole, open, k: string, close) => {
    const m = markup[Number(k)];
    if (m === undefined) return whole;
    if (open && close) return m;
    return (open ?? '') + m + (close ?? '');
  });
}

/** Markdown to HTML with marked at its defaults (GitHub-flavoured), formulas typeset. */
export async function convertMarkdown(markdown: string): Promise<string> {
  const [{ Marked }, { mathExtension }] = await Promise.all([import('marked'), import('./htmlMath')]);
  const marked = new Marked(mathExtension);
  return marked.parser(marked.lexer(markdown));
}

const IMG_SRC = /(<img\b[^>]*?\ssrc=")([^"]*)(")/gi;

/** Every vault image of the HTML carried inside it as a data address; failures keep the address. */
export async function embedImages(html: string, vaultPath: string | null, readBytes: ReadBytes): Promise<string> {
  if (!vaultPath) return html;
  const found = [...html.matchAll(IMG_SRC)];
  const replaced = new Map<string, string>();
  for (const m of found) {
    const address = m[2];
    if (isInlineOrWebAddress(address) || replaced.has(address)) continue;
    try {
      const bytes = await readBytes(resolveImageAddress(decodeHtmlAttr(address), vaultPath));
      replaced.set(address, `data:${imageMimeType(address)};base64,${bytesToBase64(bytes)}`);
    } catch (err) {
      console.error('[export] Could not embed image: ', address, err);
    }
  }
  return html.replace(IMG_SRC, (whole, pre: string, address: string, post: string) => {
    const data = replaced.get(address);
    return data === undefined ? whole : pre + data + post;
  });
}

function decodeHtmlAttr(text: string): string {
  return text
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');
}

/** Steps 2 to 6 of the HTML export: the finished page, from the prepared Markdown. */
export async function buildHtmlPage(
  markdown: string,
  pictures: DiagramPictures,
  vaultPath: string | null,
  readBytes: ReadBytes,
): Promise<string> {
  const { text, markup } = placeDiagrams(markdown, pictures);
  const html = restoreDiagrams(await convertMarkdown(text), markup);
  return wrapPage(await embedImages(html, vaultPath, readBytes));
}

// Markdown to the exported page's HTML, before it is sanitised: marked at its defaults
// (GitHub-flavoured), formulas typeset, diagrams as the pictures the editor shows. Uses no DOM,
// so the export worker runs it as well as the page.
import type { MarkedExtension, Token } from 'marked';
import { lexInSegments } from './lexSegments';
import type { DiagramPictures } from './prepare';
import { replaceDiagramTokens } from './prepare';

/** Attribute text: markup characters as references, references already written kept. */
function escapeAttribute(text: string): string {
  return text
    .replace(/&(?!#\d{1,7};|#[xX][0-9a-fA-F]{1,6};|\w+;)/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/**
 * marked's image, with its alt text escaped: the converter writes alt text into the attribute as
 * it stands, so a quote in it would end the attribute and start another.
 */
const imageRenderer: MarkedExtension = {
  renderer: {
    image({ href, title, text, tokens }) {
      const alt = tokens ? this.parser.parseInline(tokens, this.parser.textRenderer) : text;
      let src: string;
      try {
        src = encodeURI(href).replace(/%25/g, '%');
      } catch {
        return escapeAttribute(alt);
      }
      const titled = title ? ` title="${escapeAttribute(title)}"` : '';
      return `<img src="${escapeAttribute(src)}" alt="${escapeAttribute(alt)}"${titled}>`;
    },
  },
};

/**
 * Markdown to HTML with marked at its defaults (GitHub-flavoured), formulas typeset, and every
 * diagram fence the editor shows a picture for (also inside quotes and list items) as that
 * picture; the others stay code.
 */
export async function convertMarkdown(markdown: string, pictures: DiagramPictures = new Map()): Promise<string> {
  return (await convertMarkdownChunks(markdown, pictures)).join('');
}

/**
 * HTML per chunk of the page: big enough to cost little, small enough to sanitise well within a
 * frame. Counted in the HTML, not the Markdown: a formula or a diagram is a few characters of
 * Markdown and thousands of HTML.
 */
export const CHUNK_CHARS = 12 * 1024;

/**
 * The same HTML as `convertMarkdown`, cut into chunks of about `chunkChars` characters of HTML
 * (one block can make a bigger one) at top-level blocks that each parse alone
 * as they would in the whole page: a cut falls only where the note's own HTML written so far has
 * closed every element it opened, and never between two top-level text blocks (marked joins
 * those into one paragraph).
 */
export async function convertMarkdownChunks(
  markdown: string,
  pictures: DiagramPictures = new Map(),
  chunkChars = CHUNK_CHARS,
): Promise<string[]> {
  const [{ Lexer, Marked }, { mathExtension }, { linkDefinitions }] = await Promise.all([
    import('marked'),
    import('./htmlMath'),
    import('./linkDefinitions'),
  ]);
  const marked = new Marked(linkDefinitions, mathExtension, imageRenderer);
  const tokens = lexInSegments(new Lexer(marked.defaults), markdown);
  replaceDiagramTokens(tokens, (key, token) => {
    const svg = pictures.get(key);
    if (svg === undefined) return undefined;
    return { type: 'html', block: true, pre: false, raw: token.raw, text: `<div class="mermaid-diagram">${svg}</div>\n` };
  });
  if (chunkChars === Infinity) return [marked.parser(tokens)];
  const chunks: string[] = [];
  let parts: string[] = [];
  let size = 0;
  let from = 0;
  const open = new OpenElements();
  // Each run of blocks up to a place where a cut may fall is converted alone; the runs are then
  // gathered into chunks by the size of their HTML.
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.raw.includes('<')) open.readToken(t);
    if (t.type === 'text' || !open.none()) continue;
    const html = marked.parser(tokens.slice(from, i + 1));
    from = i + 1;
    parts.push(html);
    size += html.length;
    if (size >= chunkChars) {
      chunks.push(parts.join(''));
      parts = [];
      size = 0;
    }
  }
  if (from < tokens.length) parts.push(marked.parser(tokens.slice(from)));
  if (parts.length > 0 || chunks.length === 0) chunks.push(parts.join(''));
  return chunks;
}

/** Elements that never hold content: no closing tag follows them. */
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const TAG = /<(\/?)([a-zA-Z][\w:-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

/**
 * Counts the elements the note's own HTML (raw blocks and inline tags) opened and has not closed
 * yet. A comment left open counts as an element left open: it would swallow what follows.
 */
class OpenElements {
  private depth = 0;

  none(): boolean {
    return this.depth === 0;
  }

  readToken(token: Token): void {
    const t = token as Token & { tokens?: Token[]; items?: Token[]; header?: unknown; rows?: unknown };
    if (t.type === 'html') this.readHtml(t.text);
    for (const inner of [t.tokens, t.items, t.header, ...(Array.isArray(t.rows) ? t.rows : [])]) {
      if (Array.isArray(inner)) for (const child of inner as Token[]) this.readToken(child);
    }
  }

  private readHtml(html: string): void {
    const text = html.replace(/<!--[\s\S]*?-->/g, '');
    const openComment = text.indexOf('<!--');
    for (const m of (openComment < 0 ? text : text.slice(0, openComment)).matchAll(TAG)) {
      const name = m[2].toLowerCase();
      if (VOID.has(name) || m[3]) continue;
      this.depth = m[1] ? Math.max(0, this.depth - 1) : this.depth + 1;
    }
    if (openComment >= 0) this.depth++;
  }
}

// The Word document of prepared Markdown: the converter's blocks shown as the editor shows them
// (diagrams as pictures, front matter out), formulas as equations, coloured text as coloured
// runs, only links a person may follow kept as links. Uses no DOM: the export worker runs it.
import { decodeHTML } from 'entities';
import { readColorSpan } from './colorSpan';
import { lexInSegments } from './lexSegments';
import { pictureFor, type DocxPicture, type PictureSources } from './docxImages';
import { replaceDiagramTokens } from './prepare';
import { isSafeLinkAddress } from './sanitize';

interface BlockToken {
  type: string;
  raw: string;
  text?: string;
  tokens?: unknown[];
}

/** A diagram's picture in place of its fence. */
const DIAGRAM_PICTURE = 'diagramPicture';

/**
 * The converter's blocks as the note shows them: every diagram fence with a picture (also in a
 * quote or a list item) becomes that picture, and front matter the editor wrote as HTML is left
 * out.
 */
export function showAsEditor(tokens: BlockToken[], diagramNames: ReadonlyMap<string, string>): void {
  replaceDiagramTokens(tokens, (key, token) => {
    const href = diagramNames.get(key);
    if (!href) return undefined;
    const image = { type: 'image', raw: `![Diagram](${href})`, href, text: 'Diagram', title: null, tokens: [] };
    return { type: DIAGRAM_PICTURE, raw: token.raw, text: image.raw, tokens: [image] } as BlockToken;
  });
  for (let i = tokens.length - 1; i >= 0; i--) {
    const t = tokens[i];
    if (t.type === 'html' && /^\s*<pre data-type="frontmatter"/i.test(t.text ?? '')) tokens.splice(i, 1);
  }
}

/** Top-level blocks converted between two progress reports. */
const PROGRESS_BLOCKS = 200;

/** What the Word export asks for the image addresses the note uses, and what it gets. */
export type PictureLoader = (hrefs: string[]) => Promise<Map<string, DocxPicture>>;

/**
 * Word document bytes of prepared Markdown whose pictures are loaded; `diagramNames` gives the
 * picture (a key of `pictures`) each diagram is shown as.
 */
export async function markdownToDocx(
  markdown: string,
  pictures: Map<string, DocxPicture>,
  diagramNames: ReadonlyMap<string, string> = new Map(),
  progress?: (done: number) => void,
): Promise<Uint8Array> {
  return convertToDocx(markdown, async () => pictures, diagramNames, progress, { dropMissing: false });
}

/**
 * Word document bytes of prepared Markdown. The note is read once: the image addresses its
 * tokens hold are loaded with `load`, and references without a picture are taken out of the text
 * (the converter would write their address as text), which is then read again.
 */
export async function convertToDocx(
  markdown: string,
  load: PictureLoader,
  diagramNames: ReadonlyMap<string, string> = new Map(),
  progress?: (done: number) => void,
  { dropMissing = true } = {},
): Promise<Uint8Array> {
  const { MarkdownDocx } = await import('markdown-docx');
  const { TextRun } = await import('docx');
  const { DefinitionTokenizer } = await import('./linkDefinitions');
  const { Lexer } = await import('marked');
  type BlockTokens = Parameters<InstanceType<typeof MarkdownDocx>['toBlocks']>[0];
  type BlockAttr = Parameters<InstanceType<typeof MarkdownDocx>['toBlocks']>[1];

  let pictures = new Map<string, DocxPicture>();
  // Every block list the converter renders passes here first, footnotes included. The
  // document's own list is rendered in runs of blocks, each reported as done. While the note is
  // only being read (`reading`), nothing is rendered.
  let depth = 0;
  let reading = false;
  class Converter extends MarkdownDocx {
    override toBlocks(tokens: BlockTokens, attr?: BlockAttr) {
      if (reading) return [];
      showAsEditor(tokens as unknown as BlockToken[], diagramNames);
      disarmLinks(tokens);
      decodeTextReferences(tokens);
      depth++;
      try {
        if (depth > 1 || !progress) return super.toBlocks(tokens, attr);
        const blocks: ReturnType<InstanceType<typeof MarkdownDocx>['toBlocks']> = [];
        for (let i = 0; i < tokens.length; i += PROGRESS_BLOCKS) {
          for (const block of super.toBlocks(tokens.slice(i, i + PROGRESS_BLOCKS), attr)) blocks.push(block);
          progress(Math.min(1, (i + PROGRESS_BLOCKS) / tokens.length));
        }
        return blocks;
      } finally {
        depth--;
      }
    }

    // Every picture is put in the store before rendering (below): the converter's own search
    // for image references misses those in list items and never sees the diagrams put in.
    override async downloadImageList(): Promise<never[]> {
      return [];
    }
  }
  const newConverter = (text: string) => {
    const converter = new Converter(text, {
      gfm: true,
      tokenizer: new DefinitionTokenizer(),
      math: { engine: 'katex' as const },
      ignoreImage: false,
      ignoreHtml: false,
      extensions: colorSpanExtensions(),
      // Struck text as plain strike-through: the converter's default red reads as a tracked deletion.
      theme: { del: undefined },
      imageAdapter: async (token: { href: string }) => pictures.get(token.href) ?? null,
    } as never);
    // A picture paragraph, unnumbered in a list item as the fence's code was.
    converter.addBlockRender(DIAGRAM_PICTURE, (render: InstanceType<typeof MarkdownDocx>, block: BlockToken, attr?: BlockAttr) =>
      render.toBlocks([{ type: 'paragraph', raw: block.raw, text: block.text ?? '', tokens: block.tokens ?? [] }] as BlockTokens, {
        ...attr,
        listNone: true,
      } as BlockAttr),
    );
    converter.addInlineRender('colorSpan', (_render: unknown, token: ColorSpanToken, attr?: RunAttr) => {
      const a = attr ?? {};
      return new TextRun({
        text: token.text,
        color: token.color ?? undefined,
        bold: token.bold || a.strong || a.bold || undefined,
        italics: token.italics || a.em || a.italics || undefined,
        strike: token.strike || a.del || a.strike || undefined,
      });
    });
    return converter;
  };

  // The converter reads the text with its own marked lexer (its footnote and formula rules in
  // it), always before its first wait: while it starts, that lexer reads a segment at a time, and
  // a text already read is not read again.
  const last: { read: { text: string; tokens: ReturnType<typeof lexInSegments> } | null } = { read: null };
  const withSegmentedLexer = <T>(start: () => T): T => {
    const lex = Object.getOwnPropertyDescriptor(Lexer.prototype, 'lex');
    Lexer.prototype.lex = function (this: InstanceType<typeof Lexer>, src: string) {
      if (last.read?.text === src) return last.read.tokens;
      last.read = { text: src, tokens: lexInSegments(this, src) };
      return last.read.tokens;
    };
    try {
      return start();
    } finally {
      if (lex) Object.defineProperty(Lexer.prototype, 'lex', lex);
    }
  };

  let converter = newConverter(markdown);
  reading = true;
  try {
    await withSegmentedLexer(() => converter.toSection());
  } finally {
    reading = false;
  }
  const references = last.read ? imagesOf(last.read.tokens) : [];
  pictures = await load([...new Set(references.map((r) => r.href))]);
  if (dropMissing) {
    const missing = missingReferences(references, pictures);
    if (missing.size > 0) converter = newConverter(withoutReferences(markdown, missing));
  }
  const store = (converter as unknown as { _imageStore: Map<string, DocxPicture> })._imageStore;
  for (const [href, picture] of pictures) store.set(href, { ...picture });
  const doc = await withSegmentedLexer(() => converter.toDocument());
  last.read = null;
  progress?.(1);
  return packDocx(doc);
}

/**
 * The document's files zipped at the fastest DEFLATE level: the XML compresses nearly as well,
 * in a fraction of the time the library's default level takes.
 */
async function packDocx(doc: import('docx').Document): Promise<Uint8Array> {
  const { Packer } = await import('docx');
  const compiler = (Packer as unknown as { compiler?: { compile(file: unknown): Map<string, unknown> } }).compiler;
  if (!compiler) return new Uint8Array(await (await Packer.toBlob(doc)).arrayBuffer());
  const { zipSync, strToU8 } = await import('fflate');
  const files: Record<string, Uint8Array> = {};
  for (const [path, data] of compiler.compile(doc)) {
    files[path] =
      typeof data === 'string'
        ? strToU8(data)
        : ArrayBuffer.isView(data)
          ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
          : new Uint8Array(data as ArrayBuffer);
  }
  return zipSync(files, { level: 1 });
}

interface LinkToken {
  type: string;
  href?: string;
  tokens?: LinkToken[];
  items?: LinkToken[];
  header?: LinkToken[] | boolean;
  rows?: LinkToken[][];
}

/**
 * Links whose address a person must not follow (script, file, data or unknown schemes) become
 * their plain text; web, mail and relative links stay links.
 */
export function disarmLinks(tokens: readonly unknown[]): void {
  eachToken(tokens, (t) => {
    if (t.type === 'link' && !isSafeLinkAddress(t.href ?? '')) {
      t.type = 'text';
      delete t.href;
    }
  });
}

/** Every token of the tree, children after their parent. */
function eachToken(tokens: readonly unknown[], visit: (token: LinkToken) => void): void {
  for (const t of tokens as LinkToken[]) {
    visit(t);
    // Table cells carry a boolean `header`; a table, the list of its header cells.
    for (const inner of [t.tokens, t.items, t.header, ...(Array.isArray(t.rows) ? t.rows : [])]) {
      if (Array.isArray(inner)) eachToken(inner, visit);
    }
  }
}

/**
 * Character references of the text ("&lt;", "&amp;", "&#65;") as the characters they stand for,
 * as a browser shows them: the converter would write them into the document as they stand.
 * Code keeps them, as in HTML.
 */
export function decodeTextReferences(tokens: readonly unknown[]): void {
  eachToken(tokens, (t) => {
    const leaf = t as LinkToken & { text?: string };
    if (t.type === 'text' && !t.tokens && leaf.text?.includes('&')) leaf.text = decodeReferences(leaf.text);
    // A line break inside a paragraph is read as a space, as a browser shows it; Word would
    // otherwise glue the lines' words together.
    if (t.type === 'text' && !t.tokens && leaf.text?.includes('\n')) leaf.text = leaf.text.replace(/[ \t]*\n[ \t]*/g, ' ');
  });
}

function decodeReferences(text: string): string {
  // As a browser reads references in text: also the legacy ones written without a semicolon.
  return decodeHTML(text);
}

interface RunAttr {
  strong?: boolean;
  bold?: boolean;
  em?: boolean;
  italics?: boolean;
  del?: boolean;
  strike?: boolean;
}

interface ColorSpanToken {
  type: 'colorSpan';
  raw: string;
  text: string;
  color: string | null;
  bold: boolean;
  italics: boolean;
  strike: boolean;
}

/** A marked inline tokenizer for colour spans, and where such a span may begin. */
export function colorSpanExtensions() {
  return {
    startInline: [
      (src: string) => {
        const i = src.indexOf('<span');
        return i < 0 ? undefined : i;
      },
    ],
    inline: [
      (src: string): ColorSpanToken | undefined => {
        const span = readColorSpan(src);
        return span ? { type: 'colorSpan', ...span } : undefined;
      },
    ],
  };
}

/** One image reference of the Markdown: its text as written and its address. */
export interface ImageReference {
  raw: string;
  href: string;
}

/** The image references of the Markdown (raw text and address), in order, table cells included. */
export async function imageReferences(markdown: string): Promise<ImageReference[]> {
  const [{ Lexer }, { DefinitionTokenizer }] = await Promise.all([import('marked'), import('./linkDefinitions')]);
  return imagesOf(lexInSegments(new Lexer({ gfm: true, tokenizer: new DefinitionTokenizer() }), markdown));
}

/** The image references among marked's tokens, in order, table cells and list items included. */
function imagesOf(tokens: readonly unknown[]): ImageReference[] {
  const images: ImageReference[] = [];
  const walk = (tokens: readonly unknown[]) => {
    for (const t of tokens as (LinkToken & { raw: string })[]) {
      if (t.type === 'image' && t.href !== undefined) images.push({ raw: t.raw, href: t.href });
      for (const inner of [t.tokens, t.items, t.header, ...(Array.isArray(t.rows) ? t.rows : [])]) {
        if (Array.isArray(inner)) walk(inner);
      }
    }
  };
  walk(tokens);
  return images;
}

/**
 * The Markdown without the given image references, in one pass: every occurrence of each of
 * their texts is taken out.
 */
export function withoutReferences(markdown: string, raws: ReadonlySet<string>): string {
  if (raws.size === 0) return markdown;
  // Every image reference begins with "![": only those places are tried, longest text first.
  const lengths = [...new Set([...raws].map((r) => r.length))].sort((a, b) => b - a);
  const parts: string[] = [];
  let copied = 0;
  let at = markdown.indexOf('![');
  while (at >= 0) {
    const length = lengths.find((n) => raws.has(markdown.substr(at, n)));
    if (length === undefined) {
      at = markdown.indexOf('![', at + 1);
      continue;
    }
    parts.push(markdown.slice(copied, at));
    copied = at + length;
    at = markdown.indexOf('![', copied);
  }
  parts.push(markdown.slice(copied));
  return parts.join('');
}

/**
 * Each distinct address's picture, loaded once and one after another, in the references' order;
 * addresses without a picture are left out of the map.
 */
export async function loadDistinct(
  hrefs: readonly string[],
  load: (href: string) => Promise<DocxPicture | null>,
): Promise<Map<string, DocxPicture>> {
  const pictures = new Map<string, DocxPicture>();
  const tried = new Set<string>();
  for (const href of hrefs) {
    if (tried.has(href)) continue;
    tried.add(href);
    const picture = await load(href);
    if (picture) pictures.set(href, picture);
  }
  return pictures;
}

/** The references whose address has no picture: the converter would write their address as text. */
export function missingReferences(references: readonly ImageReference[], pictures: ReadonlyMap<string, unknown>): Set<string> {
  return new Set(references.filter((r) => !pictures.has(r.href)).map((r) => r.raw));
}

/**
 * Loads each distinct image of the Markdown once. References without a picture are taken out of
 * the text: the converter would otherwise write their address as text into the document.
 */
export async function loadPictures(
  markdown: string,
  sources: PictureSources,
): Promise<{ markdown: string; pictures: Map<string, DocxPicture> }> {
  const references = await imageReferences(markdown);
  const pictures = await loadDistinct(
    references.map((r) => r.href),
    (href) => pictureFor(href, sources),
  );
  return { markdown: withoutReferences(markdown, missingReferences(references, pictures)), pictures };
}

// What every export shares: numbered citations with their reference list, the pictures the
// editor shows for its diagram blocks, vault image addresses and image types.
import type { Editor } from '@tiptap/core';
import type { BibEntry } from '../citations/bibEntry';
import { numberCitations } from '../citations/numbering';
import { vaultRelativePath } from '../editor/image/addresses';

/** The inputs of one export, taken when its menu item is chosen. */
export interface ExportInputs {
  markdown: string;
  library: readonly BibEntry[];
  vaultPath: string | null;
  editor: Editor | null;
  /** The note's file name, when it has one: the save dialogs propose it. */
  fileName?: string | null;
}

/** What an export tells the window while it runs. */
export interface ExportFeedback {
  /** On while the export works (not while the save dialog waits for the user), off when done. */
  busy(on: boolean): void;
  /** The share of the work done, from 0 to 1. */
  progress?(done: number): void;
  /** Cancels the export: it stops, writes nothing and says nothing. */
  signal?: AbortSignal;
}

/** The name a save dialog proposes: the note's own name with the export's extension. */
export function suggestedName(fileName: string | null | undefined, extension: string): string {
  const base = (fileName ?? '').replace(/\.(md|markdown)$/i, '').trim();
  return `${base || 'document'}.${extension}`;
}

/** From a diagram block's trimmed source to the SVG markup the editor shows for it. */
export type DiagramPictures = Map<string, string>;

export interface PreparedExport {
  markdown: string;
  pictures: DiagramPictures;
}

export function prepareExport(inputs: ExportInputs): PreparedExport {
  return {
    markdown: preparedMarkdown(inputs.markdown, inputs.library),
    pictures: collectDiagramPictures(inputs.editor),
  };
}

/** The Markdown an export converts: front matter out, citations numbered, references appended. */
export function preparedMarkdown(markdown: string, library: readonly BibEntry[]): string {
  return numberCitations(withoutFrontMatter(markdown), library);
}

/**
 * The note's Markdown, taken out of the inputs: an export that hands it to its worker keeps no
 * copy of a big note on the page while it runs.
 */
export function takeMarkdown(inputs: ExportInputs): string {
  const markdown = inputs.markdown;
  inputs.markdown = '';
  return markdown;
}

/**
 * The Markdown without the front matter that opens it (a first line "---" up to the next line
 * "---" or "...", as the editor reads it): it describes the note and is no part of its body.
 */
export function withoutFrontMatter(markdown: string): string {
  const lines = markdown.split('\n');
  if (lines[0]?.trim() !== '---') return markdown;
  for (let i = 1; i < lines.length; i++) {
    const t = lines[i].trim();
    if (t === '---' || t === '...') return lines.slice(i + 1).join('\n').replace(/^(?:[ \t]*\r?\n)+/, '');
  }
  return markdown;
}

/**
 * Walks the document's diagram blocks in order and pairs each non-empty source with the picture
 * its node view currently shows. Blocks without a picture (empty, failed, being edited) are left
 * out without disturbing the others.
 */
export function collectDiagramPictures(editor: Editor | null): DiagramPictures {
  const pictures: DiagramPictures = new Map();
  if (!editor) return pictures;
  const { state, view } = editor;
  state.doc.descendants((node, pos) => {
    if (node.type.name !== 'mermaidBlock') return true;
    const source = String(node.attrs.code ?? node.attrs.source ?? node.textContent ?? '').trim();
    if (!source) return false;
    let dom: Node | null = null;
    try {
      dom = view.nodeDOM(pos);
    } catch {
      dom = null;
    }
    const svg = dom instanceof Element ? dom.querySelector('.mermaid-block__rendered svg') : null;
    if (svg) pictures.set(source, withFontPinned(svg));
    return false;
  });
  return pictures;
}

/**
 * The picture's markup with the font it was measured in written on it: Mermaid sizes each label
 * box for the font the editor draws it in, and the picture inherits its font, so on a page with
 * other fonts the labels would be cut off at their boxes.
 */
function withFontPinned(svg: Element): string {
  const shown = svg.ownerDocument.defaultView?.getComputedStyle(svg);
  const copy = svg.cloneNode(true) as SVGElement;
  if (shown?.fontFamily && copy.style) {
    copy.style.fontFamily = shown.fontFamily;
    if (shown.fontSize) copy.style.fontSize = shown.fontSize;
  }
  return copy.outerHTML;
}

/** A fence the editor shows as a diagram: its info is the one word "mermaid", in any case. */
export function isDiagramFence(lang: string | undefined): boolean {
  return (lang ?? '').trim().toLowerCase() === 'mermaid';
}

interface BlockToken {
  type: string;
  lang?: string;
  text?: string;
  tokens?: BlockToken[];
  items?: BlockToken[];
}

/**
 * Calls `visit` for every diagram fence among marked's block tokens, also inside quotes and list
 * items; what it returns takes the fence's place (undefined keeps it).
 */
export function replaceDiagramTokens<T>(tokens: T[], visit: (key: string, token: T) => T | undefined): void {
  const list = tokens as unknown as BlockToken[];
  for (let i = 0; i < list.length; i++) {
    const t = list[i];
    if (t.type === 'code' && isDiagramFence(t.lang)) {
      const next = visit((t.text ?? '').trim(), t as unknown as T);
      if (next !== undefined) list[i] = next as unknown as BlockToken;
      continue;
    }
    if (t.tokens) replaceDiagramTokens(t.tokens as unknown as T[], visit);
    if (t.items) replaceDiagramTokens(t.items as unknown as T[], visit);
  }
}

const INLINE_OR_WEB = /^(https?|data|blob):/i;
const WEB = /^https?:/i;

/** Addresses used as they stand: web, data and blob addresses. */
export function isInlineOrWebAddress(address: string): boolean {
  return INLINE_OR_WEB.test(address);
}

export function isWebAddress(address: string): boolean {
  return WEB.test(address);
}

/**
 * The file an image address names: web/data/blob addresses unchanged, others taken relative to
 * the vault's root by the editor's own rule. Null for an address that climbs out of the vault:
 * an export reads no file from outside it.
 */
export function resolveImageAddress(address: string, vaultPath: string): string | null {
  if (isInlineOrWebAddress(address)) return address;
  const relative = vaultRelativePath(address);
  if (relative === null) return null;
  const sep = vaultPath.includes('\\') ? '\\' : '/';
  const rel = sep === '\\' ? relative.replace(/\//g, '\\') : relative;
  const base = vaultPath.endsWith(sep) ? vaultPath.slice(0, -1) : vaultPath;
  return `${base}${sep}${rel}`;
}

export type DocxImageType = 'jpg' | 'png' | 'gif' | 'bmp';

const IMAGE_TYPES: Record<string, { mime: string; docx: DocxImageType }> = {
  jpg: { mime: 'image/jpeg', docx: 'jpg' },
  jpeg: { mime: 'image/jpeg', docx: 'jpg' },
  gif: { mime: 'image/gif', docx: 'gif' },
  bmp: { mime: 'image/bmp', docx: 'bmp' },
  svg: { mime: 'image/svg+xml', docx: 'png' },
  webp: { mime: 'image/webp', docx: 'png' },
};
const OTHER_IMAGE = { mime: 'image/png', docx: 'png' as DocxImageType };

function extensionOf(address: string): string {
  const clean = address.split(/[?#]/)[0];
  const dot = clean.lastIndexOf('.');
  return dot < 0 ? '' : clean.slice(dot + 1).toLowerCase();
}

export function imageMimeType(address: string): string {
  return (IMAGE_TYPES[extensionOf(address)] ?? OTHER_IMAGE).mime;
}

export function docxImageType(address: string): DocxImageType {
  return (IMAGE_TYPES[extensionOf(address)] ?? OTHER_IMAGE).docx;
}

/** Standard Base64 with padding, in chunks so large images don't overflow the argument list. */
export function bytesToBase64(bytes: ArrayLike<number>): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    const part = Array.prototype.slice.call(bytes, i, i + chunk) as number[];
    binary += String.fromCharCode(...part);
  }
  return btoa(binary);
}

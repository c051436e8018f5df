// @vitest-environment jsdom
// An export shows what the editor shows: every text the editor draws for a note stands in the
// exported page and the Word document, in the same order, and every formula and diagram the
// editor draws is a formula or a picture there, never its source text. Checked for a note with
// every feature and for real-world notes (the round-trip corpus of the installed packages).
import { join } from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { registerFormulas } from '../extensions/math/register';
import { registerDiagrams } from '../extensions/diagrams/register';
import { registerCitations } from '../citations/register';
import { createEditorExtensions, editorFeatureOptions, getMarkdown, setMarkdown, registerImages } from '../editor';
import { collectMarkdown } from '../../test-support/markdown/corpus';
import { markdownToDocx, rasteriseDiagrams } from './exportDocx';
import { buildHtmlBody } from './htmlPage';
import { prepareExport } from './prepare';

registerImages();
registerFormulas();
registerDiagrams();
registerCitations();

const renderDiagram = vi.hoisted(() => vi.fn(async (code: string) => `<svg viewBox="0 0 80 40"><text>${code.length}</text></svg>`));
vi.mock('../extensions/diagrams/mermaid', async (original) => ({
  ...(await original<typeof import('../extensions/diagrams/mermaid')>()),
  renderDiagram,
}));

const PNG = new Uint8Array(
  Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'),
);

const EVERYTHING = `---
title: Front matter stays out
tags: [export]
---

# Quarterly report

Plain text with **bold**, *italic*, ~~struck~~, \`code\`, a [link](https://example.org) and
<span style="color:#f00">red words</span>; the energy is $E = mc^2$ here.

$$
\\int_0^1 x\\,dx = \\frac{1}{2}
$$

\`\`\`mermaid
graph TD
  A[Start] --> B{Decision}
\`\`\`

> A quoted thought
>
> \`\`\`mermaid
> graph LR
>   Q --> R
> \`\`\`

1. First step
2. Second step with a diagram:

   \`\`\`mermaid
   pie
     "Yes" : 3
   \`\`\`

- [ ] open task
- [x] done task

| Name | Value |
|---|---|
| alpha | $a^2$ |
| beta | 2 |

\`\`\`js
const answer = 42;
\`\`\`

***

Last line with a < b and a > c.
`;

/** The texts the editor draws, cut at every atom, and what it draws as formulas and pictures. */
function editorView(doc: PmNode) {
  const segments: string[] = [];
  const hidden: string[] = [];
  let formulas = 0;
  let diagrams = 0;
  const push = (text: string) => {
    const t = normalise(text);
    if (t) segments.push(t);
  };
  doc.descendants((node) => {
    const name = node.type.name;
    if (name === 'frontmatter') {
      hidden.push(...node.textContent.split('\n').map(normalise).filter(Boolean));
      return false;
    }
    // Raw HTML is shown as its source in the editor and drawn in the exports.
    if (name === 'htmlBlock') return false;
    if (name === 'mathInline' || name === 'mathBlock') formulas++;
    if (name === 'mermaidBlock' && String(node.attrs.code).trim()) diagrams++;
    if (!node.isTextblock) return true;
    let run = '';
    node.forEach((child) => {
      if (child.type.name === 'mathInline') formulas++;
      if (child.isText) run += child.text;
      else {
        push(run);
        run = '';
      }
    });
    push(run);
    return false;
  });
  return { segments, hidden, formulas, diagrams };
}

function normalise(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

/** The segments missing from `text`, searched in order. */
function missingInOrder(segments: string[], text: string): string[] {
  const missing: string[] = [];
  let at = 0;
  for (const s of segments) {
    const i = text.indexOf(s, at);
    if (i < 0) missing.push(s);
    else at = i + s.length;
  }
  return missing;
}

function htmlText(body: string) {
  const root = document.createElement('div');
  root.innerHTML = body;
  const formulas = root.querySelectorAll('math').length;
  const pictures = root.querySelectorAll('.mermaid-diagram > svg').length;
  for (const el of Array.from(root.querySelectorAll('math, .mermaid-diagram'))) el.replaceWith(' ');
  return { text: normalise(root.textContent ?? ''), formulas, pictures, codeBlocks: Array.from(root.querySelectorAll('pre code')).map((c) => c.textContent ?? '') };
}

function unzipEntry(zip: Uint8Array, name: string): string {
  const buf = Buffer.from(zip);
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  let at = buf.readUInt32LE(eocd + 16);
  for (let n = buf.readUInt16LE(eocd + 10); n > 0; n--) {
    const nameLen = buf.readUInt16LE(at + 28);
    const local = buf.readUInt32LE(at + 42);
    if (buf.toString('utf8', at + 46, at + 46 + nameLen) === name) {
      const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
      const data = buf.subarray(start, start + buf.readUInt32LE(at + 20));
      return (buf.readUInt16LE(at + 10) === 8 ? inflateRawSync(data) : data).toString('utf8');
    }
    at += 46 + nameLen + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
  }
  throw new Error(`${name} is not in the package`);
}

const XML_REFS: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function wordText(xml: string) {
  const formulas = (xml.match(/<m:oMath>/g) ?? []).length;
  const pictures = (xml.match(/<w:drawing>/g) ?? []).length;
  const prose = xml
    .replace(/<m:oMathPara>[\s\S]*?<\/m:oMathPara>|<m:oMath>[\s\S]*?<\/m:oMath>/g, ' ')
    .replace(/<w:br\/>|<w:tab\/>|<\/w:p>/g, '<w:t> </w:t>');
  const text = [...prose.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)]
    .map((m) => m[1].replace(/&(\w+);/g, (r, e: string) => XML_REFS[e] ?? r))
    .join('');
  return { text: normalise(text), formulas, pictures };
}

let editor: Editor;

beforeAll(() => {
  const element = document.createElement('div');
  document.body.appendChild(element);
  editor = new Editor({ element, extensions: createEditorExtensions(editorFeatureOptions()), content: '' });
});

afterAll(() => editor.destroy());

/** Opens the note as a file is opened and waits for its diagrams to be drawn. */
async function open(markdown: string) {
  setMarkdown(editor, markdown, { fromFile: true, emitUpdate: false });
  const view = editorView(editor.state.doc);
  await vi.waitFor(() => expect(editor.view.dom.querySelectorAll('.mermaid-block__rendered svg')).toHaveLength(view.diagrams));
  return view;
}

async function exports() {
  const prepared = prepareExport({ markdown: getMarkdown(editor), library: [], vaultPath: null, editor });
  const html = htmlText(await buildHtmlBody(prepared.markdown, prepared.pictures, null, async () => []));
  const { names, diagrams } = await rasteriseDiagrams(prepared.pictures, async () => ({ data: PNG, width: 80, height: 40 }));
  const pictures = new Map([...diagrams].map(([name, png]) => [name, { type: 'png' as const, ...png }]));
  const word = wordText(unzipEntry(await markdownToDocx(prepared.markdown, pictures, names), 'word/document.xml'));
  return { html, word };
}

describe('exports show what the editor shows', () => {
  it('a note with every feature: all text in order, formulas and diagrams drawn, front matter out', { timeout: 120_000 }, async () => {
    const view = await open(EVERYTHING);
    expect(view.diagrams).toBe(3);
    expect(view.formulas).toBe(3);
    const { html, word } = await exports();
    for (const out of [html, word]) {
      expect(missingInOrder(view.segments, out.text)).toEqual([]);
      expect(out.formulas).toBe(view.formulas);
      for (const line of view.hidden) expect(out.text).not.toContain(line);
      // No source shown for what the editor draws.
      expect(out.text).not.toMatch(/\$|mermaid|graph TD|graph LR|"Yes" : 3|\\int/);
    }
    expect(html.pictures).toBe(view.diagrams);
    expect(word.pictures).toBe(view.diagrams);
    expect(html.codeBlocks.map((c) => c.trim())).toEqual(['const answer = 42;']);
  });

  // Real-world notes: the same files the round-trip benchmark opens, one per package.
  const corpus = collectMarkdown(join(process.cwd(), 'node_modules'), 1).filter((_, i) => i % 6 === 0);

  it('real-world notes: every text the editor shows is in both exports, in order', { timeout: 900_000 }, async () => {
    expect(corpus.length).toBeGreaterThan(20);
    const failures: string[] = [];
    for (const file of corpus) {
      const view = await open(file.text);
      const { html, word } = await exports();
      for (const [label, out] of [['HTML', html], ['Word', word]] as const) {
        const missing = missingInOrder(view.segments, out.text);
        if (missing.length) failures.push(`${label} ${file.name}: ${missing.slice(0, 3).map((m) => JSON.stringify(m.slice(0, 80))).join(', ')}`);
        if (out.formulas !== view.formulas) failures.push(`${label} ${file.name}: ${out.formulas} formulas, the editor shows ${view.formulas}`);
      }
    }
    expect(failures).toEqual([]);
  });
});

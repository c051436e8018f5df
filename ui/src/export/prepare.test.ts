import { describe, expect, it } from 'vitest';
import {
  bytesToBase64,
  docxImageType,
  imageMimeType,
  prepareExport,
  replaceDiagramTokens,
  suggestedName,
  withoutFrontMatter,
  resolveImageAddress,
} from './prepare';
import type { BibEntry } from '../citations/bibEntry';

const entry = (citekey: string, title: string): BibEntry => ({
  citekey,
  type: 'article',
  title,
  author: 'Doe, Jane',
  year: '2020',
  fields: new Map(),
  raw: '',
});

describe('common preparation', () => {
  it('numbers citations and appends references only when the document cites', () => {
    const lib = [entry('doe2020', 'On Things')];
    const cited = prepareExport({ markdown: 'See [@doe2020].\n', library: lib, vaultPath: null, editor: null });
    expect(cited.markdown).toContain('[1]');
    expect(cited.markdown).toMatch(/References/);
    const plain = prepareExport({ markdown: 'No citations.\n', library: lib, vaultPath: null, editor: null });
    expect(plain.markdown).toBe('No citations.\n');
    expect(plain.pictures.size).toBe(0);
  });

  it('finds diagram fences at any depth, by the editor\'s rule for the info word', async () => {
    const { Lexer } = await import('marked');
    const md = [
      '```mermaid\ngraph TD\n  A-->B\n```',
      '```js\nx\n```',
      '~~~MERMAID  \n pie\n~~~',
      '```mermaid extra\nnot a diagram\n```',
      '> ```mermaid\n> quoted\n> ```',
      '- item\n\n  ```mermaid\n  listed\n    deeper\n  ```',
    ].join('\n\n');
    const tokens = new Lexer().lex(md);
    const keys: string[] = [];
    replaceDiagramTokens(tokens, (key) => {
      keys.push(key);
      return undefined;
    });
    expect(keys).toEqual(['graph TD\n  A-->B', 'pie', 'quoted', 'listed\n  deeper']);
  });

  it.each([
    ['---\ntitle: T\n---\n\nBody\n', 'Body\n'],
    ['---\r\ntitle: T\r\n---\r\n\r\nBody\r\n', 'Body\r\n'],
    ['---\ntitle: T\n...\nBody', 'Body'],
    ['---\nnever closed\n', '---\nnever closed\n'],
    ['Body\n\n---\nx\n---\n', 'Body\n\n---\nx\n---\n'],
  ])('front matter of %j is left out', (md, body) => {
    expect(withoutFrontMatter(md)).toBe(body);
  });

  it('numbers no citation written in the front matter', () => {
    const lib = [entry('doe2020', 'On Things')];
    const out = prepareExport({ markdown: '---\nsee: [@doe2020]\n---\nPlain.\n', library: lib, vaultPath: null, editor: null });
    expect(out.markdown).toBe('Plain.\n');
  });

  it.each([
    ['Meeting notes.md', 'html', 'Meeting notes.html'],
    ['Meeting notes.md', 'docx', 'Meeting notes.docx'],
    ['Draft.markdown', 'docx', 'Draft.docx'],
    ['v1.2 plan.md', 'html', 'v1.2 plan.html'],
    [null, 'html', 'document.html'],
    ['.md', 'docx', 'document.docx'],
  ])('the save dialog for %s proposes a .%s named %s', (name, ext, expected) => {
    expect(suggestedName(name, ext)).toBe(expected);
  });
});

describe('image addresses', () => {
  it.each([
    ['./assets/a%20b.png', '/v', '/v/assets/a b.png'],
    ['assets/x.png', '/v/', '/v/assets/x.png'],
    ['./assets/c.png', 'C:\\Notes', 'C:\\Notes\\assets\\c.png'],
    ['./assets/100%.png', '/v', '/v/assets/100%.png'],
    ['HTTPS://example.org/a.png', '/v', 'HTTPS://example.org/a.png'],
    ['data:image/png;base64,AA==', '/v', 'data:image/png;base64,AA=='],
    ['blob:xyz', '/v', 'blob:xyz'],
    ['/etc/passwd', '/v', '/v/etc/passwd'],
    ['assets/x/../y.png', '/v', '/v/assets/x/../y.png'],
  ])('%s in %s is %s', (address, vault, expected) => {
    expect(resolveImageAddress(address, vault)).toBe(expected);
  });

  it.each([
    ['../../.ssh/id_rsa', '/v'],
    ['%2e%2e/%2E%2E/.ssh/id_rsa', '/v'],
    ['./assets/../../x.png', '/v'],
    ['..%2f..%2fx.png', '/v'],
    ['/../x.png', '/v'],
    ['..\\..\\x.png', 'C:\\Notes'],
    ['assets/%00.png', '/v'],
  ])('%s leads out of the vault %s: no file', (address, vault) => {
    expect(resolveImageAddress(address, vault)).toBeNull();
  });

  it.each([
    ['a.JPG', 'image/jpeg', 'jpg'],
    ['a.jpeg', 'image/jpeg', 'jpg'],
    ['a.gif', 'image/gif', 'gif'],
    ['a.bmp', 'image/bmp', 'bmp'],
    ['a.svg', 'image/svg+xml', 'png'],
    ['a.webp', 'image/webp', 'png'],
    ['a.png', 'image/png', 'png'],
    ['noext', 'image/png', 'png'],
  ])('%s has MIME %s and Word type %s', (address, mime, docx) => {
    expect(imageMimeType(address)).toBe(mime);
    expect(docxImageType(address)).toBe(docx);
  });

  it('encodes Base64 with padding, also past one chunk', () => {
    expect(bytesToBase64([104, 105])).toBe('aGk=');
    const big = new Uint8Array(100_000).map((_, i) => i % 251);
    expect(Buffer.from(bytesToBase64(big), 'base64').equals(Buffer.from(big))).toBe(true);
  });
});

describe('the export job prepares the text it is given', () => {
  // The page hands the worker the note as the editor wrote it: front matter and citations are
  // the job's business, for the HTML page and the Word document alike.
  const note = '---\ntitle: Secret plan\n---\nSee [@doe2020].\n';
  const library = [entry('doe2020', 'On Things')];
  const host = { pictures: async () => new Map(), diagrams: async () => ({ names: new Map(), diagrams: new Map() }), progress: () => {} };

  it.each(['html', 'docx'] as const)('%s', async (kind) => {
    const { runJob } = await import('./jobs');
    const result =
      kind === 'html'
        ? await runJob({ kind, markdown: note, library, pictures: new Map() }, host)
        : await runJob({ kind, markdown: note, library }, host);
    const text =
      result.kind === 'html'
        ? result.chunks.join('')
        : new TextDecoder().decode((await import('fflate')).unzipSync(result.bytes)['word/document.xml']);
    expect(text).toContain('[1]');
    expect(text).toContain('On Things');
    expect(text).not.toContain('Secret plan');
  });
});

// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { BibEntry } from '../citations/bibEntry';
import { numberCitations } from '../citations/numbering';
import { buildHtmlPage, embedImages } from './htmlPage';
import { prepareExport } from './prepare';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { mountPrintRoot, PRINT_ROOT_ID, PRINT_STYLE_ID, printContent, printDocument } from './printDocument';
import { sanitizedBody } from './sanitize';

const png = [137, 80, 78, 71];

async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !condition(); i++) await settle();
  expect(condition()).toBe(true);
}

function fakeVault(files: Record<string, number[]>) {
  const reads: string[] = [];
  const readBytes = async (path: string) => {
    reads.push(path);
    const bytes = files[path];
    if (!bytes) throw new Error(`Failed to read file '${path}': No such file or directory`);
    return bytes;
  };
  return { reads, readBytes };
}

describe('the exported page', () => {
  it('is one page with its head, style rules and the converted body', async () => {
    const page = await buildHtmlPage('# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n', new Map(), null, fakeVault({}).readBytes);
    expect(page.startsWith('<!DOCTYPE html>\n<html lang="en">')).toBe(true);
    expect(page).toContain('<meta charset="UTF-8">');
    expect(page).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0">');
    expect(page).toContain('<title>Exported Document</title>');
    // Nothing is fetched: no style sheet, script or font from elsewhere.
    expect(page).not.toMatch(/<link|<script|https?:\/\//i);
    expect(page).toContain('max-width: 800px');
    expect(page).toContain('.mermaid-diagram svg { max-width: 100%; height: auto; }');
    expect(page).toContain('<h1>Title</h1>');
    expect(page).toContain('<table>');
  });

  it('reads link definitions as the editor does, a no-break space after the colon included', async () => {
    const md = 'See [#1], [#2] and [x].\n\n[#1]:\u00a0https://example.org/one\n[#2]: https://example.org/two "Two"\n[x]: <https://example.org/x>\n';
    const page = await buildHtmlPage(md, new Map(), null, fakeVault({}).readBytes);
    expect(page).toContain('<a href="https://example.org/two" title="Two">#2</a>');
    expect(page).toContain('<a href="https://example.org/x">x</a>');
    expect(page).toMatch(/<a href="[^"]*https:\/\/example\.org\/one">#1<\/a>/);
    expect(page).not.toContain('[#');
  });

  it('writes formulas as MathML only, inline ones inside their paragraph, and keeps coloured spans', async () => {
    const md = 'Euler: $e^{i\\pi}+1=0$ and <span style="color:#f00">red</span>.\n\n$$\n\\int_0^1 x\\,dx\n$$\n';
    const page = await buildHtmlPage(md, new Map(), null, fakeVault({}).readBytes);
    const doc = new DOMParser().parseFromString(page, 'text/html');
    const inline = doc.querySelector('p math');
    expect(inline?.getAttribute('display')).not.toBe('block');
    expect(inline?.closest('p')?.textContent).toMatch(/^Euler: .* and red\.$/);
    expect(doc.querySelector('.math-display math')?.getAttribute('display')).toBe('block');
    // One rendering of each formula: no KaTeX HTML layout beside the MathML.
    expect(doc.querySelectorAll('.katex-html')).toHaveLength(0);
    expect(doc.querySelectorAll('math')).toHaveLength(2);
    expect(page).not.toContain('$e^');
    expect(page).toContain('<span style="color:#f00">red</span>');
  });

  it('reads a "$$" line directly under text as part of the paragraph, as the editor does', async () => {
    const page = await buildHtmlPage('Text\n$$\nx\n$$\n\n$$\ny\n$$\n', new Map(), null, fakeVault({}).readBytes);
    const doc = new DOMParser().parseFromString(page, 'text/html');
    expect(doc.querySelector('p')?.textContent).toBe('Text\n$$\nx\n$$');
    expect(doc.querySelectorAll('.math-display math')).toHaveLength(1);
  });

  it('shows every diagram with a picture as that picture, also in quotes and list items; others stay code', async () => {
    const md = [
      'Before',
      '',
      '```mermaid\ngraph TD\nA-->B\n```',
      '',
      '```mermaid\nnot drawn\n```',
      '',
      '> Quoted:',
      '>',
      '> ```mermaid',
      '> graph TD',
      '> A-->B',
      '> ```',
      '',
      '1. Listed:',
      '',
      '   ```Mermaid',
      '   pie',
      '     "a" : 1',
      '   ```',
      '',
    ].join('\n');
    const pictures = new Map([
      ['graph TD\nA-->B', '<svg id="d1"></svg>'],
      ['pie\n  "a" : 1', '<svg id="d2"></svg>'],
    ]);
    const page = await buildHtmlPage(md, pictures, null, fakeVault({}).readBytes);
    const doc = new DOMParser().parseFromString(page, 'text/html');
    expect(doc.querySelectorAll('.mermaid-diagram > svg#d1')).toHaveLength(2);
    expect(doc.querySelector('blockquote .mermaid-diagram > svg#d1')).not.toBeNull();
    expect(doc.querySelector('li .mermaid-diagram > svg#d2')).not.toBeNull();
    expect(doc.querySelector('pre code')?.textContent?.trim()).toBe('not drawn');
    expect(page).not.toMatch(/graph TD|pie/);
  });

  it.each([
    ['opening the note', '---\ntitle: Secret plan\ntags: [a]\n---\n\n# Body\n', true],
    ['closed by dots', '---\ntitle: Secret plan\n...\n# Body\n', true],
    ['written as HTML further down', '# Body\n\n<pre data-type="frontmatter">title: Secret plan</pre>\n', true],
    ['not at the start: a rule and text', '# Body\n\n---\n\ntitle: Secret plan\n', false],
  ])('front matter %s is left out of the page', async (_, md, hidden) => {
    const { markdown } = prepareExport({ markdown: md, library: [], vaultPath: null, editor: null });
    const page = await buildHtmlPage(markdown, new Map(), null, fakeVault({}).readBytes);
    const text = new DOMParser().parseFromString(page, 'text/html').body.textContent ?? '';
    expect(text).toContain('Body');
    expect(text.includes('Secret plan')).toBe(!hidden);
  });

  it('embeds vault images, keeps web images, and logs the ones it cannot read', async () => {
    const vault = fakeVault({ '/v/assets/my pic.png': png });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const html =
      '<img src="./assets/my%20pic.png" alt="a"><img src="https://example.org/b.png"><img src="./assets/gone.png">';
    const body = sanitizedBody(html);
    await embedImages(body, '/v', vault.readBytes);
    const out = body.innerHTML;
    expect(out).toContain('src="data:image/png;base64,iVBORw=="');
    expect(out).toContain('src="https://example.org/b.png"');
    expect(out).toContain('src="./assets/gone.png"');
    expect(vault.reads).toEqual(['/v/assets/my pic.png', '/v/assets/gone.png']);
    expect(log).toHaveBeenCalledWith('[export] Could not embed image: ', './assets/gone.png', expect.any(Error));
    log.mockRestore();
  });

  it('embeds nothing without a vault', async () => {
    const vault = fakeVault({ '/v/a.png': png });
    const body = sanitizedBody('<img src="a.png">');
    await embedImages(body, null, vault.readBytes);
    expect(body.innerHTML).toBe('<img src="a.png">');
    expect(vault.reads).toEqual([]);
  });
});

describe('printing', () => {
  it('wraps every image so it is never split', () => {
    const host = document.createElement('div');
    host.appendChild(printContent('<p><img src="a.png"></p>'));
    expect(host.innerHTML).toBe(
      '<p><div style="break-inside:avoid;page-break-inside:avoid;overflow:hidden"><img src="a.png"></div></p>',
    );
  });

  it('lets no script, handler, script address or refresh into the page', () => {
    const body =
      '<p onclick="bad()">t</p><script>bad()</script><meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/x">' +
      '<a href="javascript:bad()">l</a><a href="https://ok.example/">ok</a><img src="x" onerror="bad()">';
    const host = document.createElement('div');
    host.appendChild(printContent(body));
    expect(host.querySelector('script, meta')).toBeNull();
    expect(host.innerHTML).not.toMatch(/onclick|onerror|javascript:|refresh/);
    expect(host.querySelector('a[href="https://ok.example/"]')).not.toBeNull();
  });

  it('keeps the print root until the shell says printing is over, then removes it and its style', async () => {
    const shell = new FakeShell().install();
    try {
      shell.hold('window.print');
      const printing = printDocument({ markdown: '# Title\n\nBody text.\n', library: [], vaultPath: null, editor: null });
      await until(() => shell.waiting('window.print') === 1);
      // The engine draws the pages after the dialog: the root and its style are still there.
      expect(document.getElementById(PRINT_ROOT_ID)?.getAttribute('aria-hidden')).toBe('true');
      expect(document.getElementById(PRINT_ROOT_ID)?.textContent).toContain('Body text.');
      expect(document.getElementById(PRINT_STYLE_ID)).not.toBeNull();
      shell.release('window.print');
      await printing;
      expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
      expect(document.getElementById(PRINT_STYLE_ID)).toBeNull();
    } finally {
      shell.uninstall();
    }
  });

  it('removes the print root when printing fails, and says so in the log', async () => {
    const shell = new FakeShell().install();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      shell.fail('window.print', () => 'Printing failed: no such printer');
      await printDocument({ markdown: 'x\n', library: [], vaultPath: null, editor: null });
      expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
      expect(document.getElementById(PRINT_STYLE_ID)).toBeNull();
      expect(error).toHaveBeenCalledWith('PDF export failed:', expect.anything());
    } finally {
      error.mockRestore();
      shell.uninstall();
    }
  });

  it('a clean-up run twice is harmless', () => {
    const { cleanup } = mountPrintRoot('<p>x</p>');
    cleanup();
    cleanup();
    expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
  });
});

describe('a hostile note', () => {
  const parse = (page: string) => new DOMParser().parseFromString(page, 'text/html');
  const scriptLike = (doc: Document) =>
    Array.from(doc.body.querySelectorAll('*')).flatMap((el) =>
      Array.from(el.attributes)
        .filter((a) => /^on/i.test(a.name) || /^\s*javascript:/i.test(a.value))
        .map((a) => `${el.localName} ${a.name}`),
    );

  it('exports alt text as text, a script link without its address and its own HTML without a refresh', async () => {
    const md =
      '![a" onerror="go()](./assets/a.png)\n\n[click](javascript:go()) and [web](https://example.org/)\n\n' +
      '<meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/x.html">\n\n' +
      '<details><summary>More</summary>kept <kbd>K</kbd></details>\n';
    const doc = parse(await buildHtmlPage(md, new Map(), '/v', fakeVault({ '/v/assets/a.png': png }).readBytes));
    const img = doc.querySelector('img')!;
    expect(img.getAttribute('alt')).toBe('a" onerror="go()');
    expect(img.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    expect(scriptLike(doc)).toEqual([]);
    expect(doc.body.querySelector('meta, script')).toBeNull();
    const links = Array.from(doc.querySelectorAll('a')).map((a) => [a.textContent, a.getAttribute('href')]);
    expect(links).toEqual([
      ['click', null],
      ['web', 'https://example.org/'],
    ]);
    expect(doc.querySelector('details summary')?.textContent).toBe('More');
    expect(doc.querySelector('details kbd')?.textContent).toBe('K');
  });

  it('lists hostile reference fields and unknown keys as text', async () => {
    const entry = (props: Partial<BibEntry>): BibEntry => ({
      citekey: 'k', type: 'article', title: '', author: '', year: '', fields: new Map(), raw: '', ...props,
    });
    const library = [
      entry({ citekey: 'img', title: '<img src=x onerror=go()>', author: 'Doe, J.', year: '2020' }),
      entry({ citekey: 'meta', title: 'T', journal: '<meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/x">' }),
      entry({ citekey: 'slash', title: '\\<b>bold\\</b> [x](javascript:go())', author: 'A & B &amp; C' }),
    ];
    const md = numberCitations('See [@img], [@meta], [@slash] and [@{<script>}].\n', library);
    const doc = parse(await buildHtmlPage(md, new Map(), null, fakeVault({}).readBytes));
    expect(doc.body.querySelector('img, meta, script, b')).toBeNull();
    expect(scriptLike(doc)).toEqual([]);
    const text = doc.body.textContent!;
    expect(text).toContain('[1] Doe, J.. <img src=x onerror=go()>. 2020.');
    expect(text).toContain('<meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/x');
    expect(text).toContain('[3] A & B &amp; C. \\<b>bold\\</b> [x](javascript:go()). n.d.');
    expect(text).toContain('[4] Missing reference: <script>');
  });

  it.each([
    '../../.ssh/id_rsa',
    '%2e%2e/%2e%2e/.ssh/id_rsa',
    './assets/../../secret.png',
    '..%2F..%2Fsecret.png',
    'assets/%2E%2E/%2E%2E/secret.png',
  ])('reads no image outside the vault: %s', async (address) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const vault = fakeVault({});
    const md = `![k](${address})\n\n<img src="${address}">\n`;
    const page = await buildHtmlPage(md, new Map(), '/home/u/vault', vault.readBytes);
    expect(vault.reads).toEqual([]);
    expect(page).not.toContain('data:');
    vi.restoreAllMocks();
  });
});

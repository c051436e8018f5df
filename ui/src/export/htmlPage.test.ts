// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { buildHtmlPage, embedImages, placeDiagrams, restoreDiagrams } from './htmlPage';
import { mountPrintRoot, PRINT_ROOT_ID, PRINT_STYLE_ID, sanitizedBody, wrapImages } from './printDocument';

const png = [137, 80, 78, 71];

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
    expect(page).toMatch(/<link rel="stylesheet" href="[^"]*katex@0\.16\.38[^"]*katex\.min\.css">/);
    expect(page).toContain('max-width: 800px');
    expect(page).toContain('.mermaid-diagram svg { max-width: 100%; height: auto; }');
    expect(page).toContain('<h1>Title</h1>');
    expect(page).toContain('<table>');
  });

  it('typesets formulas and keeps coloured spans', async () => {
    const md = 'Euler: $e^{i\\pi}+1=0$ and <span style="color:#f00">red</span>.\n\n$$\n\\int_0^1 x\\,dx\n$$\n';
    const page = await buildHtmlPage(md, new Map(), null, fakeVault({}).readBytes);
    expect(page).toContain('class="katex"');
    expect(page).toContain('katex-display');
    expect(page).not.toContain('$e^');
    expect(page).toContain('<span style="color:#f00">red</span>');
  });

  it('puts each diagram picture in place, also where the converter wrapped it in a paragraph', async () => {
    const md = 'Before\n\n```mermaid\ngraph TD\nA-->B\n```\n\n```mermaid\nnot drawn\n```\n\n```mermaid\ngraph TD\nA-->B\n```\n';
    const pictures = new Map([['graph TD\nA-->B', '<svg id="d1"></svg>']]);
    const { text, markup } = placeDiagrams(md, pictures);
    expect(markup).toEqual(['<div class="mermaid-diagram"><svg id="d1"></svg></div>']);
    expect(text.match(/MERMAID_PLACEHOLDER_0/g)).toHaveLength(2);
    expect(restoreDiagrams('<p><!--MERMAID_PLACEHOLDER_0--></p>', markup)).toBe(markup[0]);
    const page = await buildHtmlPage(md, pictures, null, fakeVault({}).readBytes);
    expect(page.match(/<svg id="d1">/g)).toHaveLength(2);
    expect(page).toContain('not drawn');
    expect(page).not.toContain('MERMAID_PLACEHOLDER');
  });

  it('embeds vault images, keeps web images, and logs the ones it cannot read', async () => {
    const vault = fakeVault({ '/v/assets/my pic.png': png });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const html =
      '<img src="./assets/my%20pic.png" alt="a"><img src="https://example.org/b.png"><img src="./assets/gone.png">';
    const out = await embedImages(html, '/v', vault.readBytes);
    expect(out).toContain('src="data:image/png;base64,iVBORw=="');
    expect(out).toContain('src="https://example.org/b.png"');
    expect(out).toContain('src="./assets/gone.png"');
    expect(vault.reads).toEqual(['/v/assets/my pic.png', '/v/assets/gone.png']);
    expect(log).toHaveBeenCalledWith('[export] Could not embed image: ', './assets/gone.png', expect.any(Error));
    log.mockRestore();
  });

  it('embeds nothing without a vault', async () => {
    const vault = fakeVault({ '/v/a.png': png });
    const html = '<img src="a.png">';
    expect(await embedImages(html, null, vault.readBytes)).toBe(html);
    expect(vault.reads).toEqual([]);
  });
});

describe('printing', () => {
  it('wraps every image so it is never split', () => {
    expect(wrapImages('<p><img src="a.png"></p>')).toBe(
      '<p><div style="break-inside:avoid;page-break-inside:avoid;overflow:hidden"><img src="a.png"></div></p>',
    );
  });

  it('lets no script, handler or script address into the page', () => {
    const page =
      '<html><head><script>bad()</script></head><body><p onclick="bad()">t</p><script>bad()</script>' +
      '<a href="javascript:bad()">l</a><a href="https://ok.example/">ok</a><img src="x" onerror="bad()"></body></html>';
    const host = document.createElement('div');
    host.appendChild(sanitizedBody(page));
    expect(host.querySelector('script')).toBeNull();
    expect(host.innerHTML).not.toMatch(/onclick|onerror|javascript:/);
    expect(host.querySelector('a[href="https://ok.example/"]')).not.toBeNull();
  });

  it('removes the print root and style after printing or a minute later, and twice is harmless', () => {
    vi.useFakeTimers();
    try {
      const first = mountPrintRoot('<html><body><p>x</p></body></html>');
      expect(document.getElementById(PRINT_ROOT_ID)?.getAttribute('aria-hidden')).toBe('true');
      expect(document.getElementById(PRINT_STYLE_ID)).not.toBeNull();
      first.arm();
      window.dispatchEvent(new Event('afterprint'));
      expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
      expect(document.getElementById(PRINT_STYLE_ID)).toBeNull();
      first.cleanup();

      const second = mountPrintRoot('<html><body><p>y</p></body></html>');
      second.arm();
      vi.advanceTimersByTime(59_999);
      expect(document.getElementById(PRINT_ROOT_ID)).not.toBeNull();
      vi.advanceTimersByTime(1);
      expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

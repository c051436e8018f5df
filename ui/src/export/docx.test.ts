// @vitest-environment happy-dom
import { inflateRawSync } from 'node:zlib';
import { describe, expect, it, vi } from 'vitest';
import { colorSpanExtensions, loadPictures, markdownToDocx, rasteriseDiagrams } from './exportDocx';
import { decodeDataAddress, pictureFor, type PictureSources } from './docxImages';
import { convertToDocx } from './docxConvert';

/** One file of a zip archive (the stored or deflated entries a .docx holds). */
function unzipEntry(zip: Uint8Array, name: string): string | null {
  const buf = Buffer.from(zip);
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  let at = buf.readUInt32LE(eocd + 16);
  for (let n = buf.readUInt16LE(eocd + 10); n > 0; n--) {
    const method = buf.readUInt16LE(at + 10);
    const size = buf.readUInt32LE(at + 20);
    const nameLen = buf.readUInt16LE(at + 28);
    const extra = buf.readUInt16LE(at + 30);
    const comment = buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    if (buf.toString('utf8', at + 46, at + 46 + nameLen) === name) {
      const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
      const data = buf.subarray(start, start + size);
      return (method === 8 ? inflateRawSync(data) : data).toString('utf8');
    }
    at += 46 + nameLen + extra + comment;
  }
  return null;
}

const PNG_BYTES = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

const sizes: Record<string, { width: number; height: number }> = {
  '/v/assets/wide.png': { width: 1248, height: 401 },
  '/v/assets/small.jpg': { width: 100, height: 50 },
};

function sources(overrides: Partial<PictureSources> = {}): PictureSources & { reads: string[] } {
  const reads: string[] = [];
  let lastPath = '';
  return {
    reads,
    diagrams: new Map(),
    vaultPath: '/v',
    readBytes: async (path) => {
      reads.push(path);
      lastPath = path;
      if (!sizes[path]) throw new Error('No such file or directory');
      return [1, 2, 3];
    },
    measure: async () => sizes[lastPath],
    toPng: async () => PNG_BYTES,
    ...overrides,
  };
}

describe('Word pictures', () => {
  it('scales a wide vault image to 624 and keeps a small one', async () => {
    expect(await pictureFor('./assets/wide.png', sources())).toMatchObject({ type: 'png', width: 624, height: 201 });
    expect(await pictureFor('assets/small.jpg', sources())).toMatchObject({ type: 'jpg', width: 100, height: 50 });
  });

  it.each([
    // SVG drawn at twice its place on the page; WebP at its own size.
    ['./assets/chart.svg', '/v/assets/chart.svg', 'image/svg+xml', { width: 1248, height: 624 }, [624, 312, 1248, 624]],
    ['./assets/small.svg', '/v/assets/small.svg', 'image/svg+xml', { width: 100, height: 40 }, [100, 40, 200, 80]],
    ['./assets/photo.webp', '/v/assets/photo.webp', 'image/webp', { width: 1248, height: 900 }, [624, 450, 624, 450]],
    ['data:image/webp;base64,AQID', null, 'image/webp', { width: 10, height: 20 }, [10, 20, 10, 20]],
  ] as const)('hands %s to Word as a PNG', async (address, path, mime, natural, [w, h, drawnW, drawnH]) => {
    if (path) sizes[path] = natural;
    const drawn: unknown[] = [];
    const s = sources({
      measure: async () => natural,
      toPng: async (bytes, type, width, height) => {
        drawn.push([Array.from(bytes), type, width, height]);
        return PNG_BYTES;
      },
    });
    const picture = await pictureFor(address, s);
    expect(picture).toEqual({ type: 'png', data: PNG_BYTES, width: w, height: h });
    expect(drawn).toEqual([[[1, 2, 3], mime, drawnW, drawnH]]);
  });

  it('leaves out an SVG or WebP picture it cannot draw', async () => {
    sizes['/v/assets/broken.svg'] = { width: 10, height: 10 };
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = sources({ toPng: async () => Promise.reject(new Error('Failed to load the image')) });
    expect(await pictureFor('./assets/broken.svg', s)).toBeNull();
    expect(log).toHaveBeenCalledWith('[export] Could not load image: ', './assets/broken.svg', expect.any(Error));
    log.mockRestore();
  });

  it('leaves out web images, and every vault image when no vault is open', async () => {
    const s = sources();
    expect(await pictureFor('https://example.org/a.png', s)).toBeNull();
    expect(await pictureFor('HTTP://example.org/a.png', s)).toBeNull();
    expect(await pictureFor('./assets/small.jpg', sources({ vaultPath: null }))).toBeNull();
    expect(s.reads).toEqual([]);
  });

  it('embeds an image carried in a data address', async () => {
    const s = sources({ measure: async () => ({ width: 2000, height: 1000 }) });
    const picture = await pictureFor('data:image/jpeg;base64,AQID', s);
    expect(picture).toMatchObject({ type: 'jpg', width: 624, height: 312 });
    expect(Array.from(picture!.data)).toEqual([1, 2, 3]);
    expect(decodeDataAddress('data:image/svg+xml,%3Csvg%2F%3E')?.mime).toBe('image/svg+xml');
  });

  it('logs an image it cannot read and leaves it out', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await pictureFor('./assets/missing.png', sources())).toBeNull();
    expect(log).toHaveBeenCalledWith('[export] Could not load image: ', './assets/missing.png', expect.any(Error));
    log.mockRestore();
  });

  it.each(['../../.ssh/id_rsa', '%2e%2e/%2e%2e/.ssh/id_rsa', './assets/../../secret.png', '..%2F..%2Fsecret.png'])(
    'reads no picture outside the vault: %s',
    async (address) => {
      const log = vi.spyOn(console, 'error').mockImplementation(() => {});
      const s = sources();
      expect(await pictureFor(address, s)).toBeNull();
      expect(s.reads).toEqual([]);
      expect(log).toHaveBeenCalledWith('[export] Could not load image: ', address, expect.any(Error));
      log.mockRestore();
    },
  );

  it('reads each distinct image once and takes out the references it has no picture for', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = sources();
    const md = '![a](./assets/small.jpg) ![w](https://example.org/x.png)\n\n![again](./assets/small.jpg)\n';
    const { markdown, pictures } = await loadPictures(md, s);
    expect(markdown).toBe('![a](./assets/small.jpg) \n\n![again](./assets/small.jpg)\n');
    expect([...pictures.keys()]).toEqual(['./assets/small.jpg']);
    expect(s.reads).toEqual(['/v/assets/small.jpg']);
    vi.restoreAllMocks();
  });
});

describe('diagrams for Word', () => {
  it('rasterises each distinct picture once and names them in order; failures get no name', async () => {
    const pictures = new Map([
      ['A', '<svg id="a"/>'],
      ['B', '<svg id="broken"/>'],
      ['C', '<svg id="c"/>'],
    ]);
    const converted: string[] = [];
    const toPng = async (svg: string) => {
      converted.push(svg);
      return svg.includes('broken') ? null : { data: PNG_BYTES, width: 624, height: 200 };
    };
    const out = await rasteriseDiagrams(pictures, toPng);
    expect(converted).toHaveLength(3);
    expect([...out.names]).toEqual([
      ['A', 'mermaid-diagram-0.png'],
      ['C', 'mermaid-diagram-1.png'],
    ]);
    expect([...out.diagrams.keys()]).toEqual(['mermaid-diagram-0.png', 'mermaid-diagram-1.png']);
  });

  it('numbers only the drawings that encode: one that fails to encode stays code and takes no number', async () => {
    const { nameDiagrams } = await import('./diagramPngs');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const drawings = [
      { key: 'A', drawn: { image: 'a', width: 10, height: 5 } },
      { key: 'undrawn', drawn: null },
      { key: 'B', drawn: { image: 'throws', width: 10, height: 5 } },
      { key: 'C', drawn: { image: 'empty', width: 10, height: 5 } },
      { key: 'D', drawn: { image: 'd', width: 20, height: 8 } },
    ];
    const out = await nameDiagrams(drawings, async (image) => {
      if (image === 'throws') throw new Error('no canvas');
      return image === 'empty' ? null : PNG_BYTES;
    });
    expect([...out.names]).toEqual([
      ['A', 'mermaid-diagram-0.png'],
      ['D', 'mermaid-diagram-1.png'],
    ]);
    expect(out.diagrams.get('mermaid-diagram-1.png')).toEqual({ data: PNG_BYTES, width: 20, height: 8 });
    expect(error).toHaveBeenCalledTimes(2);
    expect(String(error.mock.calls[0][0])).toContain('[export] SVG to PNG conversion failed:');
    error.mockRestore();
  });

  it('shows every diagram with a picture as a drawing, also in quotes and list items; others stay code', async () => {
    const png = new Uint8Array(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
    const md = [
      '```mermaid\nA\n```',
      '> quote\n>\n> ```mermaid\n> A\n> ```',
      '- item\n\n  ```mermaid\n  C\n  ```\n\n  ![pic](./assets/x.png)',
      '```mermaid\nno picture here\n```',
    ].join('\n\n');
    const pictures = new Map([
      ['mermaid-diagram-0.png', { type: 'png' as const, data: png, width: 100, height: 50 }],
      ['mermaid-diagram-1.png', { type: 'png' as const, data: png, width: 100, height: 50 }],
      ['./assets/x.png', { type: 'png' as const, data: png, width: 10, height: 10 }],
    ]);
    const names = new Map([
      ['A', 'mermaid-diagram-0.png'],
      ['C', 'mermaid-diagram-1.png'],
    ]);
    const xml = unzipEntry(await markdownToDocx(md, pictures, names), 'word/document.xml')!;
    expect(xml.match(/<w:drawing>/g)).toHaveLength(4);
    expect(xml).toContain('no picture here');
    expect(xml).not.toMatch(/>A<|>C<|\[!pic\]/);
    // The listed diagram belongs to its item, as its code did: it gets no number of its own.
    const paragraphs = xml.match(/<w:p>[\s\S]*?<\/w:p>|<w:p [\s\S]*?<\/w:p>/g) ?? [];
    expect(paragraphs.find((p) => p.includes('>item<'))).toContain('<w:numPr>');
    const listed = paragraphs.filter((p) => p.includes('<w:drawing>'))[2];
    expect(listed).not.toContain('<w:numPr>');
  });
});

describe('Word document', () => {
  it('keeps text around a coloured span, colours its run, and writes formulas as equations', async () => {
    const md =
      '# Report\n\nBefore <span style="color:#f00">**warm**</span> after.\n\nInline $a^2+b^2=c^2$ here.\n\n$$\nE = mc^2\n$$\n';
    const bytes = await markdownToDocx(md, new Map());
    const xml = unzipEntry(bytes, 'word/document.xml');
    expect(xml).not.toBeNull();
    expect(xml).toContain('Before ');
    expect(xml).toContain(' after.');
    expect(xml).toMatch(/<w:color w:val="ff0000"\/>[\s\S]*?<w:t[^>]*>warm<\/w:t>/i);
    expect(xml).toMatch(/<w:b\/>|<w:b w:val="true"\/>/);
    expect(xml).toContain('<m:oMath');
    expect(xml).not.toContain('&lt;span');
  });

  it('strikes text through without colouring it like a tracked deletion', async () => {
    const bytes = await markdownToDocx('Keep ~~this~~ and <span style="color:#00f">~~that~~</span>.\n', new Map());
    const styles = unzipEntry(bytes, 'word/styles.xml')!;
    const del = /<w:style [^>]*w:styleId="MdDel"[\s\S]*?<\/w:style>/.exec(styles)?.[0] ?? '';
    expect(del).toContain('<w:strike/>');
    expect(del).not.toContain('<w:color');
    const xml = unzipEntry(bytes, 'word/document.xml')!;
    expect(xml).not.toMatch(/<w:color w:val="(FF0000|ff0000)"\/>/);
    expect(xml).toMatch(/<w:strike\/>[\s\S]*?>this</);
  });

  it('writes character references as the characters a browser shows, and keeps them in code', async () => {
    const md = 'x &lt; 3 &amp;&amp; y &gt; 2 &copy; &#65; **&lt;b&gt;** `a &lt; b`\n\n| &lt; |\n|---|\n| &gt; |\n\n- item &amp; more\n';
    const xml = unzipEntry(await markdownToDocx(md, new Map()), 'word/document.xml')!;
    const text = [...xml.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => m[1]).join('|');
    expect(text).toContain('x &lt; 3 &amp;&amp; y &gt; 2 © A ');
    expect(text).toContain('|&lt;b&gt;|');
    expect(text).toContain('a &amp;lt; b');
    expect(text).toContain('item &amp; more');
    expect(text.replace('a &amp;lt; b', '')).not.toMatch(/&amp;(lt|gt|copy);/);
  });

  it('leaves out front matter the editor wrote as HTML', async () => {
    const xml = unzipEntry(await markdownToDocx('Body\n\n<pre data-type="frontmatter">title: Secret</pre>\n', new Map()), 'word/document.xml')!;
    expect(xml).toContain('Body');
    expect(xml).not.toContain('Secret');
  });

  it('puts a loaded picture into the document', async () => {
    const png = new Uint8Array(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
    const bytes = await markdownToDocx('![Diagram](mermaid-diagram-0.png)\n', new Map([
      ['mermaid-diagram-0.png', { type: 'png', data: png, width: 624, height: 312 }],
    ]));
    const xml = unzipEntry(bytes, 'word/document.xml')!;
    expect(xml).toContain('<w:drawing>');
    // 624 pixels at 9525 EMU each: the full text width.
    expect(xml).toContain('cx="5943600"');
  });

  it('asks once for the distinct images of the note as read, and leaves out those without a picture', async () => {
    const png = new Uint8Array(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
    const md =
      'Intro ![ok](./assets/ok.png) and ![gone](./assets/gone.png) end.\n\n' +
      '- item ![gone again](./assets/gone.png) tail\n- ![ok again](./assets/ok.png)\n\n' +
      '| cell |\n|---|\n| ![in table](./assets/table.png) |\n\n' +
      '`![in code](./assets/code.png)`\n';
    const asked: string[][] = [];
    const bytes = await convertToDocx(md, async (hrefs) => {
      asked.push(hrefs);
      return new Map([['./assets/ok.png', { type: 'png' as const, data: png, width: 10, height: 10 }]]);
    });
    expect(asked).toEqual([['./assets/ok.png', './assets/gone.png', './assets/table.png']]);
    const xml = unzipEntry(bytes, 'word/document.xml')!;
    expect(xml.match(/<w:drawing>/g)).toHaveLength(2);
    expect(xml).not.toMatch(/gone|table\.png/);
    for (const text of ['Intro', 'end.', 'tail', '![in code](./assets/code.png)']) expect(xml).toContain(text);
    // A whole package: Word reads none without its content types and relationships.
    for (const part of ['[Content_Types].xml', '_rels/.rels', 'word/_rels/document.xml.rels', 'word/styles.xml']) {
      expect(unzipEntry(bytes, part), part).toBeTruthy();
    }
  });

  it('keeps web, mail and relative links, and writes script and file links as their text', async () => {
    const md =
      '[web](https://example.org/) [mail](mailto:a@b.c) [note](other.md) [bad](javascript:go()) ' +
      '<javascript:alert(1)> [file](file:///etc/passwd)\n\n| [cell](javascript:cell()) |\n|---|\n| [row](vbscript:x) |\n\n' +
      '- [item](JavaScript:item())\n\n[ref][r]\n\n[r]: javascript:ref()\n';
    const bytes = await markdownToDocx(md, new Map());
    const rels = unzipEntry(bytes, 'word/_rels/document.xml.rels')!;
    const targets = [...rels.matchAll(/Target="([^"]*)"[^>]*TargetMode="External"/g)].map((m) => m[1]);
    expect(targets.sort()).toEqual(['https://example.org/', 'mailto:a@b.c', 'other.md']);
    const xml = unzipEntry(bytes, 'word/document.xml')!;
    for (const text of ['bad', 'file', 'cell', 'row', 'item', 'ref']) expect(xml).toContain(`>${text}<`);
  });

  it('reads a definition with a no-break space after its colon, and the definitions after it', async () => {
    const md = 'See [#1] and [#2].\n\n[#1]:\u00a0https://example.org/one\n[#2]: https://example.org/two\n';
    const bytes = await markdownToDocx(md, new Map());
    const rels = unzipEntry(bytes, 'word/_rels/document.xml.rels')!;
    expect(rels).toContain('Target="https://example.org/two"');
    const xml = unzipEntry(bytes, 'word/document.xml')!;
    expect(xml).not.toContain('[#');
    expect(xml).not.toContain('example.org');
  });

  it('tells the converter where a colour span may begin', () => {
    const ext = colorSpanExtensions();
    expect(ext.startInline[0]('plain text <span style="color:#fff">x</span>')).toBe(11);
    expect(ext.startInline[0]('no span')).toBeUndefined();
    expect(ext.inline[0]('<span style="color:#fff">x</span> tail')).toMatchObject({ type: 'colorSpan', text: 'x', color: 'ffffff' });
  });
});

describe('pictures of a big note', () => {
  it('takes every reference without a picture out in one pass, longest text first', async () => {
    const { withoutReferences } = await import('./docxConvert');
    const cases: [string, string[], string][] = [
      ['a ![x](m.png) b ![x](m.png) c', ['![x](m.png)'], 'a  b  c'],
      ['![x](m.png)![x](m.png.png)', ['![x](m.png)', '![x](m.png.png)'], ''],
      ['keep ![y](ok.png) drop ![z](gone.png)', ['![z](gone.png)'], 'keep ![y](ok.png) drop '],
      ['no images ! [at all]', ['![q](r)'], 'no images ! [at all]'],
    ];
    for (const [markdown, raws, expected] of cases) expect(withoutReferences(markdown, new Set(raws))).toBe(expected);
  });

  it('loads an image that sits in a table cell', async () => {
    const s = sources();
    const { pictures } = await loadPictures('| a | b |\n|---|---|\n| ![s](./assets/small.jpg) | x |\n', s);
    expect([...pictures.keys()]).toEqual(['./assets/small.jpg']);
  });

  it('writes the document bytes as the JSON array the shell takes, across slice boundaries', async () => {
    const { bytesAsJsonArray } = await import('./exportDocx');
    for (const length of [0, 1, 65_536, 65_537, 200_000]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 7) % 256);
      expect(await bytesAsJsonArray(bytes)).toBe(JSON.stringify(Array.from(bytes)));
    }
  });

  it('stops at once when cancelled', async () => {
    const { bytesAsJsonArray } = await import('./exportDocx');
    const { runExportJob } = await import('./exportJob');
    const { ExportCancelled } = await import('./slices');
    const controller = new AbortController();
    controller.abort();
    await expect(bytesAsJsonArray(new Uint8Array(10), controller.signal)).rejects.toBeInstanceOf(ExportCancelled);
    await expect(runExportJob({ kind: 'html', markdown: '# x', library: [], pictures: new Map() }, { signal: controller.signal })).rejects.toBeInstanceOf(
      ExportCancelled,
    );
  });
});

// Export as a person uses it: the toolbar's export menu writes a self-contained HTML page and a
// Word document of the open note (formulas typeset, the vault image carried inside, citations
// numbered with a reference list), and prints through the system print dialog, leaving nothing
// behind in the page.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateRawSync } from 'node:zlib';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, ensureDisplay, stopDisplay, waitForWrittenFile } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

// A 2×1 red PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAeBwH/1rT7QQAAAABJRU5ErkJggg==',
  'base64',
);

// A 3×2 blue SVG and a 1×1 WebP: Word cannot show either as it stands.
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><rect width="30" height="20" fill="#00f"/></svg>';
const WEBP = Buffer.from('UklGRiQAAABXRUJQVlA4IBgAAAAwAQCdASoBAAEAAwA0JaQAA3AA/vuUAAA=', 'base64');

const NOTE = `---
title: Hidden front matter
---

# Field report

The energy is $E = mc^2$ as [@doe2020] showed, ~~not~~ as guessed.

![red dot](./assets/red%20dot.png)

Some <span style="color:#f00">warm</span> words.

> A quoted flow:
>
> \`\`\`mermaid
> graph TD
>   A[Start] --> B{Decision}
>   B --> C[Cancel]
> \`\`\`

1. A listed chart:

   \`\`\`mermaid
   graph LR
     X[Proposal] --> Y[Approval]
   \`\`\`

![blue box](./assets/box.svg) ![tiny](./assets/tiny.webp)

Done.
`;

const BIB = `@article{doe2020,
  author = {Doe, Jane},
  title = {On Light},
  journal = {Journal of Things},
  year = {2020}
}
`;

/** One file of a zip archive. */
function unzipEntry(zip, name, encoding = 'utf8') {
  let eocd = zip.length - 22;
  while (eocd >= 0 && zip.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  let at = zip.readUInt32LE(eocd + 16);
  for (let n = zip.readUInt16LE(eocd + 10); n > 0; n--) {
    const nameLen = zip.readUInt16LE(at + 28);
    const next = at + 46 + nameLen + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    if (zip.toString('utf8', at + 46, at + 46 + nameLen) === name) {
      const local = zip.readUInt32LE(at + 42);
      const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
      const data = zip.subarray(start, start + zip.readUInt32LE(at + 20));
      return (zip.readUInt16LE(at + 10) === 8 ? inflateRawSync(data) : data).toString(encoding);
    }
    at = next;
  }
  return null;
}


describe('export menu', () => {
  let s;
  let work;
  let htmlOut;
  let docxOut;
  let answers;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'dravo-export-'));
    const vault = join(work, 'vault');
    mkdirSync(join(vault, 'assets'), { recursive: true });
    writeFileSync(join(vault, 'assets', 'red dot.png'), PNG);
    writeFileSync(join(vault, 'assets', 'box.svg'), SVG);
    writeFileSync(join(vault, 'assets', 'tiny.webp'), WEBP);
    writeFileSync(join(vault, 'references.bib'), BIB);
    writeFileSync(join(vault, 'Report.md'), NOTE);
    htmlOut = join(work, 'out', 'report.html');
    docxOut = join(work, 'out', 'report.docx');
    mkdirSync(join(work, 'out'));
    answers = join(work, 'answers.json');
    writeFileSync(answers, JSON.stringify({ save: [htmlOut, docxOut] }));
    s = await Session.start({ args: [join(vault, 'Report.md')], env: { DRAVO_TEST_DIALOGS: answers } });
    await s.waitFor(
      `const el = document.querySelector('.ProseMirror');
       return el && el.textContent.includes('Field report') && document.querySelector('[title="Export document"]')
         && document.querySelectorAll('.mermaid-block__rendered svg').length === 2`,
      { timeoutMs: 30000 },
    );
  });

  /** The texts the editor shows, block by block, cut where a formula, diagram or other atom sits. */
  function editorSegments() {
    return s.exec(`
      const out = [];
      const blocks = document.querySelectorAll('.ProseMirror :is(p, h1, h2, h3, h4, h5, h6, pre:not(.frontmatter))');
      for (const block of blocks) {
        if (block.closest('[contenteditable="false"]')) continue;
        let run = '';
        const flush = () => { const t = run.replace(/\\s+/g, ' ').trim(); if (t) out.push(t); run = ''; };
        const walk = (node) => {
          for (const child of node.childNodes) {
            if (child.nodeType === 3) run += child.data;
            else if (child.nodeType === 1 && child.getAttribute('contenteditable') === 'false') flush();
            else if (child.nodeType === 1) walk(child);
          }
        };
        walk(block);
        flush();
      }
      return out;`);
  }

  function missingInOrder(segments, text) {
    const flat = text.replace(/\s+/g, ' ');
    const missing = [];
    let at = 0;
    for (const seg of segments) {
      const i = flat.indexOf(seg, at);
      if (i < 0) missing.push(seg);
      else at = i + seg.length;
    }
    return missing;
  }

  /** What the scripted dialogs were asked, in order. */
  function dialogCalls(kind) {
    return readFileSync(`${answers}.log`, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((call) => call.kind === kind);
  }

  after(async () => {
    if (s) await s.stop();
    stopDisplay();
  });

  async function choose(label) {
    await s.click('[title="Export document"]');
    await s.find(`//button[contains(@class,"toolbar__dropdown-item")][.="${label}"]`);
    await s.exec(
      `[...document.querySelectorAll('.toolbar__dropdown-item')].find((b) => b.textContent === arguments[0]).click()`,
      [label],
    );
  }

  it('writes a self-contained HTML page of the note', async () => {
    await s.screenshot(join(shots, 'export-note.png'));
    await choose('Export as HTML');
    const page = (await waitForWrittenFile(htmlOut)).toString('utf8');
    assert.match(page, /^<!DOCTYPE html>/);
    assert.match(page, /<h1>Field report<\/h1>/);
    assert.match(page, /class="katex"/, 'the formula is typeset');
    assert.match(page, /<img src="data:image\/png;base64,iVBORw0KGgo[^"]*" alt="red dot">/);
    assert.match(page, /\[1\]/, 'the citation is numbered');
    assert.match(page, /References/);
    assert.match(page, /On Light/);
    assert.match(page, /<span style="color: ?(#f00|rgb\(255, 0, 0\));?">warm<\/span>/);
    // Offline: nothing to fetch, each formula once (MathML), the inline one inside its sentence.
    assert.doesNotMatch(page, /<link|<script|cdn\.|katex-html/i);
    assert.match(page, /<p>The energy is <span class="katex"><math[^>]*>(?:(?!display="block")[\s\S])*?<\/math><\/span> as \[1\]/);
    // Both diagrams, the quoted and the listed one, as the editor's pictures; no front matter.
    assert.equal(page.match(/<div class="mermaid-diagram"[^>]*><svg/g)?.length, 2);
    assert.match(page, /<blockquote>[\s\S]*class="mermaid-diagram"[\s\S]*<\/blockquote>/);
    assert.doesNotMatch(page, /graph TD|Hidden front matter/);
    const text = await s.exec(
      `const d = new DOMParser().parseFromString(arguments[0], 'text/html');
       d.querySelectorAll('math, .mermaid-diagram').forEach((e) => e.replaceWith(' '));
       return d.body.textContent;`,
      [page],
    );
    assert.deepEqual(missingInOrder(await editorSegments(), text), [], 'every text the editor shows is in the page, in order');
    // The dialog proposed the note's own name, and the window said where the file went.
    assert.equal(dialogCalls('save')[0].args.defaultPath, 'Report.html');
    await s.waitFor(`return document.querySelector('.export-notice')?.textContent === 'Exported to ' + arguments[0]`, {
      args: [htmlOut],
    });
    await s.screenshot(join(shots, 'export-done.png'));
  });

  it('writes a Word document with an equation, the picture and the coloured run', async () => {
    await choose('Export as DOCX');
    const zip = await waitForWrittenFile(docxOut);
    assert.equal(zip.toString('latin1', 0, 2), 'PK');
    const xml = unzipEntry(zip, 'word/document.xml');
    assert.ok(xml, 'the package holds the document part');
    assert.match(xml, /<m:oMath/);
    assert.match(xml, /<w:drawing>/);
    assert.match(xml, /<w:color w:val="ff0000"\/>/);
    assert.match(xml, /On Light/);
    // Pictures Word can show: the PNG, the SVG and WebP drawn as PNG, and both diagrams.
    assert.equal(xml.match(/<w:drawing>/g)?.length, 5);
    const rels = unzipEntry(zip, 'word/_rels/document.xml.rels');
    const media = [...rels.matchAll(/Target="(media\/[^"]+)"/g)].map((m) => `word/${m[1]}`);
    assert.equal(media.length, 5);
    for (const name of media) assert.match(name, /\.png$/, `${name} is a PNG`);
    // The diagrams' PNGs (encoded in the export worker) are whole pictures at twice their size.
    const sizes = media.map((name) => {
      const png = unzipEntry(zip, name, 'latin1');
      assert.equal(png.slice(1, 4), 'PNG', `${name} holds PNG data`);
      return Buffer.from(png.slice(16, 24), 'latin1').readUInt32BE(0);
    });
    assert.ok(sizes.filter((w) => w > 100).length >= 2, `two diagrams drawn at twice their size: widths ${sizes}`);
    assert.doesNotMatch(xml, /Hidden front matter|graph TD/);
    // Struck through, not red like a tracked deletion.
    const styles = unzipEntry(zip, 'word/styles.xml');
    assert.doesNotMatch(/w:styleId="MdDel"[\s\S]*?<\/w:style>/.exec(styles)[0], /<w:color/);
    const text = xml
      .replace(/<m:oMathPara>[\s\S]*?<\/m:oMathPara>|<m:oMath>[\s\S]*?<\/m:oMath>/g, '<w:t> </w:t>')
      .replace(/<\/w:p>/g, '<w:t> </w:t>')
      .match(/<w:t(?: [^>]*)?>[^<]*<\/w:t>/g)
      .map((t) => t.replace(/<[^>]+>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&'))
      .join('');
    assert.deepEqual(missingInOrder(await editorSegments(), text), [], 'every text the editor shows is in the document, in order');
    assert.equal(dialogCalls('save')[1].args.defaultPath, 'Report.docx');
    await s.waitFor(`return document.querySelector('.export-notice')?.textContent === 'Exported to ' + arguments[0]`, {
      args: [docxOut],
    });
    // Busy state ends once the file is written.
    await s.waitFor(`return document.querySelector('[title="Export document"]').getAttribute('aria-busy') === 'false'`);
  });

  it('prints through the system dialog and removes its print root afterwards', async () => {
    await choose('Print / PDF');
    await s.waitFor(`return !!document.getElementById('dravo-print-root')`, { timeoutMs: 30000 });
    const display = await ensureDisplay();
    const env = { ...process.env, DISPLAY: display };
    let dialog = '';
    for (let i = 0; i < 150 && !dialog; i++) {
      try {
        dialog = execFileSync('xdotool', ['search', '--name', '^Print$'], { env }).toString().trim();
      } catch {
        await sleep(100);
      }
    }
    assert.ok(dialog, 'the system print dialog appeared');
    execFileSync('import', ['-window', 'root', join(shots, 'export-print-dialog.png')], { env });
    const root = await s.exec(`return document.getElementById('dravo-print-root').innerHTML`);
    assert.match(root, /Field report/);
    assert.doesNotMatch(root, /<script/i);
    execFileSync('xdotool', ['windowfocus', '--sync', dialog.split('\n')[0], 'key', '--clearmodifiers', 'Escape'], { env });
    await s.waitFor(
      `return !document.getElementById('dravo-print-root') && !document.getElementById('dravo-print-style')`,
      { timeoutMs: 30000 },
    );
  });
});

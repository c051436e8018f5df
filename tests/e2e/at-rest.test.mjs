// A note open and nothing happening: the window shows it, and a plain note brings in none of the
// optional features' code, which a note that uses one of them loads when it is opened.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Session, scratchHome, stopDisplay } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

// What each optional feature's own code is called in the built page.
const FEATURE_CHUNKS = [
  ['formulas', /\/(katex|katexModule|mathlive\.min)-/],
  ['diagrams', /\/(mermaid\.core|mermaid-parser\.core|cytoscape\.esm)-/],
  ['bibliographies', /\/(bibtexReader|ris|cslJson)-/],
  ['Word export', /\/(exportJob|exportWorker)-/],
];

/** The page's scripts and style sheets fetched so far (the entry and every chunk preloaded on demand). */
const loadedAssets = `return [...document.querySelectorAll('script[src], link[href]')].map((e) => e.src || e.href)`;

describe('at rest with a note open', () => {
  let work;
  let s;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'dravo-at-rest-'));
    const vault = join(work, 'vault');
    mkdirSync(vault);
    writeFileSync(
      join(vault, 'plain.md'),
      '# Plain\n\nSome *text*, a [link](https://example.com) and `code`.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n',
    );
    writeFileSync(join(vault, 'formula.md'), '# Formula\n\nEnergy: $E = mc^2$\n');
    const home = scratchHome();
    s = await Session.start({ env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share') }, args: [join(vault, 'plain.md')] });
    await s.waitFor(`return document.querySelector('.ProseMirror')?.textContent.includes('Some text')`, { timeoutMs: 30000 });
  });

  after(async () => {
    await s?.stop();
    stopDisplay();
    rmSync(work, { recursive: true, force: true });
  });

  it('the window shows the note as the X server sees it', async () => {
    // The engine paints without its compositor; the screen itself, not the engine's snapshot,
    // shows whether the note got drawn.
    const file = join(shots, 'at-rest-window.png');
    execFileSync('import', ['-window', 'root', file], { env: s.env });
    const colours = Number(execFileSync('identify', ['-format', '%k', file], { encoding: 'utf8' }));
    assert.ok(colours > 50, `the screen shows more than a blank window (${colours} colours)`);
  });

  it('a plain note loads none of the optional features, a formula loads its own', async () => {
    const plain = await s.exec(loadedAssets);
    for (const [feature, chunk] of FEATURE_CHUNKS) {
      assert.deepEqual(plain.filter((url) => chunk.test(url)), [], `${feature} not loaded by a plain note`);
    }
    await s.exec(`[...document.querySelectorAll('.sidebar__file')].find((b) => b.title.endsWith('formula.md')).click()`);
    await s.waitFor(`return document.querySelector('.ProseMirror .katex, .ProseMirror [data-type*="math"]')`, { timeoutMs: 30000 });
    const withFormula = await s.exec(loadedAssets);
    assert.ok(withFormula.some((url) => FEATURE_CHUNKS[0][1].test(url)), 'the formula brought in the formulas code');
    for (const [feature, chunk] of FEATURE_CHUNKS.slice(1)) {
      assert.deepEqual(withFormula.filter((url) => chunk.test(url)), [], `${feature} still not loaded`);
    }
  });
});

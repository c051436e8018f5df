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

after(() => stopDisplay());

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
    rmSync(work, { recursive: true, force: true });
  });

  it('the window shows the note as the X server sees it', async () => {
    // The screen itself, not the engine's snapshot, shows whether the note got drawn.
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

describe('a vault of a thousand notes', () => {
  let work;
  let s;
  const last = () => join(work, 'vault', 'folder-19', 'note-0999.md');

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'dravo-big-tree-'));
    // The note opened from the command line lies in the vault's top folder, which makes that the vault.
    for (let i = 0; i < 1000; i++) {
      const folder = i === 0 ? join(work, 'vault') : join(work, 'vault', `folder-${String(i % 20).padStart(2, '0')}`);
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, `note-${String(i).padStart(4, '0')}.md`), `# Note ${i}\n\nText of note ${i}.\n`);
    }
    // A long flat folder beside them: its rows come in blocks too.
    mkdirSync(join(work, 'vault', 'aa-flat'));
    for (let i = 0; i < 300; i++) writeFileSync(join(work, 'vault', 'aa-flat', `f-${String(i).padStart(3, '0')}.md`), `# F ${i}\n`);
    const home = scratchHome();
    s = await Session.start({
      env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share') },
      args: [join(work, 'vault', 'note-0000.md')],
    });
    await s.waitFor(`return document.querySelector('.ProseMirror')?.textContent.includes('Text of note 0')`, { timeoutMs: 30000 });
  });

  after(async () => {
    await s?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('draws the rows near the view, not one per note', async () => {
    const drawn = await s.exec(`return document.querySelectorAll('.sidebar__file').length`);
    assert.ok(drawn > 20 && drawn < 200, `${drawn} rows drawn of 1,300`);
    // The sidebar's scroll bar already spans the whole tree: every folder's rows keep their room.
    const { scrollHeight, rowHeight } = await s.exec(`
      const content = document.querySelector('.sidebar__content');
      return { scrollHeight: content.scrollHeight, rowHeight: document.querySelector('.sidebar__file').getBoundingClientRect().height };`);
    assert.ok(Math.abs(scrollHeight - 1321 * rowHeight) < 60 * rowHeight, `tree ${scrollHeight} px for 1,321 rows of ${rowHeight} px`);
  });

  it('shows the rows a person scrolls to, and opens the note clicked there', async () => {
    await s.exec(`const c = document.querySelector('.layout__sidebar'); c.scrollTop = c.scrollHeight;`);
    const row = `.sidebar__file[title=${JSON.stringify(last())}]`;
    await s.waitFor(`return document.querySelector(arguments[0])`, { args: [row] });
    const visible = await s.exec(`
      const r = document.querySelector(arguments[0]).getBoundingClientRect();
      const c = document.querySelector('.layout__sidebar').getBoundingClientRect();
      return r.top >= c.top && r.bottom <= c.bottom + 1;`, [row]);
    assert.ok(visible, 'the last note is in the scrolled view');
    await s.click(row);
    await s.waitFor(`return document.querySelector('.ProseMirror')?.textContent.includes('Text of note 999')`, { timeoutMs: 30000 });
    // Back up: the long folder's middle comes in when it is reached.
    await s.exec(`
      const c = document.querySelector('.layout__sidebar');
      const flat = [...document.querySelectorAll('.sidebar__folder-toggle')].find((b) => b.title.endsWith('/aa-flat'));
      c.scrollTop += flat.getBoundingClientRect().top - c.getBoundingClientRect().top + 150 * 26;`);
    await s.waitFor(`return document.querySelector('.sidebar__file[title$="f-150.md"]')`);
    const shot = join(shots, 'at-rest-big-tree.png');
    await s.screenshot(shot);
  });
});

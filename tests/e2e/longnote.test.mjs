// A very long note in the real window: only the blocks near what is seen are laid out, the rest
// stands as empty boxes of their height. What is scrolled to is drawn, typing in the middle and at
// the very end lands where the caret is, and the saved file is the note with exactly that added.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key, Session, scratchHome, stopDisplay, waitForFile } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

after(() => stopDisplay());

/** About 400 KB: sections of a heading, paragraphs, a list, a task list and a table, each block unique. */
function longNote() {
  const lines = ['# A long note', ''];
  for (let s = 1; lines.join('\n').length < 400_000; s++) {
    lines.push(`## Section ${s}`, '');
    for (let p = 1; p <= 6; p++) {
      lines.push(`Paragraph ${s}.${p} holds enough words to wrap onto a second line of the editor at its usual width, and *some* of them are **marked**.`, '');
    }
    lines.push(`- item ${s}.a`, `- item ${s}.b`, '', `Tasks of section ${s}:`, '', `- [ ] task ${s}`, `- [x] done ${s}`, '');
    lines.push(`| Key ${s} | Value ${s} |`, '| --- | --- |', `| k ${s} | v ${s} |`, '');
  }
  lines.push('The last paragraph.', '');
  return lines.join('\n');
}

const NOTE = longNote();


describe('A long note in the editor', () => {
  const home = scratchHome();
  const vault = mkdtempSync(join(tmpdir(), 'dravo-e2e-long-'));
  const note = join(vault, 'long.md');
  const other = join(vault, 'other.md');
  const OTHER = NOTE.replace('# A long note', '# Another long note').replaceAll('Paragraph ', 'Line ');
  let s;

  before(async () => {
    writeFileSync(note, NOTE);
    writeFileSync(other, OTHER);
    s = await Session.start({ args: [note], env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share') } });
    await s.cmd('POST', '/window/rect', { width: 1200, height: 800 });
    // Whole, and drawn in part: most blocks are boxes.
    await s.waitFor(
      `const root = document.querySelector('.editor__content');
       return !!root && root.editor.state.doc.lastChild.textContent === 'The last paragraph.'
         && root.querySelectorAll(':scope > .editor-far-block').length > 1000`,
      { timeoutMs: 90000 },
    );
  });
  after(async () => {
    if (s) await s.stop();
  });

  it('opens at its top with the caret at the start', async () => {
    // The editor takes the keyboard once the note is whole; that must not scroll it.
    await s.waitFor(`return document.querySelector('.editor__content').editor.isFocused`, { timeoutMs: 10000 });
    await s.waitFor(`return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`);
    const shown = await s.exec(`
      const scroller = document.querySelector('.layout__editor');
      const editor = document.querySelector('.editor__content').editor;
      const first = document.querySelector('.editor__content').firstElementChild;
      return { top: scroller.scrollTop, caret: editor.state.selection.from, firstSeen: first.getBoundingClientRect().bottom > scroller.getBoundingClientRect().top };`);
    assert.deepEqual(shown, { top: 0, caret: 1, firstSeen: true });
  });

  it('draws the blocks that are scrolled to', async () => {
    // The top-level blocks that overlap the view: whether each is drawn as a box, and its text.
    const seenBlocks = `
      const box = document.querySelector('.layout__editor').getBoundingClientRect();
      const seen = [];
      for (const el of document.querySelector('.editor__content').children) {
        const r = el.getBoundingClientRect();
        if (r.bottom > box.top && r.top < box.bottom) seen.push({ far: el.classList.contains('editor-far-block'), text: el.textContent.slice(0, 40) });
      }`;
    const tables = (NOTE.match(/^\| Key /gm) ?? []).length;
    const tablesSeen = [];
    for (const fraction of [0.5, 0.93, 0.2]) {
      await s.exec(`const el = document.querySelector('.layout__editor'); el.scrollTop = (el.scrollHeight - el.clientHeight) * arguments[0];`, [fraction]);
      await s.waitFor(`return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`);
      await s.waitFor(`${seenBlocks} return seen.length > 0 && seen.every((b) => !b.far);`, { timeoutMs: 5000 });
      const seen = await s.exec(`${seenBlocks} return seen;`);
      assert.ok(seen.every((b) => !b.far), `no box is seen at ${fraction}: ${JSON.stringify(seen)}`);
      assert.ok(seen.some((b) => /Paragraph|Section|item|task|done/.test(b.text)), `text is seen at ${fraction}: ${JSON.stringify(seen)}`);
      tablesSeen.push(...seen.filter((b) => b.text.startsWith('Key ')));
      // Tables are boxed with the rest when far: only those near the view are drawn as tables.
      const drawnTables = await s.exec(`return document.querySelectorAll('.editor__content table').length`);
      assert.ok(drawnTables < tables / 10, `${drawnTables} of ${tables} tables drawn at ${fraction}`);
    }
    assert.ok(tablesSeen.length > 0, 'a table was seen, drawn with its cells');
    await s.screenshot(join(shots, 'long-note-scrolled.png'));
  });

  /** Scrolls to a fraction of the note and clicks into the paragraph nearest the middle of the view. */
  async function clickParagraph(fraction) {
    await s.exec(`const el = document.querySelector('.layout__editor'); el.scrollTop = (el.scrollHeight - el.clientHeight) * arguments[0];`, [fraction]);
    const nearest = `
      const box = document.querySelector('.layout__editor').getBoundingClientRect();
      const middle = box.top + box.height / 2;
      let best = null;
      for (const p of document.querySelectorAll('.editor__content > p')) {
        const r = p.getBoundingClientRect();
        if (r.bottom < box.top || r.top > box.bottom) continue;
        if (!best || Math.abs(r.top - middle) < Math.abs(best.r.top - middle)) best = { p, r };
      }`;
    await s.waitFor(`${nearest} return !!best;`, { timeoutMs: 5000 });
    const target = await s.exec(`${nearest} return { x: best.r.left + 20, y: best.r.top + 8, text: best.p.textContent };`);
    await s.clickAt(target.x, target.y);
    return target;
  }

  it('types where the user clicks in the middle, and saves the note with only that added', async () => {
    const target = await clickParagraph(0.6);
    await s.keys('QQZ');
    const saved = await waitForFile(note, (t) => t.includes('QQZ'));
    assert.equal(saved.split('QQZ').length, 2, 'typed once');
    assert.equal(saved.replace('QQZ', ''), NOTE, 'nothing else changed');
    const line = saved.split('\n').find((l) => l.includes('QQZ'));
    assert.equal(line.replace('QQZ', '').replace(/[*]/g, ''), target.text, 'typed into the paragraph clicked');
  });

  it('goes to the very end with the keyboard and types there', async () => {
    await clickParagraph(0.3);
    const before = readFileSync(note, 'utf8');
    await s.keys([Key.Control, Key.End]);
    await s.keys(' The end.');
    const saved = await waitForFile(note, (t) => t.includes('The end.'));
    assert.equal(saved, before.replace(/The last paragraph\.\n$/, 'The last paragraph. The end.\n'));
    await s.screenshot(join(shots, 'long-note-end.png'));
  });

  it('draws another long note opened after this one only near the view too', async () => {
    await s.exec(`document.querySelector(\`.sidebar__file[title="\${CSS.escape(arguments[0])}"]\`).click()`, [other]);
    await s.waitFor(
      `const root = document.querySelector('.editor__content');
       return root.firstElementChild?.textContent === 'Another long note'
         && root.editor.state.doc.lastChild.textContent === 'The last paragraph.'
         && root.querySelectorAll(':scope > .editor-far-block').length > 1000`,
      { timeoutMs: 60000 },
    );
    const drawn = await s.exec(`return document.querySelector('.editor__content').textContent.length`);
    assert.ok(drawn < OTHER.length / 4, `only part of the note is drawn: ${drawn} of ${OTHER.length} characters`);
  });
});

describe('A note read in parts, opened from the tree', () => {
  const home = scratchHome();
  const vault = mkdtempSync(join(tmpdir(), 'dravo-e2e-parts-'));
  let s;

  // About 100 KB, a table in every section: blocks that would be scrolled into view if the later
  // parts, as they are added, were taken for tables the user inserted.
  const lines = ['# Top of the note', '', 'The first paragraph.', ''];
  for (let n = 1; lines.join('\n').length < 100_000; n++) {
    lines.push(`## Section ${n}`, '', `Paragraph ${n} has words enough to wrap at the usual width.`, '', '| a | b |', '|---|---|', `| ${n} | x |`, '');
  }

  const last = lines.findLast((line) => line.startsWith('Paragraph '));

  before(async () => {
    writeFileSync(join(vault, 'tables.md'), lines.join('\n'));
    s = await Session.start({ args: [vault], env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share') } });
    await s.cmd('POST', '/window/rect', { width: 1200, height: 800 });
  });
  after(async () => {
    if (s) await s.stop();
  });

  it('shows its top once it is whole and has the keyboard', async () => {
    await s.click('.sidebar__file');
    await s.waitFor(
      `const root = document.querySelector('.editor__content');
       return !!root && root.editor.state.doc.textContent.includes(${JSON.stringify(last)})`,
      { timeoutMs: 60000 },
    );
    await s.waitFor(`return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))`);
    const shown = await s.exec(`
      const scroller = document.querySelector('.layout__editor');
      const root = document.querySelector('.editor__content');
      return { top: scroller.scrollTop, caret: root.editor.state.selection.from };`);
    await s.screenshot(join(shots, 'parts-opened.png'));
    assert.deepEqual(shown, { top: 0, caret: 1 });
  });
});

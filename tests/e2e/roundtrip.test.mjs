// Opening and saving keeps what a note means, in the real window: a note holding a link whose
// text is code, a badge (a linked image), an HTML comment and a superscript is opened, another
// paragraph is edited, and the saved file still holds all four exactly as written. With unedited
// blocks written afresh, a MkDocs note's indented admonition body and its bracketed text that links
// nothing come back as written.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key, Session, scratchHome, stopDisplay, waitForFile } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

after(() => stopDisplay());

const CODE_LINK = 'See [`tox`](https://tox.org) for the docs.';
const BADGE = '[![CI](https://ci.example/badge.svg)](https://ci.example)';
const COMMENT = '<!-- generated: keep this line -->';
const SUP = 'A gibibyte is 2<sup>30</sup> bytes.';
const NOTE = ['# Round trip', '', CODE_LINK, '', BADGE, '', COMMENT, '', SUP, '', 'Edit this line.', ''].join('\n');


describe('Markdown round trip in the editor', () => {
  const home = scratchHome();
  const vault = mkdtempSync(join(tmpdir(), 'dravo-e2e-vault-'));
  const note = join(vault, 'note.md');
  let s;

  before(async () => {
    writeFileSync(note, NOTE);
    s = await Session.start({ args: [note], env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share') } });
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
      args: [note],
      timeoutMs: 15000,
    });
    await s.waitFor(`return !!document.querySelector('.editor__content .html-source')`);
  });
  after(async () => {
    if (s) await s.stop();
  });

  it('shows the code link, the badge and the kept HTML in place', async () => {
    const seen = await s.exec(`
      const root = document.querySelector('.editor__content');
      const code = root.querySelector('a code') ?? root.querySelector('code');
      return {
        codeInLink: !!root.querySelector('a code') || !!root.querySelector('code')?.closest('a'),
        codeText: code?.textContent ?? null,
        badgeLinked: !!root.querySelector('a img'),
        sources: [...root.querySelectorAll('.html-source')].map((e) => e.textContent),
        supLine: [...root.querySelectorAll('p')].map((p) => p.textContent).find((t) => t.includes('gibibyte')) ?? null,
      };`);
    assert.equal(seen.codeInLink, true);
    assert.equal(seen.codeText, 'tox');
    assert.equal(seen.badgeLinked, true);
    assert.deepEqual(seen.sources, [COMMENT, '<sup>30</sup>']);
    assert.equal(seen.supLine, 'A gibibyte is 2<sup>30</sup> bytes.');
  });

  it('saves an edit of another paragraph with all four kept exactly', async () => {
    await s.click('.editor__content h1');
    await s.keys([Key.Control, Key.End], ' Done.');
    const saved = await waitForFile(note, (t) => t?.includes('Edit this line. Done.'));
    for (const kept of [CODE_LINK, BADGE, COMMENT, SUP]) assert.ok(saved.includes(kept), `missing ${kept}`);
    assert.ok(saved.endsWith('Done.\n'), 'the final newline stays');
    await s.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
    await s.screenshot(join(shots, 'roundtrip-01-saved.png'));
  });

  it('keeps the formatting of unedited paragraphs by default: only the edited paragraph changes', async () => {
    const styled = join(vault, 'styled.md');
    const text = '* one\n* two\n\n__Bold__ and _italic_\nwrapped.\n\n<!-- meta -->\n\n[ref]: https://example.com\n\nEdit me.\n';
    writeFileSync(styled, text);
    await s.click('button[title="Settings"]');
    const box = `//label[contains(normalize-space(.), 'Keep the formatting of unedited paragraphs')]/input`;
    // On for a new user, without touching the setting.
    const on = await s.exec(
      `return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.checked ?? null`,
      [box],
    );
    assert.equal(on, true);
    await s.click('button[title="Settings"]');
    await s.click(`.sidebar__file[title=${JSON.stringify(styled)}]`);
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [styled] });
    await s.click('.editor__content');
    await s.keys([Key.Control, Key.End], ' Done.');
    const saved = await waitForFile(styled, (t) => t?.includes('Edit me. Done.'));
    assert.equal(saved, text.replace('Edit me.', 'Edit me. Done.'));
  });

  it('with every block written afresh, keeps an admonition\'s indented body and brackets that link nothing', async () => {
    const docs = join(vault, 'docs.md');
    const text = [
      '# Setup',
      '',
      '[TOC]',
      '',
      '!!! note "Before you start"',
      '',
      '    Install the package first.',
      '',
      '    ```yaml',
      '    theme: material',
      '    ```',
      '',
      'The plugin scans the [`docs` directory][mkdocs.docs_dir], see [Broken reference][missing].',
      '',
      'Read [the guide] or write to <john@example.com>.',
      '',
      '  [the guide]: https://example.com/guide',
      '',
      'Edit me.',
      '',
    ].join('\n');
    writeFileSync(docs, text);
    await s.click('button[title="Settings"]');
    const box = `//label[contains(normalize-space(.), 'Keep the formatting of unedited paragraphs')]/input`;
    await s.exec(`document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.click()`, [box]);
    await s.waitFor(`return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.checked === false`, {
      args: [box],
    });
    await s.click('button[title="Settings"]');
    await s.click(`.sidebar__file[title=${JSON.stringify(docs)}]`);
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [docs] });
    const shown = await s.exec(`
      const root = document.querySelector('.editor__content');
      const code = [...root.querySelectorAll('pre')].filter((e) => !e.closest('[data-type="linkDefinitions"]'));
      return { code: code.map((e) => e.textContent), text: root.textContent };`);
    assert.deepEqual(shown.code, ['Install the package first.\n\n```yaml\ntheme: material\n```']);
    assert.ok(shown.text.includes('[TOC]') && shown.text.includes('[Broken reference][missing]'));
    await s.click('.editor__content');
    await s.keys([Key.Control, Key.End], ' Done.');
    const saved = await waitForFile(docs, (t) => t?.includes('Edit me. Done.'));
    assert.equal(saved, text.replace('Edit me.', 'Edit me. Done.'));
    await s.screenshot(join(shots, 'roundtrip-02-indented-and-brackets.png'));
  });
});

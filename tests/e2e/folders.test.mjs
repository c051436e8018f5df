// Renaming and deleting a folder whose documents are open, in the real window: the tabs follow
// the renamed folder and the autosave writes to the new place, never bringing the old folder
// back; deleting a folder with unsaved changes inside asks first, and closes the tabs.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { until } from './appProcess.mjs';
import { Key, Session, scratchHome, stopDisplay } from './harness.mjs';
import { typeThenClick } from './input.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

after(() => stopDisplay());

const xp = (text) => JSON.stringify(text);
const menuItem = (label) => `//button[contains(@class,'context-menu__item') and normalize-space(.)=${xp(label)}]`;
const tabs = (s) =>
  s.exec(`return [...document.querySelectorAll('.tabbar__tab')].map((t) => [t.title, !!t.querySelector('.tabbar__dirty')])`);

describe('folders with open documents', () => {
  const home = scratchHome();
  const vault = mkdtempSync(join(tmpdir(), 'dravo-e2e-folders-'));
  const file = (name) => join(vault, name);
  const answers = join(home, 'answers.json');
  let s;

  before(async () => {
    mkdirSync(file('notes/deep'), { recursive: true });
    writeFileSync(file('a.md'), 'Alpha\n');
    writeFileSync(file('notes/in.md'), 'Inside\n');
    writeFileSync(file('notes/deep/x.md'), 'Deeper\n');
    // Delete "notes"? yes; discard the unsaved changes? no. Then yes and yes.
    writeFileSync(answers, JSON.stringify({ confirm: [true, false, true, true] }));
    s = await Session.start({
      args: [file('a.md')],
      env: { HOME: home, XDG_DATA_HOME: join(home, '.local/share'), DRAVO_TEST_DIALOGS: answers },
    });
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
      args: [file('a.md')],
      timeoutMs: 20000,
    });
  });
  after(async () => {
    if (s) await s.stop();
  });

  it('tabs below a renamed folder follow it, and the autosave writes to the new place', async () => {
    await s.click(`.sidebar__file[title=${xp(file('notes/deep/x.md'))}]`);
    await s.click(`.sidebar__file[title=${xp(file('notes/in.md'))}]`);
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [file('notes/in.md')] });
    await s.click('.editor__content');
    await s.keys([Key.Control, Key.End], ' typed');
    await s.contextClick(`.sidebar__folder-toggle[title=${xp(file('notes'))}]`);
    await s.click(menuItem('Rename'));
    await s.find('.sidebar__row--renaming .sidebar__name-input');
    await s.keys([Key.Control, 'a'], 'moved', [Key.Enter]);
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
      args: [file('moved/in.md')],
      timeoutMs: 20000,
    });
    await until(() => readFileSync(file('moved/in.md'), 'utf8').trimEnd() === 'Inside typed', 'the moved document to be written');
    await s.waitFor(`return !document.querySelector('.tabbar__dirty')`, { timeoutMs: 20000 });
    assert.deepEqual(await tabs(s), [
      [file('a.md'), false],
      [file('moved/deep/x.md'), false],
      [file('moved/in.md'), false],
    ]);
    assert.equal(existsSync(file('notes')), false);
    await s.screenshot(join(shots, 'folders-01-renamed.png'));
  });

  it('deleting a folder with unsaved changes inside asks first; "Cancel" keeps it, "Delete" closes its tabs', async () => {
    // Left within 2 s of the last key, the document stays dirty in its tab: no autosave writes it.
    await typeThenClick(s, ' again', `.tabbar__tab[title=${xp(file('a.md'))}]`);
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [file('a.md')] });
    await s.contextClick(`.sidebar__folder-toggle[title=${xp(file('moved'))}]`);
    await s.click(menuItem('Delete'));
    await until(() => existsSync(`${answers}.log`) && readFileSync(`${answers}.log`, 'utf8').trim().split('\n').length >= 2, 'two questions');
    assert.equal(existsSync(file('moved/in.md')), true);
    assert.deepEqual(await tabs(s), [
      [file('a.md'), false],
      [file('moved/deep/x.md'), false],
      [file('moved/in.md'), true],
    ]);

    await s.contextClick(`.sidebar__folder-toggle[title=${xp(file('moved'))}]`);
    await s.click(menuItem('Delete'));
    await s.waitFor(`return document.querySelectorAll('.tabbar__tab').length === 1`, { timeoutMs: 20000 });
    assert.deepEqual(await tabs(s), [[file('a.md'), false]]);
    assert.equal(existsSync(file('moved')), false);
    const log = readFileSync(`${answers}.log`, 'utf8').trim().split('\n').map((l) => JSON.parse(l).args.message);
    assert.deepEqual(log, [
      'Delete "moved"? This cannot be undone.',
      '"moved" holds documents with unsaved changes ("in.md"). Delete it and discard them?',
      'Delete "moved"? This cannot be undone.',
      '"moved" holds documents with unsaved changes ("in.md"). Delete it and discard them?',
    ]);
  });
});

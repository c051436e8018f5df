// Quitting never loses what was typed: the window's close button, the end of the session
// (SIGTERM) and {mod}+Q each write every dirty document before the program ends, also within the
// 2 s before the autosave would have; a document that cannot be written keeps the window open
// and the page says which one.

import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { appPid, pressCloseButton, processEnded, until } from './appProcess.mjs';
import { Key, Session, stopDisplay } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

after(() => stopDisplay());

const xp = (text) => JSON.stringify(text);
const activeIs = (s, path) =>
  s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [path], timeoutMs: 20000 });

/** A vault with a few documents, and the program started on the first of them. */
async function start(files) {
  const vault = mkdtempSync(join(tmpdir(), 'dravo-e2e-quit-'));
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(vault, name, '..'), { recursive: true });
    writeFileSync(join(vault, name), text);
  }
  const first = join(vault, Object.keys(files)[0]);
  const s = await Session.start({ args: [first] });
  await activeIs(s, first);
  const pid = appPid(s);
  assert.ok(pid, 'the program runs as the driver’s child');
  return { s, vault, pid, file: (name) => join(vault, name) };
}

async function typeAtEnd(s, text) {
  await s.click('.editor__content');
  await s.keys([Key.Control, Key.End], text);
}

const dirtyMarks = (s) => s.exec(`return document.querySelectorAll('.tabbar__dirty').length`);

/** Waits for the program to end and says how long it took from `since`. */
async function ended(pid, since) {
  await until(() => processEnded(pid), 'the program to end', 20000);
  return Date.now() - since;
}

describe('quitting with unsaved changes', () => {
  const sessions = [];
  after(async () => {
    for (const s of sessions) await s.stop();
  });

  it('the close button writes the document typed in a moment ago, then the program ends', async () => {
    const { s, pid, file } = await start({ 'a.md': 'Alpha\n' });
    sessions.push(s);
    await typeAtEnd(s, ' typed just now');
    assert.equal(await dirtyMarks(s), 1);
    pressCloseButton(s, pid);
    const ms = await ended(pid, Date.now());
    assert.equal(readFileSync(file('a.md'), 'utf8').trimEnd(), 'Alpha typed just now');
    console.log(`close button → program ended in ${ms} ms`);
  });

  it('SIGTERM writes the shown document and one left dirty in another tab', async () => {
    const { s, pid, file } = await start({ 'a.md': 'Alpha\n', 'b.md': 'Beta\n' });
    sessions.push(s);
    await typeAtEnd(s, ' one');
    await s.click(`.sidebar__file[title=${xp(file('b.md'))}]`);
    await activeIs(s, file('b.md'));
    await typeAtEnd(s, ' two');
    assert.equal(await dirtyMarks(s), 2);
    const since = Date.now();
    process.kill(pid, 'SIGTERM');
    const ms = await ended(pid, since);
    assert.equal(readFileSync(file('a.md'), 'utf8').trimEnd(), 'Alpha one');
    assert.equal(readFileSync(file('b.md'), 'utf8').trimEnd(), 'Beta two');
    console.log(`SIGTERM → program ended in ${ms} ms`);
  });

  it('{mod}+Q writes the document and quits', async () => {
    const { s, pid, file } = await start({ 'a.md': 'Alpha\n' });
    sessions.push(s);
    await typeAtEnd(s, ' and quit');
    // The program may end before the driver has finished pressing the keys.
    await s.keys([Key.Control, 'q']).catch(() => {});
    await ended(pid, Date.now());
    assert.equal(readFileSync(file('a.md'), 'utf8').trimEnd(), 'Alpha and quit');
  });

  it('a document that cannot be written keeps the window open and says so; fixed, the close goes through', async () => {
    const { s, pid, vault, file } = await start({ 'sub/c.md': 'Gamma\n' });
    sessions.push(s);
    await typeAtEnd(s, ' kept');
    // Another program puts a plain file where the document's folder was: no write can succeed.
    rmSync(join(vault, 'sub'), { recursive: true });
    writeFileSync(join(vault, 'sub'), 'not a folder\n');
    pressCloseButton(s, pid);
    await s.waitFor(`return document.querySelector('.save-notice') !== null`, { timeoutMs: 20000 });
    const notice = await s.exec(`return document.querySelector('.save-notice').innerText`);
    assert.match(notice, /The window stayed open because these documents could not be saved/);
    assert.match(notice, /c\.md/);
    await s.screenshot(join(shots, 'quitting-01-write-failed.png'));
    // Past the shell's bound for an answer (5 s), the window is still there, still dirty.
    await sleep(6000);
    assert.equal(processEnded(pid), false);
    assert.equal(await dirtyMarks(s), 1);

    await s.click('.save-notice .prompt-modal__btn--primary');
    rmSync(join(vault, 'sub'));
    pressCloseButton(s, pid);
    await ended(pid, Date.now());
    assert.equal(readFileSync(file('sub/c.md'), 'utf8').trimEnd(), 'Gamma kept');
  });
});

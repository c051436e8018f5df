// Start-up as a person meets it: the welcome screen on a first start, Quick Start, the vault
// coming back after a restart, a file handed over on the command line, a vault that vanished,
// and the themes.

import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, scratchHome, stopDisplay } from './harness.mjs';

const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

after(() => stopDisplay());

const env = (home, extra = {}) => ({ HOME: home, XDG_DATA_HOME: join(home, '.local/share'), ...extra });
const sessionFile = (home) => join(home, '.local/share/app.dravo.editor/session.json');

async function readSession(home, until = () => true) {
  for (let i = 0; i < 50; i++) {
    try {
      const session = JSON.parse(readFileSync(sessionFile(home), 'utf8'));
      if (until(session)) return session;
    } catch {
      /* not written yet */
    }
    await sleep(100);
  }
  throw new Error(`session file never matched: ${existsSync(sessionFile(home)) ? readFileSync(sessionFile(home), 'utf8') : 'missing'}`);
}

const screenScript = `
  if (document.querySelector('.layout')) return 'editor';
  if (document.querySelector('.welcome')) return 'welcome';
  return null;`;

async function screen(s) {
  return s.waitFor(screenScript, { timeoutMs: 15000 });
}

/** Screenshot once the current state has been drawn. */
async function shot(s, name) {
  await s.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  await sleep(200);
  await s.screenshot(join(shots, name));
}

/** Waits until the shell has handed the command-line file to the page. */
async function handedOver(s) {
  await s.waitFor(`return (window.__dravoEvents ? window.__dravoEvents() : []).some((e) => e.name === 'open-file')`, {
    timeoutMs: 15000,
  });
}

/** Clicks the first button whose text contains `label`, once it is enabled. */
async function press(s, label) {
  await s.waitFor(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.includes(arguments[0]));
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
    { args: [label] },
  );
}

const sectionTitles = (s) =>
  s.exec(`return [...document.querySelectorAll('.welcome__section-title')].map((h) => h.textContent)`);

const recentVaults = (s) =>
  s.exec(`return [...document.querySelectorAll('.welcome__section--recent .welcome__vault')].map((b) => b.title)`);

describe('start-up and the welcome screen', () => {
  const home = scratchHome();
  const vault = join(home, 'Documents', 'Dravo');
  let s;
  after(async () => { if (s) { await s.stop(); if (process.env.DRAVO_DEBUG) console.log('STDERR', s.driver.stderrText.slice(-3000)); } });

  it('a first start shows the welcome screen without recent vaults', async () => {
    s = await Session.start({ env: env(home) });
    assert.equal(await screen(s), 'welcome');
    // The recent list is probed in the background; give it the time it would need.
    await sleep(500);
    assert.deepEqual(await sectionTitles(s), ['Get Started']);
    await s.waitFor(`return document.querySelector('.welcome__option--primary').title.startsWith('Creates vault at')`);
    assert.equal(
      await s.exec(`return document.querySelector('.welcome__option--primary').title`),
      `Creates vault at ${vault}`,
    );
    await shot(s, 'welcome-system.png');
  });

  it('Quick Start creates Documents/Dravo and opens it in the editing layout', async () => {
    await press(s, 'Quick Start');
    await s.waitFor(`return !!document.querySelector('.layout')`);
    assert.ok(statSync(vault).isDirectory());
    const session = await readSession(home, (x) => x.vaultPath === vault && x.recentVaults?.length > 0);
    assert.deepEqual(session.recentVaults, [vault]);
    const regions = await s.exec(`
      const box = (sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; };
      return { toolbar: box('header.layout__toolbar'), sidebar: box('aside.layout__sidebar'),
               status: box('footer.layout__statusbar'), editor: box('main.layout__editor'), window: [innerWidth, innerHeight] };`);
    assert.equal(regions.toolbar[1], 44);
    assert.equal(regions.status[1], 28);
    assert.equal(regions.sidebar[0], 240);
    assert.equal(regions.editor[0], regions.window[0] - 240);
    assert.equal(regions.editor[1], regions.window[1] - 44 - 28);
  });

  it('after a restart the vault comes back and is listed once among the recent vaults', async () => {
    await s.stop();
    s = await Session.start({ env: env(home) });
    assert.equal(await screen(s), 'editor');
    await sleep(700);
    const session = await readSession(home);
    assert.equal(session.vaultPath, vault);
    assert.deepEqual(session.recentVaults, [vault]);
  });

  it('a .md path on the command line opens its folder and wins over the restoration', async () => {
    await s.stop();
    const other = join(home, 'Elsewhere');
    mkdirSync(other);
    writeFileSync(join(other, 'note.md'), '# Note\n');
    // The saved workspace has a document open: its restoration races the hand-over.
    writeFileSync(join(vault, 'old.md'), '# Old\n');
    const saved = JSON.parse(readFileSync(sessionFile(home), 'utf8'));
    writeFileSync(sessionFile(home), JSON.stringify({ ...saved, openTabPaths: [join(vault, 'old.md')], activeTabIndex: 0 }));
    s = await Session.start({ env: env(home), args: [join(other, 'note.md')] });
    await handedOver(s);
    assert.equal(await screen(s), 'editor');
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
      args: [join(other, 'note.md')],
      timeoutMs: 15000,
    });
    // The store may write between the session's keys under load; wait for the whole update.
    const session = await readSession(home, (x) => x.vaultPath === other && x.recentVaults?.[0] === other);
    assert.deepEqual(session.recentVaults, [other, vault]);
    // Nothing brings the saved vault back once the file's folder is open, nor its document.
    await sleep(1500);
    assert.equal((await readSession(home)).vaultPath, other);
    assert.deepEqual(await s.exec(`return [...document.querySelectorAll('.tabbar__tab')].map((t) => t.title)`), [
      join(other, 'note.md'),
    ]);
  });

  it('a deleted saved vault leads to the welcome screen, without that vault among the recent ones', async () => {
    await s.stop();
    rmSync(join(home, 'Elsewhere'), { recursive: true });
    s = await Session.start({ env: env(home) });
    assert.equal(await screen(s), 'welcome');
    await s.waitFor(`return document.querySelectorAll('.welcome__section--recent .welcome__vault').length > 0`);
    assert.deepEqual(await recentVaults(s), [vault]);
    await press(s, 'Dravo');
    await s.waitFor(`return !!document.querySelector('.layout')`);
  });
});

describe('choosing a folder', () => {
  it('"Open Existing Folder" asks for one folder; a cancelled picker leaves the welcome screen as it was', async () => {
    const home = scratchHome();
    const folder = join(home, 'Picked');
    mkdirSync(folder);
    const answers = join(home, 'answers.json');
    writeFileSync(answers, JSON.stringify({ open: [null, folder] }));
    const s = await Session.start({ env: env(home, { DRAVO_TEST_DIALOGS: answers }) });
    try {
      assert.equal(await screen(s), 'welcome');
      await press(s, 'Open Existing Folder');
      await sleep(500);
      assert.equal(await s.exec(screenScript), 'welcome');
      assert.equal(await s.exec(`return document.querySelector('.welcome__error')`), null);
      await press(s, 'Custom Location');
      await s.waitFor(`return !!document.querySelector('.layout')`);
      const calls = readFileSync(`${answers}.log`, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(calls.map((c) => [c.kind, c.args.directory]), [['open', true], ['open', true]]);
      assert.equal((await readSession(home, (x) => x.vaultPath === folder)).vaultPath, folder);
    } finally {
      await s.stop();
    }
  });
});

describe('the AI key in the settings panel', () => {
  it('goes to the credential store, never to local storage, and the panel says when it only lives in memory', async () => {
    const home = scratchHome();
    const vault = join(home, 'Notes');
    mkdirSync(vault);
    writeFileSync(join(vault, 'a.md'), '# A\n');
    const s = await Session.start({ env: env(home, { DRAVO_TEST_CREDENTIALS: 'memory' }), args: [join(vault, 'a.md')] });
    try {
      await handedOver(s);
      await s.waitFor(`return !!document.querySelector('.layout')`);
      await press(s, '⚙');
      await s.waitFor(`return !!document.querySelector('.settings-dropdown')`);
      const note = await s.waitFor(`return document.querySelector('.settings-dropdown__note')?.textContent`);
      assert.match(note, /kept only until Dravo closes/);
      await s.exec(`
        const input = document.querySelector('.settings-dropdown input[type=password]');
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        set.call(input, 'sk-e2e-secret');
        input.dispatchEvent(new Event('input', { bubbles: true }));`);
      let stored;
      for (let i = 0; i < 20; i++) {
        stored = await s.facility('credentials.get', { account: 'ai-api-key' });
        if (stored.value) break;
        await sleep(100);
      }
      assert.deepEqual(stored, { ok: true, value: 'sk-e2e-secret' });
      const settings = await s.exec(`return localStorage.getItem('dravo-settings')`);
      assert.ok(settings && !settings.includes('sk-e2e-secret'), settings);
    } finally {
      await s.stop();
    }
  });
});

describe('themes', () => {
  const bg = `return getComputedStyle(document.body).backgroundColor`;
  const theme = `return document.documentElement.getAttribute('data-theme')`;

  it('light, dark and sepia switch the colours from the settings panel', async () => {
    const home = scratchHome();
    const vault = join(home, 'Notes');
    mkdirSync(vault);
    writeFileSync(join(vault, 'a.md'), '# A\n');
    const s = await Session.start({ env: env(home), args: [join(vault, 'a.md')] });
    try {
      await handedOver(s);
      await s.waitFor(`return !!document.querySelector('.layout')`);
      for (const [label, value, colour] of [
        ['Light', 'light', 'rgb(255, 255, 255)'],
        ['Dark', 'dark', 'rgb(30, 30, 30)'],
        ['Sepia', 'sepia', 'rgb(245, 240, 232)'],
      ]) {
        await press(s, '⚙');
        await s.waitFor(`return !!document.querySelector('.settings-dropdown')`);
        await press(s, label);
        assert.equal(await s.exec(theme), value);
        assert.equal(await s.exec(bg), colour);
        if (value !== 'sepia') await shot(s, `layout-${value}-settings.png`);
        await press(s, '⚙');
        await s.waitFor(`return !document.querySelector('.settings-dropdown')`);
        if (value !== 'sepia') await shot(s, `layout-${value}.png`);
      }
      assert.equal(JSON.parse(await s.exec(`return localStorage.getItem('dravo-settings')`)).theme, 'sepia');
      // The choice survives a reload of the page.
      await s.navigate('dravo://localhost/');
      await screen(s);
      assert.equal(await s.exec(theme), 'sepia');
    } finally {
      await s.stop();
    }
  });

  for (const [scheme, gtkTheme, expected] of [
    ['light', 'Adwaita', 'light'],
    ['dark', 'Adwaita:dark', 'dark'],
  ]) {
    it(`"system" follows a ${scheme} system scheme`, async () => {
      const home = scratchHome();
      const s = await Session.start({ env: env(home, { GTK_THEME: gtkTheme }) });
      try {
        assert.equal(await screen(s), 'welcome');
        assert.equal(await s.exec(`return matchMedia('(prefers-color-scheme: dark)').matches`), scheme === 'dark');
        assert.equal(await s.exec(theme), expected);
        assert.equal(await s.exec(bg), expected === 'dark' ? 'rgb(30, 30, 30)' : 'rgb(255, 255, 255)');
        await shot(s, `welcome-${scheme}.png`);
      } finally {
        await s.stop();
      }
    });
  }
});

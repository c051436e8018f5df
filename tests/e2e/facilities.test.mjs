// The facilities the page calls directly, through the page's own transport in the real window:
// the key-value store, scripted and real dialogs, standard folders, the credential store (a real
// Secret Service and the in-memory fallback) and the URL opener.

import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, ensureDisplay, scratchHome, stopDisplay } from './harness.mjs';

after(() => stopDisplay());

async function ready(s) {
  await s.waitFor('return !!window.__dravoEvents');
}

describe('key-value store and folders', () => {
  it('keeps values across a restart in the data folder, written after the auto-save delay', async () => {
    const home = scratchHome();
    // A store file of its own: the page itself keeps session.json.
    const file = join(home, '.local/share/app.dravo.editor/probe.json');
    let s = await Session.start({ env: { HOME: home } });
    try {
      await ready(s);
      assert.deepEqual(await s.facility('path.home'), { ok: true, value: home });
      assert.deepEqual(await s.facility('path.documents'), { ok: true, value: join(home, 'Documents') });
      assert.deepEqual(await s.facility('store.load', { file: 'probe.json', defaults: { recentVaults: [] } }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await s.facility('store.get', { file: 'probe.json', key: 'recentVaults' }), {
        ok: true,
        value: [],
      });
      await s.facility('store.set', { file: 'probe.json', key: 'vaultPath', value: '/notes/ü' });
      assert.equal(existsSync(file), false, 'nothing is written before the delay');
      for (let i = 0; i < 30 && !existsSync(file); i++) await sleep(100);
      assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { recentVaults: [], vaultPath: '/notes/ü' });
      const bad = await s.facility('store.load', { file: '../escape.json' });
      assert.equal(bad.ok, false);
      // A wrong call is refused with its reason before the store is touched.
      for (const [name, args, error] of [
        ['store.set', { file: 'probe.json', key: 7, value: 'x' }, "key 'key' must be a string, not number"],
        ['store.get', { key: 'vaultPath' }, "missing required key 'file'"],
        ['app.quit-answer', { saved: 'yes' }, "key 'saved' must be a boolean, not string"],
        ['dialog.open', { directory: 1 }, "key 'directory' must be a boolean, not number"],
      ]) {
        assert.deepEqual(await s.facility(name, args), {
          ok: false,
          error: `invalid args for facility '${name}': ${error}`,
        });
      }
      assert.deepEqual(await s.facility('store.get', { file: 'probe.json', key: 'vaultPath' }), {
        ok: true,
        value: '/notes/ü',
      });
    } finally {
      await s.stop();
    }
    s = await Session.start({ env: { HOME: home } });
    try {
      await ready(s);
      await s.facility('store.load', { file: 'probe.json', defaults: {} });
      assert.deepEqual(await s.facility('store.get', { file: 'probe.json', key: 'vaultPath' }), {
        ok: true,
        value: '/notes/ü',
      });
    } finally {
      await s.stop();
    }
  });
});

describe('dialogs', () => {
  it('takes scripted answers in order and records each question', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'dravo-dialogs-'));
    const script = join(dir, 'answers.json');
    writeFileSync(script, JSON.stringify({ open: ['/picked/vault'], confirm: [true, false] }));
    const s = await Session.start({ env: { DRAVO_TEST_DIALOGS: script } });
    try {
      await ready(s);
      assert.deepEqual(await s.facility('dialog.open', { directory: true }), { ok: true, value: '/picked/vault' });
      assert.deepEqual(await s.facility('dialog.open', { directory: true }), { ok: true, value: null });
      const ask = { message: 'Delete "a.md"?', title: 'Delete', kind: 'warning', okLabel: 'Delete' };
      assert.deepEqual(await s.facility('dialog.confirm', ask), { ok: true, value: true });
      assert.deepEqual(await s.facility('dialog.confirm', ask), { ok: true, value: false });
      const log = readFileSync(`${script}.log`, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
      assert.deepEqual(log.map((l) => l.kind), ['open', 'open', 'confirm', 'confirm']);
      assert.deepEqual(log[2].args, ask);
    } finally {
      await s.stop();
    }
  });

  it('shows a real confirmation that a key press answers', async () => {
    const s = await Session.start();
    try {
      await ready(s);
      // Ask without waiting, then answer the native dialog from the keyboard.
      await s.exec(`window.__answer = undefined;
        window.webkit.messageHandlers.facility.postMessage(JSON.stringify({name: 'dialog.confirm',
          args: {message: 'Really discard?', title: 'Unsaved changes', okLabel: 'Discard', cancelLabel: 'Keep'}}))
          .then((t) => { window.__answer = JSON.parse(t); });`);
      const display = await ensureDisplay();
      let found = '';
      for (let i = 0; i < 50 && !found; i++) {
        try {
          found = execFileSync('xdotool', ['search', '--name', '^Unsaved changes$'], {
            env: { ...process.env, DISPLAY: display },
          })
            .toString()
            .trim();
        } catch {
          await sleep(100);
        }
      }
      assert.ok(found, 'the native dialog appeared');
      execFileSync('import', ['-window', 'root', join(tmpdir(), 'dravo-real-dialog.png')], {
        env: { ...process.env, DISPLAY: display },
      });
      const id = found.split('\n')[0];
      execFileSync('xdotool', ['windowfocus', '--sync', id, 'key', '--clearmodifiers', 'Escape'], {
        env: { ...process.env, DISPLAY: display },
      });
      const answer = await s.waitFor('return window.__answer');
      assert.deepEqual(answer, { ok: true, value: false }, 'Escape answers like the cancel button');
    } finally {
      await s.stop();
    }
  });
});

describe('credential store', () => {
  it('falls back to this session’s memory when no keyring is reachable', async () => {
    const s = await Session.start({ env: { DRAVO_TEST_CREDENTIALS: 'memory' } });
    try {
      await ready(s);
      assert.deepEqual(await s.facility('credentials.backend'), { ok: true, value: 'memory' });
      assert.deepEqual(await s.facility('credentials.get', { account: 'ai-api-key' }), { ok: true, value: null });
      assert.deepEqual(await s.facility('credentials.set', { account: 'ai-api-key', secret: 'sk-mem' }), {
        ok: true,
        value: 'memory',
      });
      assert.deepEqual(await s.facility('credentials.get', { account: 'ai-api-key' }), { ok: true, value: 'sk-mem' });
      const leaked = execFileSync('grep', ['-rl', 'sk-mem', s.env.HOME], { encoding: 'utf8' }).trim();
      assert.equal(leaked, '', 'the key reached a file');
    } catch (err) {
      // grep exits 1 when nothing matches: that is the passing case.
      if (err.status !== 1) throw err;
    } finally {
      await s.stop();
    }
  });

  it('round-trips the key through a real Secret Service across a restart', async () => {
    const home = scratchHome();
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const address = await new Promise((res) => bus.stdout.once('data', (d) => res(d.toString().trim())));
    const env = { HOME: home, DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: join(home, '.local/share') };
    const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    keyring.stdin.end('test-password');
    await sleep(1000);
    try {
      let s = await Session.start({ env: { ...env, DRAVO_TEST_CREDENTIALS: '' } });
      try {
        await ready(s);
        assert.deepEqual(await s.facility('credentials.backend'), { ok: true, value: 'keyring' });
        assert.deepEqual(await s.facility('credentials.set', { account: 'ai-api-key', secret: 'sk-ring' }), {
          ok: true,
          value: 'keyring',
        });
      } finally {
        await s.stop();
      }
      const stored = execFileSync('secret-tool', ['lookup', 'account', 'ai-api-key'], {
        env: { ...process.env, ...env },
        encoding: 'utf8',
      });
      assert.equal(stored, 'sk-ring');
      s = await Session.start({ env: { ...env, DRAVO_TEST_CREDENTIALS: '' } });
      try {
        await ready(s);
        assert.deepEqual(await s.facility('credentials.get', { account: 'ai-api-key' }), { ok: true, value: 'sk-ring' });
        assert.deepEqual(await s.facility('credentials.delete', { account: 'ai-api-key' }), { ok: true, value: null });
        assert.deepEqual(await s.facility('credentials.get', { account: 'ai-api-key' }), { ok: true, value: null });
      } finally {
        await s.stop();
      }
    } finally {
      keyring.kill();
      bus.kill();
    }
  });
});

describe('URL opener', () => {
  it('opens web and mail addresses only', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'dravo-opener-'));
    const log = join(dir, 'opened.log');
    const s = await Session.start({ env: { DRAVO_TEST_OPENER_LOG: log } });
    try {
      await ready(s);
      for (const url of ['https://example.org/a?b=c', 'HTTP://example.org', 'mailto:someone@example.org']) {
        assert.deepEqual(await s.facility('opener.open', { url }), { ok: true, value: null }, url);
      }
      for (const url of ['file:///etc/passwd', 'javascript:alert(1)', '/usr/bin/xterm', 'smb://host/share']) {
        const r = await s.facility('opener.open', { url });
        assert.equal(r.ok, false, url);
      }
      const opened = readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l).target);
      assert.deepEqual(opened, ['https://example.org/a?b=c', 'HTTP://example.org', 'mailto:someone@example.org']);
    } finally {
      await s.stop();
    }
  });
});

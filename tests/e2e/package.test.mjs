// The Debian package as a desktop user meets it: it installs with apt-get, its desktop entry and
// metainfo validate, it becomes the handler of Markdown files, the installed program starts and
// opens a note given as its argument, and removing it leaves nothing behind.
//
// It installs into the system, so it runs only as root and only when no other copy of the package
// is installed.

import { after, before as beforeAll, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { BINARY, Session, scratchHome, stopDisplay } from './harness.mjs';

const APP_ID = 'app.dravo.editor';
const shots = process.env.DRAVO_SHOTS ?? join(tmpdir(), 'dravo-shots');
mkdirSync(shots, { recursive: true });

function installedVersion() {
  const r = spawnSync('dpkg-query', ['-W', '-f=${Status}', 'dravo'], { encoding: 'utf8' });
  return r.status === 0 && r.stdout.includes('install ok installed');
}

function skipReason() {
  if (process.getuid?.() !== 0) return 'installing a package needs root';
  if (spawnSync('apt-get', ['--version']).status !== 0) return 'no apt-get on this machine';
  if (installedVersion()) return 'a dravo package is already installed here; not replacing it';
  return null;
}

const reason = skipReason();

describe('Debian package', { skip: reason ?? false }, () => {
  const buildDir = dirname(BINARY);
  let deb;
  let files = [];
  let before = new Set();
  let installed = false;

  beforeAll(() => {
    execFileSync('cpack', ['-G', 'DEB'], { cwd: buildDir, stdio: 'pipe' });
    deb = readdirSync(buildDir).find((f) => /^dravo_.*\.deb$/.test(f));
    assert.ok(deb, `no package in ${buildDir}`);
    // What of the package's paths the system already had: only those may remain after removal.
    const listing = execFileSync('dpkg-deb', ['-c', join(buildDir, deb)], { encoding: 'utf8' });
    const paths = listing
      .split('\n')
      .map((l) => l.split(/\s+/).slice(5).join(' ').replace(/^\./, '').replace(/\/$/, ''))
      .filter(Boolean);
    before = new Set(paths.filter((p) => existsSync(p)));
  });

  after(async () => {
    stopDisplay();
    if (installed) spawnSync('apt-get', ['remove', '-y', '-q', 'dravo'], { stdio: 'ignore' });
  });

  it('installs with apt-get and validates its desktop entry and metainfo', () => {
    execFileSync('apt-get', ['install', '-y', '-q', join(buildDir, deb)], {
      stdio: 'pipe',
      env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    });
    installed = true;
    files = execFileSync('dpkg', ['-L', 'dravo'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    for (const needed of [
      '/usr/bin/dravo',
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
      `/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
      `/usr/share/icons/hicolor/48x48/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/256x256/apps/${APP_ID}.png`,
    ]) {
      assert.ok(files.includes(needed), `package lacks ${needed}`);
      assert.ok(existsSync(needed), `${needed} is not on disk`);
    }
    execFileSync('desktop-file-validate', [`/usr/share/applications/${APP_ID}.desktop`], { stdio: 'pipe' });
    execFileSync('appstreamcli', ['validate', '--no-net', `/usr/share/metainfo/${APP_ID}.metainfo.xml`], {
      stdio: 'pipe',
    });
  });

  it('is the default handler of Markdown files', () => {
    const home = scratchHome();
    const handler = execFileSync('xdg-mime', ['query', 'default', 'text/markdown'], {
      encoding: 'utf8',
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config') },
    }).trim();
    assert.equal(handler, `${APP_ID}.desktop`);
  });

  it('starts the installed program, which opens the note named on its command line', async () => {
    const vault = mkdtempSync(join(tmpdir(), 'dravo-pkg-vault-'));
    const note = join(vault, 'Packaged.md');
    writeFileSync(note, '# From the file manager\n\nOpened through the association.\n');
    const s = await Session.start({ binary: '/usr/bin/dravo', args: [note] });
    try {
      assert.equal(await s.title(), 'Dravo');
      await s.waitFor(
        `const el = document.querySelector('.ProseMirror');
         return el && el.textContent.includes('Opened through the association.')`,
        { timeoutMs: 30000 },
      );
      // Let the new screen paint before the picture is taken.
      await s.execAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
      await s.screenshot(join(shots, 'package-installed.png'));
    } finally {
      await s.stop();
    }
  });

  it('leaves nothing behind when removed', () => {
    execFileSync('apt-get', ['remove', '-y', '-q', 'dravo'], {
      stdio: 'pipe',
      env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    });
    installed = false;
    const record = spawnSync('dpkg-query', ['-W', '-f=${db:Status-Abbrev}', 'dravo'], { encoding: 'utf8' });
    assert.ok(record.status !== 0 || record.stdout.trim() === 'un', `dpkg still holds: ${record.stdout}`);
    const left = files.filter((f) => f !== '/.' && !before.has(f) && existsSync(f));
    assert.deepEqual(left, []);
    const home = scratchHome();
    const handler = spawnSync('xdg-mime', ['query', 'default', 'text/markdown'], {
      encoding: 'utf8',
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config') },
    }).stdout.trim();
    assert.notEqual(handler, `${APP_ID}.desktop`);
  });
});

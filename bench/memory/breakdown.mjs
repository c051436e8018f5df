// Run: node bench/memory/breakdown.mjs [SCENARIO...]   (from the repository root; the program built).
// Options (environment): DRAVO_BINARY (default build/dravo).
//
// Where the memory at rest sits: for each scenario the program (or MiniBrowser) is started, left
// until its memory has settled as in run.mjs, and the PSS of every one of its processes is printed,
// split by what the mappings hold (from /proc/PID/smaps): the malloc heap, anonymous memory (the
// JavaScript heap, WebKit's own allocators, GPU buffers), code and data of shared libraries, the
// executable itself, shared memory and the rest. MiniBrowser's window is sized as the program's.
//
// Scenarios: welcome (fresh home, no vault), vault (the 1,000-note vault reopened from the session,
// no note open), note (one note named on the command line, as run.mjs), mini (MiniBrowser showing
// the note as a static page), mini-blank (MiniBrowser on about:blank). Default: all of them.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, MINIBROWSER, makeVault, settle, sizeWindow, tree } from './common.mjs';

const { ensureDisplay, stopDisplay } = await import('../../tests/e2e/harness.mjs');

const SCENARIOS = process.argv.slice(2).length ? process.argv.slice(2) : ['welcome', 'vault', 'note', 'mini', 'mini-blank'];

/** The kind of memory a mapping of /proc/PID/smaps holds. */
function kind(name, exe) {
  if (name === '[heap]') return 'heap';
  if (name === '' || name.startsWith('[anon')) return 'anon';
  if (name === '[stack]') return 'stack';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm') || name.includes('(deleted)')) return 'shared';
  if (name.startsWith('/dev/dri') || name.startsWith('/dev/')) return 'device';
  if (name === exe) return 'exe';
  if (/\.so(\.|$)/.test(name)) return 'libs';
  if (name.startsWith('/')) return 'files';
  return 'other';
}

const KINDS = ['heap', 'anon', 'libs', 'exe', 'shared', 'files', 'device', 'stack', 'other'];

/** PSS per kind of mapping of one process, in kB. */
function breakdown(pid) {
  const out = Object.fromEntries(KINDS.map((k) => [k, 0]));
  let exe = '';
  try {
    exe = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
  } catch {
    return null;
  }
  let current = 'other';
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return null;
  }
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      current = kind(head[1].trim(), exe);
      continue;
    }
    const m = /^Pss:\s+(\d+) kB/.exec(line);
    if (m) out[current] += Number(m[1]);
  }
  return out;
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

const mb = (kb) => (kb / 1024).toFixed(1).padStart(7);

async function measure(label, command, args, env) {
  const child = spawn(command, args, { env, stdio: 'ignore' });
  try {
    if (command === MINIBROWSER) await sizeWindow(child, env.DISPLAY, 1200, 800);
    const total = await settle(child);
    const rows = tree(child.pid)
      .map((pid) => ({ pid, name: comm(pid), parts: breakdown(pid) }))
      .filter((r) => r.parts);
    console.log(`\n${label}: ${total.toFixed(1)} MB in all`);
    console.log(`${'process'.padEnd(22)}${'PSS'.padStart(7)}${KINDS.map((k) => k.padStart(8)).join('')}`);
    for (const r of rows) {
      const sum = KINDS.reduce((s, k) => s + r.parts[k], 0);
      if (sum === 0) continue;
      console.log(`${r.name.slice(0, 21).padEnd(22)}${mb(sum)}${KINDS.map((k) => ` ${mb(r.parts[k])}`).join('')}`);
    }
  } finally {
    child.kill('SIGTERM');
    await new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
  }
}

const work = mkdtempSync(join(tmpdir(), 'dravo-memory-breakdown-'));
try {
  const { vault, shown, html } = makeVault(work);
  const blank = join(work, 'blank.html');
  writeFileSync(blank, '<!doctype html><html><head><meta charset="utf-8"><title>Blank</title></head><body></body></html>');
  const display = await ensureDisplay();
  console.log(`load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}; PSS in MB`);
  for (const scenario of SCENARIOS) {
    const home = join(work, `home-${scenario}`);
    mkdirSync(home);
    const env = { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, '.local/share') };
    delete env.WAYLAND_DISPLAY;
    if (scenario === 'welcome') await measure(scenario, BINARY, [], env);
    else if (scenario === 'vault') {
      const folder = join(env.XDG_DATA_HOME, 'app.dravo.editor');
      mkdirSync(folder, { recursive: true });
      writeFileSync(
        join(folder, 'session.json'),
        JSON.stringify({ vaultPath: vault, openTabPaths: [], activeTabIndex: -1, recentVaults: [vault] }),
      );
      await measure(scenario, BINARY, [], env);
    } else if (scenario === 'note') await measure(scenario, BINARY, [shown], env);
    else if (scenario === 'mini') await measure(scenario, MINIBROWSER, [`file://${html}`], env);
    else if (scenario === 'mini-blank') await measure(scenario, MINIBROWSER, [`file://${blank}`], env);
    else console.log(`unknown scenario ${scenario}`);
  }
} finally {
  stopDisplay();
  if (existsSync(work)) rmSync(work, { recursive: true, force: true });
}

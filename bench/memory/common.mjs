// What the memory benchmarks share: the 1,000-note vault, the static page MiniBrowser shows, the
// process tree and its PSS, and the wait until a program's memory has settled.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const ROOT = resolve(import.meta.dirname, '../..');
export const BINARY = process.env.DRAVO_BINARY ?? join(ROOT, 'build', 'dravo');
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const { realisticNote } = await import('../feel/notes.mjs');
const MarkdownIt = createRequire(join(ROOT, 'ui/package.json'))('markdown-it');

/** Writes the 1,000-note vault under `work`; returns it, the note shown and its static page. */
export function makeVault(work) {
  const vault = join(work, 'vault');
  // The note shown lies in the vault's top folder: the program opens the folder of a note named
  // on its command line as the vault, so that folder holds the other 999 in its sub-folders.
  for (let i = 0; i < 1000; i++) {
    const folder = i === 0 ? vault : join(vault, `folder-${String(i % 20).padStart(2, '0')}`);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `note-${String(i).padStart(4, '0')}.md`), realisticNote(2000 + ((i * 37) % 6000), `Note ${i}`, i + 1));
  }
  const shown = join(vault, 'note-0000.md');
  const html = join(work, 'note.html');
  writeFileSync(
    html,
    `<!doctype html><html><head><meta charset="utf-8"><title>Note</title></head><body>${new MarkdownIt({ html: true }).render(readFileSync(shown, 'utf8'))}</body></html>`,
  );
  return { vault, shown, html };
}

/** Process ids under `root` (itself included), from every process's parent in /proc. */
export function tree(root) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const ids = [root];
  for (let i = 0; i < ids.length; i++) for (const [pid, ppid] of parent) if (ppid === ids[i]) ids.push(pid);
  return ids;
}

/** PSS of `root` and every process under it, in MB. */
export function pss(root) {
  let kb = 0;
  for (const pid of tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/**
 * Waits until the memory of `child` and its processes has settled (at least six seconds, then the
 * sum changed by less than 1% over two seconds; at most a minute) and returns it in MB.
 */
export async function settle(child) {
  const samples = [];
  for (let t = 0; t < 120; t++) {
    await sleep(500);
    if (child.exitCode !== null) throw new Error(`${child.spawnfile} exited with ${child.exitCode}`);
    samples.push(pss(child.pid));
    const n = samples.length;
    if (n >= 12 && Math.abs(samples[n - 1] - samples[n - 5]) < samples[n - 1] * 0.01) return samples[n - 1];
  }
  return samples.at(-1);
}

/** Private memory (USS: private clean and dirty pages) of `root` and every process under it, in MB. */
export function uss(root) {
  let kb = 0;
  for (const pid of tree(root)) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      for (const m of text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** Resizes the first window `child` shows to `width` × `height` (waits up to 20 s for it). */
export async function sizeWindow(child, display, width, height) {
  const env = { ...process.env, DISPLAY: display };
  for (let t = 0; t < 200; t++) {
    if (child.exitCode !== null) return;
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env, encoding: 'utf8' });
    const id = found.stdout.trim().split('\n').filter(Boolean).at(-1);
    if (id) {
      spawnSync('xdotool', ['windowsize', '--sync', id, String(width), String(height)], { env, timeout: 5000 });
      return;
    }
    await sleep(100);
  }
  throw new Error(`no window of ${child.spawnfile} to resize`);
}

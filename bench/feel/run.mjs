// Felt speed of the real window, four rows in one run:
//   node bench/feel/run.mjs          (from the repository root)
// Environment: DRAVO_BINARY (default build/dravo), DRAVO_INVOKE (default: dravo-invoke next to
// the binary), FEEL_ROUNDS=5 (alternating rounds in the window), FEEL_KEYS=12 (keys per typing
// round), FEEL_SEARCH_RUNS=7, FEEL_NOTES=20000 (notes of the search vault; fewer for a quick
// run), FEEL_VAULT=DIR (search vault made by gen_vault.py --non-ascii with that many notes, kept
// between runs; by default one is generated in a temporary folder and removed), FEEL_CSS (a
// style sheet added to the page before measuring, to try a rule without rebuilding),
// FEEL_ONLY=window|search (one half only, while working on it), FEEL_SETTLE=1 (before typing,
// wait until the page's frames have been quiet for a second: typing once the work that follows
// an opening (counting, the writer's warm-up, drawing) is over, for every note alike),
// FEEL_DEBUG=1 (prints, per typing round, where each keystroke's time went and the slow frames
// since the caret was placed).
//
// 1. autosave: the longest gap between animation frames from the last keystroke of a word typed
//    into a 1 MB note until the autosave has written it (and one second more, which covers the
//    watcher's echo), against the p95 keystroke of a 5 KB note. Goal: ≤ 3×.
// 2. opening: click in the tree → first frame showing the note, 1 MB against 100 KB. Goal ≤ 2×.
// 3. keystroke → painted frame, p95, 1 MB against 5 KB (goal ≤ 2×), and against WebKit's floor:
//    a bare contenteditable holding the 1 MB note's HTML, typed into the same way.
// 4. search_vault through dravo-invoke on a non-ASCII vault against `rg -F --sort path` and
//    parallel rg, case-sensitive and ignoring case. Goals: ≤ 1.2× and ≤ 1.5×.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, Session, scratchHome, stopDisplay } from '../../tests/e2e/harness.mjs';
import { realisticNote } from './notes.mjs';

const HERE = import.meta.dirname;
const ROOT = resolve(HERE, '../..');
const ROUNDS = Number(process.env.FEEL_ROUNDS ?? 5);
const KEYS = Number(process.env.FEEL_KEYS ?? 12);
const SEARCH_RUNS = Number(process.env.FEEL_SEARCH_RUNS ?? 7);
const NOTES = Number(process.env.FEEL_NOTES ?? 20000);
const INVOKE = process.env.DRAVO_INVOKE ?? join(dirname(resolve(BINARY)), 'dravo-invoke');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(xs.length * p) - 1)];
const ms = (x) => `${Math.round(x)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(2)}×`;

// ---------------------------------------------------------------- the window (rows 1–3)

const vault = mkdtempSync(join(tmpdir(), 'dravo-feel-'));
writeFileSync(join(vault, 'start.md'), '# Start\n');
const notes = [];
for (let r = 0; r < ROUNDS; r++) {
  for (const [kind, bytes] of [['5k', 5 * 1024], ['100k', 100 * 1024], ['1m', 1024 * 1024]]) {
    const title = `Note ${kind} ${r}`;
    const path = join(vault, `note-${kind}-${r}.md`);
    // Every copy differs, so no rendering or parse of one round serves another.
    writeFileSync(path, realisticNote(bytes, title, 7 + r * 31 + bytes % 97));
    notes.push({ kind, r, path, title });
  }
}
const note = (kind, r) => notes.find((n) => n.kind === kind && n.r === r);
const warm = { kind: 'warm', path: join(vault, 'warm-up.md'), title: 'Warm-up' };
writeFileSync(warm.path, realisticNote(20 * 1024, warm.title, 3));

const win = {
  open: { '100k': [], '1m': [], warm: [] },
  whole: { '100k': [], '1m': [], warm: [] },
  keys: { '5k': [], '1m': [], bare: [], warm: [] },
  save: { '5k': [], '1m': [], warm: [] },
  updates: { '5k': [], '1m': [], warm: [] },
};

async function typeWord(s) {
  const word = ' quick brown fox jumps over the lazy dog'.slice(0, KEYS);
  for (let i = 0; i < word.length; i++) {
    await s.keys(word[i]);
    await s.execAsync('window.__feel.recorded(arguments[0], arguments[1])', [i + 1]);
  }
  return { lat: await s.exec('return window.__feel.latencies()'), updates: await s.exec('return window.__feel.updates()') };
}

/** Opens the note (timed), types a word into it and waits for the autosave (gap monitored). */
async function openTypeSave(s, n, { timeOpen, monitorSave }) {
  const opened = await s.execAsync('window.__feel.open(arguments[0], arguments[1], arguments[2])', [n.path, n.title]);
  if (opened.error) throw new Error(opened.error);
  if (timeOpen) {
    win.open[n.kind].push(opened.ms);
    win.whole[n.kind].push(opened.whole);
  }
  if (!monitorSave) return opened;
  await sleep(500); // the opening's own after-work (counts, tree) is not the keystrokes'
  await s.exec('return window.__feel.caret()');
  await sleep(300);
  if (process.env.FEEL_SETTLE) await s.execAsync('window.__feel.quiet(1000, 40, 10000, arguments[0])');
  if (process.env.FEEL_CARET_AGAIN) await s.exec('return window.__feel.caret()');
  if (process.env.FEEL_DEBUG) console.log(n.kind, await s.exec('return window.__feel.drawn()'));
  const { lat, updates } = await typeWord(s);
  if (process.env.FEEL_DEBUG) {
    const { parts, slowFrames } = await s.exec('return window.__feel.detail()');
    console.log(`  ${n.kind} keys [since caret, key → DOM, DOM → frame]: ${parts.map((p) => p.join('/')).join(' ')}`);
    console.log(`  ${n.kind} frames over 50 ms [since caret, length]: ${slowFrames.map((f) => f.join('/')).join(' ')}`);
  }
  win.keys[n.kind].push(...lat);
  win.updates[n.kind].push(...updates);
  const saved = await s.execAsync('window.__feel.monitor("clean", 1000, 60000, arguments[0])');
  if (saved.heldAt === null) throw new Error(`${n.path} was not saved within 60 s`);
  win.save[n.kind].push(saved.longest);
  return { opened, keys: lat, save: saved };
}

async function floorRound(s) {
  await s.exec('return window.__feel.bare()');
  await sleep(300);
  await s.exec('return window.__feel.caret()');
  await sleep(300);
  if (process.env.FEEL_SETTLE) await s.execAsync('window.__feel.quiet(1000, 40, 10000, arguments[0])');
  const { lat } = await typeWord(s);
  win.keys.bare.push(...lat);
  await s.exec('return window.__feel.unbare()');
  return lat;
}

async function measureWindow() {
  const s = await Session.start({ args: [join(vault, 'start.md')], env: { HOME: scratchHome() } });
  try {
    await s.cmd('POST', '/timeouts', { script: 300000 });
    await s.cmd('POST', '/window/rect', { width: 1400, height: 900 });
    await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
      args: [join(vault, 'start.md')],
      timeoutMs: 30000,
    });
    await s.exec(readFileSync(join(HERE, 'probe.js'), 'utf8'));
    console.log(`content-visibility supported: ${await s.exec('return window.__feel.supports()')}`);
    if (process.env.FEEL_CSS) await s.exec('window.__feel.style(arguments[0])', [process.env.FEEL_CSS]);
    // An untimed warm-up: the first opening and typing compile the page's code.
    await openTypeSave(s, warm, { timeOpen: true, monitorSave: true });
    for (let r = 0; r < ROUNDS; r++) {
      const line = [];
      for (const kind of r % 2 ? ['1m', '100k'] : ['100k', '1m']) {
        if (kind === '100k') {
          const o = await openTypeSave(s, note('100k', r), { timeOpen: true, monitorSave: false });
          line.push(`open 100 KB ${ms(o.ms)} (whole ${ms(o.whole)})`);
        } else {
          const o = await openTypeSave(s, note('1m', r), { timeOpen: true, monitorSave: true });
          line.push(`open 1 MB ${ms(o.opened.ms)} (whole ${ms(o.opened.whole)}), keys 1 MB median ${ms(median(o.keys))}, autosave gap ${ms(o.save.longest)}`);
          const f = await floorRound(s);
          line.push(`bare median ${ms(median(f))}`);
        }
      }
      const small = await openTypeSave(s, note('5k', r), { timeOpen: false, monitorSave: true });
      line.push(`keys 5 KB median ${ms(median(small.keys))}, autosave gap ${ms(small.save.longest)}`);
      console.log(`round ${r}: ${line.join(', ')}`);
    }
  } finally {
    await s.stop();
    stopDisplay();
  }
}

// ---------------------------------------------------------------- vault search (row 4)

/** Runs a command with its output read through a pipe and dropped; resolves with seconds and bytes. */
function timed(cmd, args) {
  return new Promise((ok, fail) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    let bytes = 0;
    child.stdout.on('data', (d) => (bytes += d.length));
    child.on('error', fail);
    child.on('close', () => ok({ s: Number(process.hrtime.bigint() - t0) / 1e9, bytes }));
  });
}

const SEARCHES = [
  ['needle', true],
  ['needle', false],
  ['Übergröße', true],
  ['Übergröße', false],
  ['σοφία', false],
];

async function measureSearch(dir) {
  const walk = ['--no-ignore', '-g', '*.md', '-g', '!node_modules/', '-g', '!assets/', '-F', '-n', '--column'];
  const rows = [];
  for (const [query, cs] of SEARCHES) {
    const commands = {
      dravo: [INVOKE, ['search_vault', JSON.stringify({ vaultPath: dir, query, caseSensitive: cs })]],
      sorted: ['rg', ['--sort', 'path', ...walk, ...(cs ? [] : ['-i']), query, dir]],
      parallel: ['rg', [...walk, ...(cs ? [] : ['-i']), query, dir]],
    };
    const names = Object.keys(commands);
    for (const n of names) await timed(...commands[n]); // page cache
    const times = Object.fromEntries(names.map((n) => [n, []]));
    for (let r = 0; r < SEARCH_RUNS; r++) {
      const order = [...names.slice(r % 3), ...names.slice(0, r % 3)];
      for (const n of order) times[n].push((await timed(...commands[n])).s);
    }
    const out = JSON.parse(execFileSync(INVOKE, commands.dravo[1], { maxBuffer: 1 << 30 }).toString());
    const matches = out.reduce((sum, f) => sum + f.matches.length, 0);
    const m = Object.fromEntries(names.map((n) => [n, median(times[n])]));
    rows.push({ query, cs, files: out.length, matches, ...m });
    console.log(`search "${query}" ${cs ? 'case-sensitive' : 'ignoring case'}: ${out.length} files, ${matches} matches; ` +
      `dravo ${ms(m.dravo * 1000)}, rg --sort path ${ms(m.sorted * 1000)}, rg parallel ${ms(m.parallel * 1000)}`);
  }
  return rows;
}

// ---------------------------------------------------------------- run and report

let searchVault = process.env.FEEL_VAULT;
let ownVault = false;
if (process.env.FEEL_ONLY !== 'window' && (!searchVault || !existsSync(searchVault))) {
  searchVault ??= mkdtempSync(join(tmpdir(), 'dravo-feel-search-'));
  ownVault = !process.env.FEEL_VAULT;
  execFileSync('python3', [join(ROOT, 'bench/vault/gen_vault.py'), searchVault, '--non-ascii', '--files', String(NOTES)], { stdio: 'inherit' });
}
let search = [];
const only = process.env.FEEL_ONLY;
try {
  if (only !== 'search') await measureWindow();
  if (only !== 'window') search = await measureSearch(searchVault);
} finally {
  rmSync(vault, { recursive: true, force: true });
  if (ownVault) rmSync(searchVault, { recursive: true, force: true });
}

console.log(`\n${ROUNDS} alternating rounds of ${KEYS} keys in the window; search: ${SEARCH_RUNS} alternating runs, ${NOTES} notes\n`);
console.log('| row | measured | baseline | ratio | goal |\n|---|---|---|---|---|');
if (win.keys['1m'].length) {
  const k5 = pct(win.keys['5k'], 0.95);
  const k1m = pct(win.keys['1m'], 0.95);
  const kBare = pct(win.keys.bare, 0.95);
  const save1m = median(win.save['1m']);
  const o100 = median(win.open['100k']);
  const o1m = median(win.open['1m']);
  console.log(`| autosave after a word, 1 MB note: longest frame gap (median of ${ROUNDS}; max ${ms(Math.max(...win.save['1m']))}) | ${ms(save1m)} | p95 keystroke, 5 KB note: ${ms(k5)} | ${ratio(save1m, k5)} | ≤ 3× |`);
  console.log(`| first screen after the click, 1 MB note (median) | ${ms(o1m)} | 100 KB note: ${ms(o100)} | ${ratio(o1m, o100)} | ≤ 2× |`);
  console.log(`| whole note in the editor after the click, 1 MB note (median) | ${ms(median(win.whole['1m']))} | 100 KB note: ${ms(median(win.whole['100k']))} | ${ratio(median(win.whole['1m']), median(win.whole['100k']))} | |`);
  console.log(`| keystroke → frame p95, 1 MB note (median ${ms(median(win.keys['1m']))}) | ${ms(k1m)} | 5 KB note: ${ms(k5)} (median ${ms(median(win.keys['5k']))}) | ${ratio(k1m, k5)} | ≤ 2× |`);
  console.log(`| editor's view update per keystroke (ProseMirror, plug-ins, the layout it forces), 1 MB note: median / p95 | ${ms(median(win.updates['1m']))} / ${ms(pct(win.updates['1m'], 0.95))} | 5 KB note: ${ms(median(win.updates['5k']))} / ${ms(pct(win.updates['5k'], 0.95))} | | |`);
  console.log(`| same, bare contenteditable with the 1 MB DOM (WebKit's floor; median ${ms(median(win.keys.bare))}) | ${ms(kBare)} | 1 MB editor above the floor: ${ms(k1m - kBare)} p95, ${ms(median(win.keys['1m']) - median(win.keys.bare))} median | ${ratio(k1m, kBare)} editor / floor | |`);
}
for (const r of search) {
  console.log(`| search_vault "${r.query}" ${r.cs ? 'case-sensitive' : 'ignoring case'} (${r.files} files, ${r.matches} matches) | ${ms(r.dravo * 1000)} | rg --sort path ${ms(r.sorted * 1000)}; parallel rg ${ms(r.parallel * 1000)} | ${ratio(r.dravo, r.sorted)}; ${ratio(r.dravo, r.parallel)} | ≤ 1.2×; ≤ 1.5× |`);
}
if (win.keys['1m'].length) console.log(`\n5 KB note autosave gap median ${ms(median(win.save['5k']))}; all keystrokes (ms):`);
for (const [k, v] of Object.entries(win.keys)) if (k !== 'warm' && v.length) console.log(`  ${k}: ${v.map((x) => Math.round(x)).join(' ')}`);

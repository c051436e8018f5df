// Where a keystroke's time goes in the real window, 5 KB note against 1 MB note:
//   node bench/feel/profile.mjs          (from the repository root, after `make build`)
// Environment: DRAVO_BINARY, PROFILE_ROUNDS=3 (notes of each size typed into), FEEL_KEYS=12,
// FEEL_CSS (a style sheet added to the page first, to try a rule without rebuilding).
//
// For every keystroke it prints the parts timed inside the page (profile.js): plug-ins' state,
// decorations and views, the editor's listeners, ProseMirror's update as a whole, the key's task,
// and the time to the painted frame; then medians per note size, and the editor's DOM size.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, scratchHome, stopDisplay } from '../../tests/e2e/harness.mjs';
import { realisticNote } from './notes.mjs';

const HERE = import.meta.dirname;
const ROUNDS = Number(process.env.PROFILE_ROUNDS ?? 3);
const KEYS = Number(process.env.FEEL_KEYS ?? 12);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];

const vault = mkdtempSync(join(tmpdir(), 'dravo-profile-'));
writeFileSync(join(vault, 'start.md'), '# Start\n');
const notes = [];
for (let r = 0; r < ROUNDS; r++) {
  for (const [kind, bytes] of [['5k', 5 * 1024], ['1m', 1024 * 1024]]) {
    const title = `Note ${kind} ${r}`;
    const path = join(vault, `note-${kind}-${r}.md`);
    writeFileSync(path, realisticNote(bytes, title, 7 + r * 31 + (bytes % 97)));
    notes.push({ kind, r, path, title });
  }
}
const warm = { kind: 'warm', path: join(vault, 'warm-up.md'), title: 'Warm-up' };
writeFileSync(warm.path, realisticNote(20 * 1024, warm.title, 3));

const parts = { '5k': [], '1m': [] };
const firsts = { '5k': [], '1m': [] };
const s = await Session.start({ args: [join(vault, 'start.md')], env: { HOME: scratchHome() } });
try {
  await s.cmd('POST', '/timeouts', { script: 300000 });
  await s.cmd('POST', '/window/rect', { width: 1400, height: 900 });
  await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, { args: [join(vault, 'start.md')], timeoutMs: 30000 });
  await s.exec(readFileSync(join(HERE, 'probe.js'), 'utf8'));
  await s.exec(readFileSync(join(HERE, 'profile.js'), 'utf8'));
  if (process.env.FEEL_CSS) await s.exec('window.__feel.style(arguments[0])', [process.env.FEEL_CSS]);
  for (const n of [warm, ...notes]) {
    const opened = await s.execAsync('window.__feel.open(arguments[0], arguments[1], arguments[2])', [n.path, n.title]);
    if (opened.error) throw new Error(opened.error);
    await sleep(500);
    await s.exec('window.__feelProfile.wrap(); window.__feelProfile.reset(); window.__feelProfile.mark("caret")');
    await s.exec('return window.__feel.caret()');
    // How long the page stays busy after the caret is placed (frames more than 50 ms apart).
    const busy = await s.execAsync('window.__feel.quiet(300, 50, 20000, arguments[0])');
    const caretRec = (await s.exec('return window.__feelProfile.records()'))[0];
    await s.exec('window.__feelProfile.reset()');
    const word = ' quick brown fox jumps over the lazy dog'.slice(0, KEYS);
    for (let i = 0; i < word.length; i++) {
      await s.keys(word[i]);
      await s.execAsync('window.__feel.recorded(arguments[0], arguments[1])', [i + 1]);
    }
    await sleep(200);
    const lat = await s.exec('return window.__feel.latencies()');
    const recs = await s.exec('return window.__feelProfile.records()');
    const dom = await s.exec('return window.__feelProfile.nodes()');
    await s.execAsync('window.__feel.monitor("clean", 200, 60000, arguments[0])');
    if (n.kind === 'warm') continue;
    console.log(`\n${n.kind} round ${n.r}: DOM ${JSON.stringify(dom)}; keystroke → frame ${lat.map(Math.round).join(' ')}`);
    console.log(`  placing the caret: busy ${Math.round(busy - 300)} ms; ${Object.entries(caretRec).filter(([k, v]) => k !== 'key' && k !== 'stamp' && v >= 0.5).map(([k, v]) => `${k}=${v}`).join(' ')}`);
    recs.forEach((rec, i) => {
      rec.latency = lat[i];
      const { key, stamp, ...rest } = rec;
      console.log(`  ${JSON.stringify(key)} ${Object.entries(rest).filter(([, v]) => v >= 0.5).map(([k, v]) => `${k}=${Math.round(v * 10) / 10}`).join(' ')}`);
    });
    parts[n.kind].push(...recs.slice(1));
    firsts[n.kind].push(recs[0]);
  }
} finally {
  await s.stop();
  stopDisplay();
  rmSync(vault, { recursive: true, force: true });
}

for (const kind of ['5k', '1m']) {
  const names = new Set(parts[kind].flatMap((r) => Object.keys(r)).filter((k) => k !== 'key' && k !== 'stamp'));
  console.log(`\n${kind}: median per key (keys 2–${KEYS}), and the first key of each round`);
  for (const name of [...names].sort()) {
    const xs = parts[kind].map((r) => r[name] ?? 0);
    if (median(xs) < 0.5 && firsts[kind].every((r) => (r[name] ?? 0) < 0.5)) continue;
    console.log(`  ${name.padEnd(48)} ${median(xs).toFixed(1).padStart(7)} ms   first: ${firsts[kind].map((r) => (r[name] ?? 0).toFixed(1)).join(' ')}`);
  }
}

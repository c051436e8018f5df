// Tries a style sheet against none in one window, alternating: keystroke → frame on a 1 MB note.
//   FEEL_CSS='…' node bench/typing/css-ab.mjs     (DRAVO_BINARY as for run.mjs; FEEL_ROUNDS, FEEL_KEYS)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, scratchHome, stopDisplay } from '../../tests/e2e/harness.mjs';
import { realisticNote } from '../feel/notes.mjs';

const ROUNDS = Number(process.env.FEEL_ROUNDS ?? 4);
const KEYS = Number(process.env.FEEL_KEYS ?? 10);
const CSS = process.env.FEEL_CSS ?? '.editor__content > * { content-visibility: auto; contain-intrinsic-size: auto 5em; }';
const KB = Number(process.env.FEEL_KB ?? 1024);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const p95 = (xs) => sorted(xs)[Math.ceil(xs.length * 0.95) - 1];

const vault = mkdtempSync(join(tmpdir(), 'dravo-feel-ab-'));
writeFileSync(join(vault, 'start.md'), '# Start\n');
const path = join(vault, 'big.md');
writeFileSync(path, realisticNote(KB * 1024, 'Big note', 9));
const s = await Session.start({ args: [join(vault, 'start.md')], env: { HOME: scratchHome() } });
const out = { with: [], without: [] };
try {
  await s.cmd('POST', '/timeouts', { script: 300000 });
  await s.cmd('POST', '/window/rect', { width: 1400, height: 900 });
  await s.waitFor(`return !!document.querySelector('.sidebar__file')`, { timeoutMs: 30000 });
  await s.exec(readFileSync(join(import.meta.dirname, '../feel/probe.js'), 'utf8'));
  await s.exec(`window.__feel.style(arguments[0]); document.head.lastElementChild.id = 'feel-ab'`, [CSS]);
  const o = await s.execAsync('window.__feel.open(arguments[0], arguments[1], arguments[2])', [path, 'Big note']);
  console.log('opened in', Math.round(o.ms), 'ms');
  for (let r = 0; r < ROUNDS * 2 + 1; r++) {
    const on = r % 2 === 0;
    await s.exec(`document.getElementById('feel-ab').disabled = !arguments[0]`, [on]);
    await sleep(1500);
    await s.exec('return window.__feel.caret()');
    await sleep(300);
    const word = ' quick brown fox jumps over'.slice(0, KEYS);
    for (let i = 0; i < word.length; i++) {
      await s.keys(word[i]);
      await s.execAsync('window.__feel.recorded(arguments[0], arguments[1])', [i + 1]);
    }
    const lat = await s.exec('return window.__feel.latencies()');
    if (r > 0) out[on ? 'with' : 'without'].push(...lat);
    console.log(`round ${r} ${on ? 'with' : 'without'}: median ${Math.round(median(lat))} ms`);
  }
} finally {
  await s.stop();
  stopDisplay();
  rmSync(vault, { recursive: true, force: true });
}
for (const k of ['without', 'with']) console.log(`${k.padEnd(8)} median ${Math.round(median(out[k]))} ms, p95 ${Math.round(p95(out[k]))} ms`);
console.log(`with / without: median ${(median(out.with) / median(out.without)).toFixed(2)}×, p95 ${(p95(out.with) / p95(out.without)).toFixed(2)}×`);

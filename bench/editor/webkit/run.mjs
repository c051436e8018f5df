// Run: node bench/editor/webkit/run.mjs            (from the repository root; ui/node_modules installed)
// Options (environment): BENCH_ROUNDS=5 and BENCH_WRITE_ROUNDS=11 (alternating rounds per
// document, of loads and of writes); BENCH_STOCK=0 to skip tiptap-markdown's stock reader and
// writer; BENCH_STOCK_WRITE_MAX_KB=512 (the largest document the quadratic stock writer is run on,
// once); BENCH_SPLITS=3 (rounds of the step-by-step load, 0 for none); BENCH_ONLY="note 1 MB,..."
// to run some of the documents (BENCH_ONLY=- for none); BENCH_INCREMENTAL=9 (alternating rounds of
// the incremental write on the 1 MB note, 0 for none).
//
// The editor benchmark in the real engine: builds the page beside this file (the editor's real
// extension set, markdown-it, tiptap-markdown's stock extension) into a temporary folder, opens it
// in WebKitGTK's MiniBrowser under Xvfb through WebKitWebDriver, and times, inside the page,
// markdown-it's render of each document, loading it into the editor up to a laid-out view, and
// `getMarkdown`. Medians of alternating rounds, as ratios against markdown-it in the same round.
// The documents come from ../corpus.ts, the same ones the happy-dom benchmark beside it uses.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const HERE = import.meta.dirname;
const UI = resolve(HERE, '../../../ui');
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const WRITE_ROUNDS = Number(process.env.BENCH_WRITE_ROUNDS ?? 11);
const STOCK = process.env.BENCH_STOCK !== '0';
const SPLIT_ROUNDS = Number(process.env.BENCH_SPLITS ?? 3);
const SPLITS = SPLIT_ROUNDS > 0;
// The stock writer is quadratic (tens of seconds at 500 KB here): larger documents skip it.
const STOCK_WRITE_MAX_KB = Number(process.env.BENCH_STOCK_WRITE_MAX_KB ?? 512);

// The end-to-end harness starts whatever program DRAVO_BINARY names; here it is MiniBrowser.
process.env.DRAVO_BINARY = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const { Session, stopDisplay } = await import('../../../tests/e2e/harness.mjs');

const out = mkdtempSync(join(tmpdir(), 'dravo-editor-bench-'));
execFileSync('npx', ['vite', 'build', '--config', join(HERE, 'vite.config.mjs'), '--outDir', out], {
  cwd: UI,
  stdio: 'inherit',
});

// WebKit refuses module scripts from file:// addresses (Vite marks them crossorigin), so the
// page is served from loopback.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = createServer((req, res) => {
  const path = resolve(out, `.${decodeURIComponent(new URL(req.url, 'http://x').pathname)}`);
  if (!path.startsWith(out + '/')) return res.writeHead(403).end();
  try {
    const body = readFileSync(path);
    res.writeHead(200, { 'content-type': TYPES[path.slice(path.lastIndexOf('.'))] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1)).padStart(8);
const ratio = (x) => `${x.toFixed(2)}×`.padStart(8);

let session;
try {
  session = await Session.start({ args: ['--automation'] });
  await session.cmd('POST', '/timeouts', { script: 600_000 });
  await session.cmd('POST', '/window/rect', { width: 1400, height: 900 });
  await session.navigate(`http://127.0.0.1:${server.address().port}/index.html`);
  await session.waitFor('return !!window.__bench', { timeoutMs: 30000 });
  const call = (fn, name) => session.exec(`return window.__bench[arguments[0]](arguments[1])`, [fn, name]);
  const engine = await session.exec('return navigator.userAgent');
  console.log(`${engine}\nmedians of ${ROUNDS} alternating load rounds and ${WRITE_ROUNDS} write rounds per document\n`);

  const rows = [];
  const only = process.env.BENCH_ONLY?.split(',');
  for (const name of await session.exec('return window.__bench.names')) {
    if (only && !only.includes(name)) continue;
    const info = await call('prepare', name);
    // One untimed pass of everything, so the code is compiled before the rounds.
    await call('render', name);
    await call('load', name);
    await call('write', name);
    await call('clear', name);
    if (STOCK) {
      await call('stockLoad', name);
      await call('clearStock', name);
    }
    let stockWrite = null;
    const t = { renderL: [], load: [], stockLoad: [], renderW: [], write: [] };
    for (let i = 0; i < ROUNDS; i++) {
      t.renderL.push(await call('render', name));
      t.load.push(await call('load', name));
      await call('clear', name);
      if (STOCK) {
        t.stockLoad.push(await call('stockLoad', name));
        // The stock writer is quadratic: once, on the document the last stock load left.
        if (i === ROUNDS - 1 && info.chars <= STOCK_WRITE_MAX_KB * 1024) stockWrite = await call('stockWrite', name);
        await call('clearStock', name);
      }
    }
    // Writing is cheap next to loading: more rounds, on one load.
    await call('load', name);
    for (let i = 0; i < WRITE_ROUNDS; i++) {
      t.renderW.push(await call('render', name));
      t.write.push(await call('write', name));
    }
    await call('clear', name);
    const row = {
      name,
      kb: info.chars / 1024,
      renderL: median(t.renderL),
      load: median(t.load),
      renderW: median(t.renderW),
      write: median(t.write),
      stockLoad: STOCK ? median(t.stockLoad) : null,
      stockWrite,
    };
    rows.push(row);
    // Each ratio twice: of the medians, and the median of each round's own ratio, which holds
    // better when the machine's load swings between rounds.
    const perRound = (xs, ys) => median(xs.map((x, i) => x / ys[i]));
    const both = (xs, ys) => `${ratio(median(xs) / median(ys))} (per round ${ratio(perRound(xs, ys)).trim()})`;
    const all = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
    console.log(`${name}, ${row.kb.toFixed(0)} KB (${info.bytes} bytes, ${info.lines} lines)`);
    console.log(
      `  load   md-it ${ms(row.renderL)}  ours ${ms(row.load)} = ${both(t.load, t.renderL)} md-it` +
        (STOCK ? `   stock ${ms(row.stockLoad)}, ours/stock ${both(t.load, t.stockLoad)}` : ''),
    );
    console.log(
      `  write  md-it ${ms(row.renderW)}  ours ${ms(row.write)} = ${both(t.write, t.renderW)} md-it` +
        (STOCK && stockWrite !== null ? `   stock ${ms(stockWrite)} (once)` : ''),
    );
    console.log(
      `  all ms: md-it ${all(t.renderL)} | load ${all(t.load)}${STOCK ? ` | stock ${all(t.stockLoad)}` : ''}` +
        ` || md-it ${all(t.renderW)} | write ${all(t.write)}`,
    );
    if (SPLITS) {
      const splits = [];
      for (let i = 0; i < SPLIT_ROUNDS; i++) splits.push(await call('loadSplits', name));
      await call('clear', name);
      const parts = splits[0].map(([label], k) => `${label} ${median(splits.map((s) => s[k][1])).toFixed(0)}`);
      console.log(`  load steps (ms, medians of ${SPLIT_ROUNDS}): ${parts.join(', ')}`);
      row.steps = Object.fromEntries(splits[0].map(([label], k) => [label, median(splits.map((s) => s[k][1]))]));
    }
  }

  const INCREMENTAL = Number(process.env.BENCH_INCREMENTAL ?? 9);
  if (INCREMENTAL > 0) {
    // Saving after a one-word edit: the reusing write against a full write of the 1 MB note, and
    // a one-word edit of a 5 KB note (edit to next frame) in the same rounds as the anchor.
    const name = 'note 1 MB';
    await call('load', name);
    await call('incremental', name);
    await call('smallKeystroke');
    const t = { reused: [], full: [], frame: [], smallSave: [] };
    for (let i = 0; i < INCREMENTAL; i++) {
      const r = await call('incremental', name);
      t.reused.push(r.reused);
      t.full.push(r.full);
      const k = await call('smallKeystroke');
      t.frame.push(k.frame);
      t.smallSave.push(k.save);
    }
    await call('clear', name);
    const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];
    const all = (xs) => xs.map((x) => x.toFixed(1)).join(' ');
    console.log(`\nincremental write after a one-word edit, ${name}, ${INCREMENTAL} alternating rounds (medians):`);
    console.log(`  full write ${ms(median(t.full))}, reusing write ${ms(median(t.reused))} = ${(median(t.full) / median(t.reused)).toFixed(1)}× faster`);
    console.log(`  5 KB note: one-word edit to next frame median ${ms(median(t.frame))}, p95 ${ms(p95(t.frame))}; its save ${ms(median(t.smallSave))}`);
    console.log(`  reusing write / 5 KB edit-to-frame p95: ${ratio(median(t.reused) / p95(t.frame))}`);
    console.log(`  all ms: full ${all(t.full)} | reusing ${all(t.reused)} | 5 KB frame ${all(t.frame)}`);
  }

  const first = rows.find((r) => r.name === 'note 250 KB');
  const last = rows.find((r) => r.name === 'note 1 MB');
  if (first && last) {
    const size = last.kb / first.kb;
    const growth = (label, a, b) => {
      if (a < 1) return `  ${label.padEnd(44)} under 1 ms`;
      const g = b / a;
      return `  ${label.padEnd(44)} ×${g.toFixed(2).padEnd(6)} per doubling ×${Math.pow(g, 1 / Math.log2(size)).toFixed(2)}`;
    };
    console.log(`\n250 KB → 1 MB: text ×${size.toFixed(2)} (per doubling ×2 is linear)`);
    const lines = [
      ['markdown-it (load rounds)', first.renderL, last.renderL],
      ['load', first.load, last.load],
      ['markdown-it (write rounds)', first.renderW, last.renderW],
      ['write', first.write, last.write],
    ];
    if (STOCK) lines.push(['stock load', first.stockLoad, last.stockLoad]);
    for (const step of Object.keys(first.steps ?? {})) lines.push([`load step: ${step}`, first.steps[step], last.steps[step]]);
    for (const [label, a, b] of lines) console.log(growth(label, a, b));
  }
} finally {
  if (session) await session.stop();
  stopDisplay();
  server.close();
  rmSync(out, { recursive: true, force: true });
}

// Run: node bench/statusbar/webkit/run.mjs            (from the repository root; ui/node_modules installed)
// Options (environment): BENCH_ROUNDS=7 (alternating rounds per case), BENCH_KEYS=30 (keystrokes
// per round), BENCH_KB=1024 (size of the large note).
//
// Typing latency in the real engine with the status bar showing, against the same with it
// hidden: builds the page beside this file (the editor's real extension set and the real status
// bar), opens it in WebKitGTK's MiniBrowser under Xvfb through WebKitWebDriver, loads a 1 MB note
// and types into a paragraph in its middle with real key events. Per keystroke: keydown timeStamp
// to the first animation frame after the editor's DOM changed. Per round: the longest gap between
// animation frames. A 10 KB note with the status bar is the small-document anchor.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const HERE = import.meta.dirname;
const UI = resolve(HERE, '../../../ui');
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const KEYS = Number(process.env.BENCH_KEYS ?? 30);
const KB = Number(process.env.BENCH_KB ?? 1024);

process.env.DRAVO_BINARY = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const { Session, stopDisplay } = await import('../../../tests/e2e/harness.mjs');

const out = mkdtempSync(join(tmpdir(), 'dravo-typing-bench-'));
execFileSync('npx', ['vite', 'build', '--config', join(HERE, 'vite.config.mjs'), '--outDir', out], { cwd: UI, stdio: 'inherit' });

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
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const f = (x) => x.toFixed(1).padStart(7);

let session;
try {
  session = await Session.start({ args: ['--automation'] });
  await session.cmd('POST', '/timeouts', { script: 600_000 });
  await session.cmd('POST', '/window/rect', { width: 1400, height: 900 });
  await session.navigate(`http://127.0.0.1:${server.address().port}/index.html`);
  await session.waitFor('return !!window.__bench', { timeoutMs: 30000 });
  const call = (fn, ...args) => session.exec(`return window.__bench[arguments[0]](...arguments[1])`, [fn, args]);
  console.log(`${await session.exec('return navigator.userAgent')}`);

  const typeRound = async (shown) => {
    await call('statusBar', shown);
    await call('start');
    const keys = 'the quick brown fox jumps over the lazy dog '.repeat(4).slice(0, KEYS);
    // One key at a time, each after the last one's frame: latency without a queue of keys.
    for (let i = 0; i < keys.length; i++) {
      await session.keys(keys[i]);
      await session.waitFor(`return window.__bench.recorded() > arguments[0]`, { args: [i], timeoutMs: 60000 });
    }
    // Counting runs after the paint: let it finish inside the recorded frames.
    await session.execAsync(
      `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`,
    );
    return call('stop');
  };

  const cases = {};
  for (const [label, kb, shown] of [
    ['10 KB, status bar shown', 10, true],
    [`${KB} KB, status bar shown`, KB, true],
    [`${KB} KB, status bar hidden`, KB, false],
  ]) {
    cases[label] = { kb, shown, latencies: [], gaps: [] };
  }
  let loaded = null;
  for (let round = 0; round < ROUNDS; round++) {
    // The two large-note cases alternate on one load; the small note is loaded in between.
    for (const [label, c] of Object.entries(cases)) {
      if (loaded !== c.kb) {
        const info = await call('load', c.kb);
        if (round === 0) console.log(`${c.kb} KB note: ${info.chars} characters, ${info.blocks} top-level blocks`);
        loaded = c.kb;
        // One untimed round so that the code is compiled.
        if (round === 0) await typeRound(c.shown);
      }
      const r = await typeRound(c.shown);
      c.latencies.push(...r.latencies);
      c.gaps.push(r.longestGap);
      c.dispatch = [...(c.dispatch ?? []), ...(await session.execAsync(
        `const done = arguments[1]; window.__bench.dispatchCost(arguments[0]).then(done);`,
        [10],
      ))];
    }
  }
  console.log(`\n${ROUNDS} alternating rounds of ${KEYS} keystrokes; keydown → first frame after the DOM change (ms)`);
  console.log(`${'case'.padEnd(32)} ${'median'.padStart(7)} ${'p90'.padStart(7)} ${'max'.padStart(7)}  longest frame gap (median of rounds)`);
  for (const [label, c] of Object.entries(cases)) {
    console.log(`${label.padEnd(32)} ${f(median(c.latencies))} ${f(pct(c.latencies, 0.9))} ${f(Math.max(...c.latencies))}  ${f(median(c.gaps))}`);
  }
  console.log(`\nin-page cost of one insertion (ms, medians): dispatch, layout, and the status bar's recount`);
  for (const [label, c] of Object.entries(cases)) {
    const part = (k) => f(median(c.dispatch.map((r) => r[k])));
    console.log(`${label.padEnd(32)} ${part('dispatch')} ${part('layout')} ${part('recount')}`);
  }
  const shown = cases[`${KB} KB, status bar shown`];
  const hidden = cases[`${KB} KB, status bar hidden`];
  console.log(`\nshown / hidden, median latency: ${(median(shown.latencies) / median(hidden.latencies)).toFixed(2)}×`);
  console.log(`shown / hidden, p90 latency:    ${(pct(shown.latencies, 0.9) / pct(hidden.latencies, 0.9)).toFixed(2)}×`);
  for (let i = 0; i < 3; i++) console.log('profile of one insertion (ms):', JSON.stringify(await call('profile')));
  await call('statusBar', true);
  console.log(`status bar after typing: ${await session.waitFor("const w = window.__bench.words(); return w !== '0 words' && w")}`);
} finally {
  if (session) await session.stop();
  stopDisplay();
  server.close();
  rmSync(out, { recursive: true, force: true });
}

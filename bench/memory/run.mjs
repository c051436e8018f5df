// Run: node bench/memory/run.mjs   (from the repository root; the program built).
// Options (environment): DRAVO_BINARY (default build/dravo), BENCH_ROUNDS=3.
//
// Memory at rest: the program started on one note of a 1,000-note vault (the note named on the
// command line, so its folder is the vault), against WebKitGTK's MiniBrowser showing the same
// note as a static page. Both windows are 1200 × 800 (the program's own size; MiniBrowser's window
// is resized to it as soon as it is shown). Each is left until its memory has settled (the sum
// changed by less than 1% over two seconds, after at least six), then the PSS of its process and
// of every process under it (web, network and GPU processes) is summed from
// /proc/PID/smaps_rollup. PSS shares a library's pages among every process on the machine that
// maps it, so it also moves with what else runs; the private memory (USS) of the same processes,
// which does not, is printed beside it. Rounds alternate; prints every figure, the medians and
// the ratio.
//
// The program paints without the engine's compositor; MiniBrowser keeps its default (compositing
// on). For reference only, each round also measures MiniBrowser with compositing off
// (WEBKIT_DISABLE_COMPOSITING_MODE=1); the ratio is always taken against the default MiniBrowser.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, MINIBROWSER, makeVault, settle, sizeWindow, uss } from './common.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const { ensureDisplay, stopDisplay } = await import('../../tests/e2e/harness.mjs');

const work = mkdtempSync(join(tmpdir(), 'dravo-memory-bench-'));
const { shown, html } = makeVault(work);

/** Starts `command`, waits until its memory has settled, returns PSS and USS in MB and stops it. */
async function atRest(command, args, env, resize) {
  const child = spawn(command, args, { env, stdio: 'ignore' });
  try {
    if (resize) await sizeWindow(child, env.DISPLAY, 1200, 800);
    const pss = await settle(child);
    return { pss, uss: uss(child.pid) };
  } finally {
    child.kill('SIGTERM');
    await new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const show = (r) => `${r.pss.toFixed(1)} MB (USS ${r.uss.toFixed(1)})`;
try {
  const display = await ensureDisplay();
  const dravo = [];
  const mini = [];
  const flat = [];
  for (let round = 0; round < ROUNDS; round++) {
    const home = join(work, `home-${round}`);
    mkdirSync(home);
    const env = { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, '.local/share') };
    delete env.WAYLAND_DISPLAY;
    delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    dravo.push(await atRest(BINARY, [shown], env, false));
    mini.push(await atRest(MINIBROWSER, [`file://${html}`], env, true));
    flat.push(await atRest(MINIBROWSER, [`file://${html}`], { ...env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }, true));
    console.log(
      `round ${round + 1}: dravo ${show(dravo.at(-1))}, MiniBrowser ${show(mini.at(-1))}; ` +
        `MiniBrowser without compositing ${show(flat.at(-1))}`,
    );
  }
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  const pick = (rs, k) => median(rs.map((r) => r[k]));
  const [d, m, f] = [dravo, mini, flat].map((rs) => pick(rs, 'pss'));
  const [du, mu, fu] = [dravo, mini, flat].map((rs) => pick(rs, 'uss'));
  console.log(`\nAt rest, all processes, median of ${ROUNDS} (load average ${load}):`);
  console.log(`dravo, one note open, 1,000-note vault: PSS ${d.toFixed(1)} MB, USS ${du.toFixed(1)} MB`);
  console.log(`MiniBrowser, the note as a static page: PSS ${m.toFixed(1)} MB, USS ${mu.toFixed(1)} MB`);
  console.log(`ratio: ${(d / m).toFixed(2)} (PSS), ${(du / mu).toFixed(2)} (USS)`);
  console.log(
    `for reference, MiniBrowser without compositing: PSS ${f.toFixed(1)} MB, USS ${fu.toFixed(1)} MB ` +
      `(dravo against it: ${(d / f).toFixed(2)} PSS, ${(du / fu).toFixed(2)} USS)`,
  );
} finally {
  stopDisplay();
  if (existsSync(work)) rmSync(work, { recursive: true, force: true });
}

// Run: node bench/export/run.mjs   (from the repository root, after `make build`, which installs
// Pandoc with the other Debian packages). Options (environment): DRAVO_BINARY (default build/dravo), BENCH_ROUNDS=3,
// BENCH_CASES=note-5k,note-100k,note-1m,formulas (a subset).
//
// Word and HTML export in the real window (WebKitGTK under Xvfb, driven by WebKitWebDriver),
// timed from the click on the export menu's item to the complete file on disk (the program
// writes it whole, by renaming a finished temporary file), against Pandoc converting the same
// Markdown in the same round (`pandoc -o x.docx`, `pandoc -s --mathml -o x.html`). Notes:
// generated notes of 5 KB, 100 KB and 1 MB (bench/editor/blocks.mjs: prose with emphasis, links
// and code, lists, tables, code blocks, quotes, headings) and a note of 200 formulas and 20
// diagrams. Also records the longest gap between the window's animation frames while each export
// runs (goal: none over 100 ms), and samples the web process's resident memory (the page and its
// workers) while the 1 MB note exports. Prints medians and ratios, and every run.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { block, random } from '../editor/blocks.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
process.env.DRAVO_BINARY ??= join(ROOT, 'build', 'dravo');
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const { Session, stopDisplay } = await import('../../tests/e2e/harness.mjs');

/** A note of about `bytes` characters that ends with a line naming it. */
function proseNote(bytes, name) {
  const rnd = random(7);
  const blocks = [`# ${name}`];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    const b = block(rnd, n);
    blocks.push(b);
    size += b.length + 2;
  }
  blocks.push(`End of ${name}.`);
  return blocks.join('\n\n') + '\n';
}

const DIAGRAM = ['graph TD', '    A[Start] --> B{Decision}', '    B -->|Yes| C[OK]', '    B -->|No| D[Cancel]'];

/** 100 inline and 100 displayed formulas, 20 diagrams. */
function formulaNote(name) {
  const out = [`# ${name}`];
  for (let i = 0; i < 100; i++) {
    out.push(`Step ${i}: take $x_${i}^2 + \\alpha$ and the sum below.`);
    out.push(`$$\n\\sum_{k=0}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}\n$$`);
    if (i % 5 === 4) out.push('```mermaid\n' + DIAGRAM.join('\n').replace('Start', `Start ${i}`) + '\n```');
  }
  out.push(`End of ${name}.`);
  return out.join('\n\n') + '\n';
}

const ALL = [
  { name: 'note-5k', text: (n) => proseNote(5 * 1024, n) },
  { name: 'note-100k', text: (n) => proseNote(100 * 1024, n) },
  { name: 'note-1m', text: (n) => proseNote(1024 * 1024, n), memory: true },
  { name: 'formulas', text: (n) => formulaNote(n), diagrams: 20 },
];
const wanted = process.env.BENCH_CASES?.split(',');
const cases = ALL.filter((c) => !wanted || wanted.includes(c.name));

const work = mkdtempSync(join(tmpdir(), 'dravo-export-bench-'));
const vault = join(work, 'vault');
const out = join(work, 'out');
mkdirSync(vault);
mkdirSync(out);
const answers = join(work, 'answers.json');
writeFileSync(answers, '{}');
writeFileSync(join(vault, 'start.md'), '# Start\n');
for (const c of cases) {
  c.path = join(vault, `${c.name}.md`);
  writeFileSync(c.path, c.text(c.name));
  c.kb = Math.round(statSync(c.path).size / 1024);
  c.runs = { docx: [], html: [], pandocDocx: [], pandocHtml: [] };
  c.gaps = { docx: [], html: [] };
}

/** The longest time between two frames the window may take while an export runs. */
const FRAME_GAP_GOAL_MS = 100;

// Records the longest gap between animation frames from now until STOP_FRAMES.
const START_FRAMES = `
  const probe = (window.__exportFrames = { max: 0, on: true, last: performance.now() });
  const tick = (now) => {
    probe.max = Math.max(probe.max, now - probe.last);
    probe.last = now;
    if (probe.on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;
const STOP_FRAMES = `const p = window.__exportFrames; p.on = false;
  return Math.round(Math.max(p.max, performance.now() - p.last));`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const secs = (ms) => `${(ms / 1000).toFixed(2)} s`;

async function waitForFile(path, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (existsSync(path)) return performance.now();
    await sleep(5);
  }
  throw new Error(`${path} was not written within ${timeoutMs / 1000} s`);
}

/** The pids of the process tree under `pid`. */
function descendants(pid) {
  const all = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      all.push({ pid: Number(entry), ppid, comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      /* gone */
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of all.filter((x) => x.ppid === p)) {
      out.push(c);
      walk(c.pid);
    }
  };
  walk(pid);
  return out;
}

function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

let s;
const memory = [];
try {
  s = await Session.start({ args: [join(vault, 'start.md')], env: { DRAVO_TEST_DIALOGS: answers } });
  await s.cmd('POST', '/timeouts', { script: 600_000 });
  await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
    args: [join(vault, 'start.md')],
    timeoutMs: 30000,
  });
  const web = descendants(s.driver.pid).find((p) => p.comm.startsWith('WebKitWebProces'));

  async function open(c) {
    await s.exec(`document.querySelector('.sidebar__file[title="' + CSS.escape(arguments[0]) + '"]').click()`, [c.path]);
    await s.waitFor(
      `const el = document.querySelector('.editor__content');
       return el?.editor?.state.doc.lastChild.textContent === 'End of ' + arguments[0] + '.'
         && document.querySelectorAll('.editor__content .mermaid-block__rendered svg').length >= arguments[1]`,
      { args: [c.name, c.diagrams ?? 0], timeoutMs: 1_200_000 },
    );
  }

  async function exportOnce(c, kind, round) {
    const file = join(out, `${c.name}-${round}.${kind}`);
    writeFileSync(answers, JSON.stringify({ save: [file] }));
    const label = kind === 'docx' ? 'Export as DOCX' : 'Export as HTML';
    const samples = [];
    let sampling = c.memory && web;
    const before = web ? rssMb(web.pid) : 0;
    const sampler = (async () => {
      while (sampling) {
        samples.push(rssMb(web.pid));
        await sleep(50);
      }
    })();
    await s.exec(START_FRAMES);
    const t0 = performance.now();
    await s.exec(
      `document.querySelector('[title="Export document"]').click();
       [...document.querySelectorAll('.toolbar__dropdown-item')].find((b) => b.textContent === arguments[0]).click();`,
      [label],
    );
    const t1 = await waitForFile(file, 600_000);
    c.gaps[kind].push(await s.exec(STOP_FRAMES));
    sampling = false;
    await sampler;
    if (c.memory && web) memory.push({ kind, before, peak: Math.max(before, ...samples) });
    // The button shows that the export has ended before the next one starts.
    await s.waitFor(`return document.querySelector('[title="Export document"]').getAttribute('aria-busy') === 'false'`, {
      timeoutMs: 60_000,
    });
    return t1 - t0;
  }

  function pandoc(c, kind, round) {
    const file = join(out, `${c.name}-${round}-pandoc.${kind}`);
    const args = kind === 'docx' ? ['-o', file, c.path] : ['-s', '--mathml', '-o', file, c.path];
    const t0 = performance.now();
    const r = spawnSync('pandoc', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    if (r.status !== 0) throw new Error(`pandoc failed: ${r.stderr}`);
    return performance.now() - t0;
  }

  for (let round = 0; round < ROUNDS; round++) {
    for (const c of cases) {
      await open(c);
      for (const kind of round % 2 ? ['html', 'docx'] : ['docx', 'html']) {
        const ours = await exportOnce(c, kind, round);
        const theirs = pandoc(c, kind, round);
        c.runs[kind].push(ours);
        c.runs[kind === 'docx' ? 'pandocDocx' : 'pandocHtml'].push(theirs);
        const gap = c.gaps[kind].at(-1);
        console.log(`round ${round} ${c.name} ${kind}: dravo ${secs(ours)}, pandoc ${secs(theirs)}, longest frame gap ${gap} ms, load ${loadavg()[0].toFixed(2)}`);
      }
    }
  }
} finally {
  await s?.stop();
  stopDisplay();
}

const commit = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd: ROOT, encoding: 'utf8' }).trim();
console.log(`\ncommit ${commit}, ${cpus().length} cores, load average ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
console.log(`\n| note | Word: Dravo | Word: Pandoc | ratio | HTML: Dravo | HTML: Pandoc | ratio |\n|---|---|---|---|---|---|---|`);
for (const c of cases) {
  const [d, pd, h, ph] = [c.runs.docx, c.runs.pandocDocx, c.runs.html, c.runs.pandocHtml].map(median);
  console.log(`| ${c.name} (${c.kb} KB) | ${secs(d)} | ${secs(pd)} | ${(d / pd).toFixed(2)} | ${secs(h)} | ${secs(ph)} | ${(h / ph).toFixed(2)} |`);
}
const byName = Object.fromEntries(cases.map((c) => [c.name, c]));
if (byName['note-100k'] && byName['note-1m']) {
  for (const kind of ['docx', 'html']) {
    const ratio = median(byName['note-1m'].runs[kind]) / median(byName['note-100k'].runs[kind]);
    console.log(`${kind}: 1 MB / 100 KB = ${ratio.toFixed(2)}`);
  }
}
console.log(`\nlongest frame gap while exporting (goal ${FRAME_GAP_GOAL_MS} ms), median and worst of the rounds:`);
for (const c of cases) {
  for (const kind of ['docx', 'html']) {
    const worst = Math.max(...c.gaps[kind]);
    const met = worst <= FRAME_GAP_GOAL_MS ? 'met' : 'not met';
    console.log(`  ${c.name} ${kind}: ${median(c.gaps[kind])} ms, worst ${worst} ms (${met}); rounds ${c.gaps[kind].join(', ')}`);
  }
}
console.log('\nruns (s):');
for (const c of cases) for (const [k, v] of Object.entries(c.runs)) console.log(`  ${c.name} ${k}: ${v.map((x) => (x / 1000).toFixed(2)).join(', ')}`);
for (const m of memory) console.log(`memory, 1 MB ${m.kind}: web process ${m.before.toFixed(0)} MB before, peak ${m.peak.toFixed(0)} MB (+${(m.peak - m.before).toFixed(0)} MB)`);

// Run: DRAVO_BINARY=build-NAME/dravo node bench/math/run.mjs    (from the repository root)
// Options (environment): BENCH_ROUNDS=5.
//
// Opening a note with 500 formulas (400 inline, 100 displayed) and 20 Mermaid diagrams in the real
// window, against the same note with the formulas and diagrams as plain text and code. Timed inside
// the page from the click on the file in the tree: "first screen" is the first animation frame at
// which the note's text is in the editor; "all rendered" is the first frame at which every formula
// holds its KaTeX rendering and every diagram its SVG. Each round opens fresh copies (a switch back
// to an open tab would not read the file again); the first round also pays for loading Mermaid.

import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Session, scratchHome, stopDisplay } from '../../tests/e2e/harness.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const DIAGRAM = ['graph TD', '    A[Start] --> B{Decision}', '    B -->|Yes| C[OK]', '    B -->|No| D[Cancel]'];

function note(withMath, name, seed) {
  const out = [`# Formulas ${name}`];
  for (let i = 0; i < 100; i++) {
    // Every note differs from the others in every formula and diagram, so no rendering is reused.
    const f = (tex) => (withMath ? `$${tex} + ${name.length}${seed}$` : `${tex} + ${seed}`);
    out.push(`Step ${i}: take ${f(`x_${i}^2`)} and ${f(`\\alpha + ${i}`)}, so ${f(`\\frac{${i}}{2}`)} meets ${f(`\\sqrt{${i}}`)}.`);
    out.push(withMath ? `$$\n\\sum_{k=0}^{${i}} k^${seed} = \\frac{n(n+1)(2n+1)}{6}\n$$` : `\\sum_{k=0}^{${i}} k^${seed} = \\frac{n(n+1)(2n+1)}{6}`);
    if (i % 5 === 4) out.push(`\`\`\`${withMath ? 'mermaid' : 'text'}\n${DIAGRAM.join('\n').replace('Start', `Start ${i}.${seed}`)}\n\`\`\``);
  }
  out.push(`End of ${name}.`);
  return out.join('\n\n') + '\n';
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const vault = mkdtempSync(join(tmpdir(), 'dravo-math-bench-'));
writeFileSync(join(vault, 'start.md'), '# Start\n');
for (let r = 0; r < ROUNDS; r++) {
  writeFileSync(join(vault, `math-${r}.md`), note(true, `math-${r}`, r + 2));
  writeFileSync(join(vault, `plain-${r}.md`), note(false, `plain-${r}`, r + 2));
}

const s = await Session.start({ args: [join(vault, 'start.md')], env: { HOME: scratchHome() } });
const results = { math: { first: [], all: [] }, plain: { first: [], all: [] } };
try {
  await s.waitFor(`return document.querySelector('.tabbar__tab--active')?.title === arguments[0]`, {
    args: [join(vault, 'start.md')],
    timeoutMs: 30000,
  });
  await s.cmd('POST', '/timeouts', { script: 300000 });
  for (let r = 0; r < ROUNDS; r++) {
    for (const kind of r % 2 ? ['math', 'plain'] : ['plain', 'math']) {
      const path = join(vault, `${kind}-${r}.md`);
      const timing = await s.execAsync(
        `const [path, math, name, done] = arguments;
         const t0 = performance.now();
         document.querySelector('.sidebar__file[title="' + CSS.escape(path) + '"]').click();
         let first = null, formulas = null; const steps = [];
         const tick = () => {
           const root = document.querySelector('.editor__content');
           const text = root?.textContent ?? '';
           const current = text.startsWith('Formulas ' + name + 'Step') && text.includes('End of ' + name + '.');
           if (first === null && current) first = performance.now() - t0;
           if (current && formulas === null && (!math || (root.querySelectorAll('.math-inline__rendered .katex').length === 400 &&
             root.querySelectorAll('.math-block__rendered .katex-display').length === 100))) formulas = performance.now() - t0;
           const rendered = current && formulas !== null && (!math || root.querySelectorAll('.mermaid-block__rendered svg').length === 20);
           const svgs = root.querySelectorAll('.mermaid-block__rendered svg').length;
           if (current && svgs !== steps.length) steps.push(Math.round(performance.now() - t0));
           if (rendered) done({ first, formulas, all: performance.now() - t0, steps });
           else if (performance.now() - t0 > 120000) done({ first, all: null });
           else requestAnimationFrame(tick);
         };
         requestAnimationFrame(tick);`,
        [path, kind === 'math', `${kind}-${r}`],
      );
      results[kind].first.push(timing.first);
      results[kind].all.push(timing.all);
      console.log(`round ${r} ${kind}: first screen ${Math.round(timing.first)} ms, formulas ${Math.round(timing.formulas)} ms, all rendered ${Math.round(timing.all)} ms`);
      if (process.env.BENCH_STEPS) console.log('  diagrams drawn at', timing.steps.join(' '));
    }
  }
} finally {
  await s.stop();
  stopDisplay();
}

const row = (label, key) =>
  `| ${label} | ${Math.round(median(results.plain[key]))} ms | ${Math.round(median(results.math[key]))} ms | ${(median(results.math[key]) / median(results.plain[key])).toFixed(2)} |`;
console.log(`\n| median of ${ROUNDS} | plain text | formulas and diagrams | ratio |\n|---|---|---|---|`);
console.log(row('first screen', 'first'));
console.log(row('all rendered', 'all'));

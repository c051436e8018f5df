// Parse time of the bibliography readers against input size.
//
//   cd /work/main && node bench/citations/parse.bench.mjs
//
// Needs `npm ci` in ui/ (it bundles the TypeScript sources with the page's own rolldown into a
// temporary folder, then runs them in plain Node). Prints Markdown tables for bench/RESULTS.md.
//
// Anchor: JSON.parse of a CSL-JSON file holding the same number of references, i.e. the engine's
// native parser reading equivalent data. Each figure is the median of alternating runs.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const ui = join(root, 'ui');
const ROUNDS = Number(process.env.ROUNDS ?? 15);

async function loadSources() {
  const { rolldown } = await import(pathToFileURL(join(ui, 'node_modules/rolldown/dist/index.mjs')).href);
  const out = mkdtempSync(join(tmpdir(), 'citations-bench-'));
  const src = join(ui, 'src/citations');
  const bundle = await rolldown({
    input: {
      citations: join(src, 'index.ts'),
      ris: join(src, 'ris.ts'),
      csl: join(src, 'cslJson.ts'),
      corpus: join(ui, 'test-support/citations/corpus.ts'),
    },
    platform: 'node',
  });
  await bundle.write({ dir: out, format: 'esm', entryFileNames: '[name].mjs' });
  const load = (name) => import(pathToFileURL(join(out, `${name}.mjs`)).href);
  const [citations, ris, csl, corpus] = await Promise.all(['citations', 'ris', 'csl', 'corpus'].map(load));
  return {
    parseBibtex: citations.parseBibtex,
    parseRis: ris.parseRis,
    parseCslJson: csl.parseCslJson,
    corpus,
    cleanup: () => rmSync(out, { recursive: true, force: true }),
  };
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn) {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

/** Runs every case once per round, in alternating order, and returns the median time of each. */
function measure(cases) {
  const times = cases.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    const order = cases.map((_, i) => i);
    if (round % 2) order.reverse();
    for (const i of order) times[i].push(time(cases[i]));
  }
  return times.map(median);
}

const ms = (x) => x.toFixed(1);

const lib = await loadSources();
const { realisticBib, realisticCslJson, realisticRis } = lib.corpus;

// Warm up the engine on a file of its own before measuring.
for (let i = 0; i < 5; i++) lib.parseBibtex(realisticBib(2000, 99));

const sizes = [1000, 2000, 5000];
const rows = sizes.map((n) => ({ n, bib: realisticBib(n, 1), json: realisticCslJson(n, 1) }));
const cases = rows.flatMap((r) => [
  () => {
    if (lib.parseBibtex(r.bib).length !== r.n) throw new Error('wrong entry count');
  },
  () => JSON.parse(r.json),
]);
const medians = measure(cases);

console.log(`Node ${process.version}, ${ROUNDS} alternating rounds, median times.\n`);
console.log('| entries | .bib size | parseBibtex | per entry | JSON.parse of CSL-JSON (anchor) | ratio to anchor | time vs 1k |');
console.log('|---|---|---|---|---|---|---|');
rows.forEach((r, i) => {
  const bib = medians[2 * i];
  const anchor = medians[2 * i + 1];
  console.log(
    `| ${r.n} | ${(r.bib.length / 1024).toFixed(0)} KB | ${ms(bib)} ms | ${((bib * 1000) / r.n).toFixed(1)} µs | ${ms(anchor)} ms | ${(bib / anchor).toFixed(2)} | ${(bib / medians[0]).toFixed(2)}× for ${r.n / sizes[0]}× entries |`,
  );
});

// Malformed input where entries nest in each other must stay linear too: n and 4n.
const MB = 1024 * 1024;
const shapes = {
  'truncated real file': (size) => realisticBib(Math.ceil(size / 300), 3).slice(0, size),
  'unclosed "@misc{k, title = {" repeated': (size) => '@misc{k, title = {'.repeat(size / 18),
  'unclosed "@a{k, x=1, " repeated': (size) => '@a{k, x=1, '.repeat(size / 11),
  '"@a{" repeated': (size) => '@a{'.repeat(size / 3),
};
console.log('\n| malformed input | 1 MB | 4 MB | ratio (4 = linear) |');
console.log('|---|---|---|---|');
for (const [name, make] of Object.entries(shapes)) {
  const small = make(MB);
  const large = make(4 * MB);
  const [a, b] = measure([() => lib.parseBibtex(small), () => lib.parseBibtex(large)]);
  console.log(`| ${name} | ${ms(a)} ms | ${ms(b)} ms | ${(b / a).toFixed(2)} |`);
}

// The import readers on 5,000 records.
const risText = realisticRis(5000, 1);
const cslText = realisticCslJson(5000, 1);
const [risTime, cslTime, jsonTime] = measure([
  () => lib.parseRis(risText),
  () => lib.parseCslJson(cslText),
  () => JSON.parse(cslText),
]);
console.log('\n| import reader, 5,000 records | time | JSON.parse of the CSL-JSON (anchor) |');
console.log('|---|---|---|');
console.log(`| parseRis (${(risText.length / 1024).toFixed(0)} KB) | ${ms(risTime)} ms | ${ms(jsonTime)} ms |`);
console.log(`| parseCslJson (${(cslText.length / 1024).toFixed(0)} KB) | ${ms(cslTime)} ms | ${ms(jsonTime)} ms |`);

lib.cleanup();

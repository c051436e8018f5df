// Run: cd ui && npx vitest run --config ../bench/roundtrip/vitest.config.mjs
// Options (environment): ROUNDTRIP_DOCS=0 leaves out /usr/share/doc; ROUNDTRIP_NOTES=DIR adds the
// notes gathered from public repositories (one folder per source, see bench/roundtrip/SOURCES.md);
// ROUNDTRIP_ONLY=notes measures only those; ROUNDTRIP_SHOW=N prints the first N failures with the
// first point where the renderings differ.
//
// Opens and saves real-world Markdown files through the editor's real extension set, with every
// feature registered as the page's start-up registers it (formulas, diagrams, citations), and
// reports: how many keep their meaning (markdown-it renders the source and the saved text alike
// after white-space normalisation), how many are idempotent (a second save equals the first), how
// many throw, how many fail each check of what other tools read (wikilinks, footnotes, reference
// links, fence info, line endings, no text lost), and with "Keep the formatting of unedited
// paragraphs" how many come back byte-identical.
import { join } from 'node:path';
import { registerFeatures } from '../../ui/src/features';
import { roundTripMarkdown } from '../../ui/src/editor/index';
import { collectMarkdown, collectNotes, type CorpusFile } from '../../ui/test-support/markdown/corpus';
import { judge, renderedMeaning, type RoundTripReport } from '../../ui/test-support/markdown/compare';
import { FIDELITY_CHECKS, fidelityFailures } from '../../ui/test-support/markdown/fidelity';

registerFeatures();

function corpus(): { label: string; files: CorpusFile[] }[] {
  const sets: { label: string; files: CorpusFile[] }[] = [];
  const only = process.env.ROUNDTRIP_ONLY;
  if (only !== 'notes') {
    // vitest runs from ui/
    sets.push({ label: 'npm packages (ui/node_modules)', files: collectMarkdown(join(process.cwd(), 'node_modules')) });
    if (process.env.ROUNDTRIP_DOCS !== '0') sets.push({ label: 'Debian docs (/usr/share/doc)', files: collectMarkdown('/usr/share/doc', 2) });
  }
  const notes = process.env.ROUNDTRIP_NOTES;
  if (notes) sets.push({ label: `notes (${notes})`, files: collectNotes(notes) });
  return sets;
}

function firstDifference(a: string, b: string): string {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return `…${JSON.stringify(a.slice(Math.max(0, i - 80), i + 120))}…\n  became …${JSON.stringify(b.slice(Math.max(0, i - 80), i + 120))}…`;
}

function percent(n: number, of: number): string {
  return `${n}/${of} (${((100 * n) / of).toFixed(1)}%)`;
}

/**
 * Lets the event loop turn between files. happy-dom caches its query results behind WeakRefs, and
 * V8 keeps every WeakRef's target alive until the synchronous job that made it ends: one loop over
 * hundreds of files without a turn kept every document it read (about 1 GB per MB of Markdown).
 * The page opens each note in a job of its own.
 */
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

test('round trip of real-world Markdown', async () => {
  const show = Number(process.env.ROUNDTRIP_SHOW ?? 0);
  for (const { label, files } of corpus()) {
    const plain: RoundTripReport[] = [];
    const keep: RoundTripReport[] = [];
    const failed = new Map<string, string[]>(FIDELITY_CHECKS.map((c) => [c, []]));
    for (const file of files) {
      await nextTurn();
      plain.push(judge(file.name, file.text, (t) => roundTripMarkdown(t)));
      keep.push(judge(file.name, file.text, (t) => roundTripMarkdown(t, { keepUnedited: true })));
      try {
        for (const check of fidelityFailures(file.text, roundTripMarkdown(file.text))) failed.get(check)!.push(file.name);
      } catch {
        // counted as an exception above
      }
    }
    const n = files.length;
    console.log(`\n${label}: ${n} files`);
    console.log(`  meaning kept      ${percent(plain.filter((r) => r.meaningKept).length, n)}`);
    console.log(`  idempotent        ${percent(plain.filter((r) => r.idempotent).length, n)}`);
    console.log(`  exceptions        ${plain.filter((r) => r.error).length}`);
    for (const [check, names] of failed) console.log(`  changed: ${check.padEnd(16)} ${names.length}${names.length ? '  e.g. ' + names.slice(0, 3).join(', ') : ''}`);
    console.log(`  keepUnedited: byte-identical ${percent(keep.filter((r) => r.byteIdentical).length, n)}, meaning kept ${percent(keep.filter((r) => r.meaningKept).length, n)}, idempotent ${percent(keep.filter((r) => r.idempotent).length, n)}, exceptions ${keep.filter((r) => r.error).length}`);
    let shown = 0;
    for (const [i, r] of plain.entries()) {
      if (shown >= show || (r.meaningKept && r.idempotent)) continue;
      shown++;
      const once = r.error ? '' : roundTripMarkdown(files[i].text);
      const why = r.error ?? (!r.meaningKept ? firstDifference(renderedMeaning(files[i].text), renderedMeaning(once)) : firstDifference(once, roundTripMarkdown(once)));
      console.log(`\n[${r.meaningKept ? 'not idempotent' : 'meaning changed'}] ${r.name}\n  ${why}`);
    }
    for (const [i, r] of keep.entries()) {
      if (shown >= show * 2 || r.byteIdentical) continue;
      shown++;
      console.log(`\n[keepUnedited not identical] ${r.name}\n  ${r.error ?? firstDifference(files[i].text, roundTripMarkdown(files[i].text, { keepUnedited: true }))}`);
    }
  }
});

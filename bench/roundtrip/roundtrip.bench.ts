// Run: cd /work/main/ui && npx vitest run --config ../bench/roundtrip/vitest.config.mjs
// Options (environment): ROUNDTRIP_DOCS=0 leaves out /usr/share/doc; ROUNDTRIP_SHOW=N prints the
// first N failures with the first point where the renderings differ.
//
// Opens and saves real-world Markdown files (the npm packages the page installs and the Debian
// packages' documentation on this machine) through the editor's real extension set and reports:
// how many keep their meaning (markdown-it renders the source and the saved text alike after
// white-space normalisation), how many are idempotent (a second save equals the first), how many
// throw, and with "Keep the formatting of unedited paragraphs" how many come back byte-identical.
import { join } from 'node:path';
import { roundTripMarkdown } from '../../ui/src/editor/index';
import { collectMarkdown, type CorpusFile } from '../../ui/src/editor/markdown/corpus/corpus';
import { judge, renderedMeaning, type RoundTripReport } from '../../ui/src/editor/markdown/corpus/compare';

function corpus(): { label: string; files: CorpusFile[] }[] {
  const npm = collectMarkdown(join(process.cwd(), 'node_modules')) // vitest runs from ui/;
  const sets = [{ label: 'npm packages (ui/node_modules)', files: npm }];
  if (process.env.ROUNDTRIP_DOCS !== '0') sets.push({ label: 'Debian docs (/usr/share/doc)', files: collectMarkdown('/usr/share/doc', 2) });
  return sets;
}

function firstDifference(a: string, b: string): string {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return `…${a.slice(Math.max(0, i - 80), i + 120)}…\n  became …${b.slice(Math.max(0, i - 80), i + 120)}…`;
}

function percent(n: number, of: number): string {
  return `${n}/${of} (${((100 * n) / of).toFixed(1)}%)`;
}

test('round trip of real-world Markdown', () => {
  const show = Number(process.env.ROUNDTRIP_SHOW ?? 0);
  for (const { label, files } of corpus()) {
    const plain: RoundTripReport[] = [];
    const keep: RoundTripReport[] = [];
    for (const file of files) {
      plain.push(judge(file.name, file.text, (t) => roundTripMarkdown(t)));
      keep.push(judge(file.name, file.text, (t) => roundTripMarkdown(t, { keepUnedited: true })));
    }
    const n = files.length;
    console.log(`\n${label}: ${n} files`);
    console.log(`  meaning kept      ${percent(plain.filter((r) => r.meaningKept).length, n)}`);
    console.log(`  idempotent        ${percent(plain.filter((r) => r.idempotent).length, n)}`);
    console.log(`  exceptions        ${plain.filter((r) => r.error).length}`);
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

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { BibEntry } from './bibEntry';
import { parseBibtex } from './bibtexReader';
import { parseCslJson } from './cslJson';
import { citationLabel, formatReference } from './labels';
import { parseRis } from './ris';
import { compareBibtex, compareCslJson, compareRis, type Comparison } from '../../test-support/citations/differential';

// Bibliographies other people wrote (see fixtures/real/README.md), each read by our readers and
// by Citation.js. Set DIFF_REPORT=n to print the totals and n disagreements of each file.

const ROOT = join(import.meta.dirname, 'fixtures/real');
const files = (folder: string) => readdirSync(join(ROOT, folder)).sort();
const read = (folder: string, name: string) => readFileSync(join(ROOT, folder, name), 'utf8');

const FORMATS = [
  ['bibtex', compareBibtex, parseBibtex],
  ['ris', compareRis, parseRis],
  ['csl-json', compareCslJson, parseCslJson],
] as const;

function report(folder: string, results: [string, Comparison][]) {
  const sum = { entries: 0, agreeing: 0, lost: 0, unreadable: 0, byField: {} as Record<string, number> };
  for (const [, r] of results) {
    sum.entries += r.theirs;
    sum.agreeing += r.agreeing;
    sum.lost += r.lost.length;
    sum.unreadable += r.unreadable;
    for (const m of r.mismatches) sum.byField[m.field] = (sum.byField[m.field] ?? 0) + 1;
  }
  const shown = Number(process.env.DIFF_REPORT ?? 0);
  if (process.env.DIFF_REPORT !== undefined) {
    console.log(folder, results.length, 'files', JSON.stringify(sum), `${((100 * sum.agreeing) / sum.entries).toFixed(2)}%`);
    for (const [f, r] of results) {
      for (const m of r.mismatches.slice(0, shown)) console.log(f, JSON.stringify(m));
      if (r.lost.length) console.log(f, 'lost', r.lost.slice(0, shown));
    }
  }
  return sum;
}

/**
 * TeX a reader should have shown as text: a command, or a brace (unless the source wrote a
 * literal one, "\\{"). Math stays as written.
 */
function rawTex(text: string, entry: BibEntry): string | null {
  const braces = entry.raw.includes('\\{') ? '' : '{}';
  const m = new RegExp(`\\\\[A-Za-z]+${braces ? '|[{}]' : ''}`).exec(text.replace(/\$[^$]*\$/g, ''));
  return m ? m[0] : null;
}

describe('real bibliographies agree with a widely used parser', () => {
  for (const [folder, compare] of FORMATS) {
    it(`${folder}: every compared field agrees on at least 99% of entries, and none is lost`, { timeout: 120_000 }, () => {
      const results = files(folder).map((f) => [f, compare(read(folder, f))] as [string, Comparison]);
      const sum = report(folder, results);
      expect(sum.lost).toBe(0);
      expect(sum.agreeing / sum.entries).toBeGreaterThanOrEqual(0.99);
    });
  }
});

describe('real bibliographies are shown as text', () => {
  for (const [folder, , parse] of FORMATS) {
    it(`${folder}: no label, sidebar title or reference line shows TeX`, () => {
      const shown: string[] = [];
      for (const f of files(folder)) {
        for (const e of parse(read(folder, f)) as BibEntry[]) {
          for (const text of [citationLabel(e), e.title, formatReference(e, 0)]) {
            const tex = rawTex(text, e);
            if (tex) shown.push(`${f} ${e.citekey}: ${tex} in ${JSON.stringify(text)}`);
          }
        }
      }
      expect(shown.slice(0, 20)).toEqual([]);
    });
  }
});

// @vitest-environment happy-dom
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { roundTripMarkdown } from '../index';
import { judge } from '../../../test-support/markdown/compare';
import { collectMarkdown } from '../../../test-support/markdown/corpus';

// Real-world Markdown from the packages `npm ci` installs from the lock file: the same files on
// every machine. bench/roundtrip measures the same over more files, /usr/share/doc included.
it('opens and saves real-world Markdown without changing what it means', { timeout: 900_000 }, async () => {
  const files = collectMarkdown(join(process.cwd(), 'node_modules'), 2);
  expect(files.length).toBeGreaterThan(150);
  const plain: ReturnType<typeof judge>[] = [];
  const kept: ReturnType<typeof judge>[] = [];
  for (const f of files) {
    // Each file in a turn of its own, as the page opens them (see bench/roundtrip).
    await new Promise((resolve) => setTimeout(resolve, 0));
    plain.push(judge(f.name, f.text, (t) => roundTripMarkdown(t)));
    kept.push(judge(f.name, f.text, (t) => roundTripMarkdown(t, { keepUnedited: true }), { twice: false }));
  }
  expect(plain.filter((r) => r.error).map((r) => `${r.name}: ${r.error}`)).toEqual([]);
  expect(plain.filter((r) => !r.idempotent).map((r) => r.name)).toEqual([]);
  expect(plain.filter((r) => r.meaningKept).length / files.length).toBeGreaterThanOrEqual(0.98);
  expect(kept.filter((r) => r.byteIdentical).length / files.length).toBeGreaterThanOrEqual(0.95);
});

// @vitest-environment happy-dom
import { tests } from 'commonmark-spec';
import { expect, it } from 'vitest';
import { roundTripMarkdown } from '../index';

// Examples whose second write may differ from the first, each with its reason. None at present.
const UNSTABLE = new Map<number, string>();

it('writes every CommonMark example so that writing it again changes nothing', { timeout: 120_000 }, () => {
  expect(tests.length).toBeGreaterThan(600);
  const failures: string[] = [];
  for (const example of tests) {
    if (UNSTABLE.has(example.number)) continue;
    // CommonMark's examples show tabs as arrows.
    const markdown = example.markdown.replace(/→/g, '\t');
    try {
      const once = roundTripMarkdown(markdown);
      const twice = roundTripMarkdown(once);
      if (twice !== once) failures.push(`#${example.number} ${JSON.stringify(once)} -> ${JSON.stringify(twice)}`);
    } catch (error) {
      failures.push(`#${example.number} threw ${String(error)}`);
    }
  }
  expect(failures).toEqual([]);
});

// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
import { paragraphs } from './corpus';
import { HEADER, measure } from './measure';

test('10,000 paragraphs', () => {
  measure('10,000 paragraphs', paragraphs(10_000));
});

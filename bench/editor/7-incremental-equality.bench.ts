// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
// The reusing writer against the full writer on the other benchmark documents, after seeded
// random edits (the 1 MB note is checked in 6-incremental-write.bench.ts).
import { paragraphs, realisticNote } from './corpus';
import { checkEquality } from './incremental';

test('incremental write equals a full write', () => {
  checkEquality('note 250 KB', realisticNote(250 * 1024), 2);
  checkEquality('note 500 KB', realisticNote(500 * 1024), 3);
  checkEquality('10,000 paragraphs', paragraphs(10_000), 4);
});

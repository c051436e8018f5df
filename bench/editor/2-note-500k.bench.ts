// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
import { realisticNote } from './corpus';
import { HEADER, measure } from './measure';

test('note 500 KB', () => {
  measure('note 500 KB', realisticNote(500 * 1024));
});

// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
import { realisticNote } from './corpus';
import { HEADER, measure } from './measure';

test('note 1 MB', () => {
  measure('note 1 MB', realisticNote(1024 * 1024));
});

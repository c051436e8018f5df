// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
// Options (environment): BENCH_INCREMENTAL_ROUNDS=9, BENCH_RANDOM_EDITS=25.
import { realisticNote } from './corpus';
import { checkEquality, measureIncremental } from './incremental';

test('incremental write, note 1 MB', () => {
  measureIncremental('note 1 MB', realisticNote(1024 * 1024), realisticNote(5 * 1024));
  checkEquality('note 1 MB', realisticNote(1024 * 1024), 1);
});

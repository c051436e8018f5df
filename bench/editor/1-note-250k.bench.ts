// Run: cd /work/main/ui && npx vitest run --config ../bench/editor/vitest.config.mjs
// Options (environment): BENCH_WRITE_RUNS=7 and BENCH_LOAD_RUNS=3 (alternating runs per size),
// BENCH_STOCK=0 to skip the stock tiptap-markdown writer.
//
// Loads and writes Markdown through the editor's real extension set and times
// each against markdown-it's render of the same text (parse and HTML output,
// html allowed) in the same run: medians of alternating runs, reported as ratios.
// Runs under happy-dom in Node. The writer does no DOM work for ordinary
// content, so its ratio carries over; loading goes through happy-dom's HTML
// parser and the editor view, which are far slower than a browser engine's,
// so the load ratio only shows how loading grows with the text.
import { realisticNote } from './corpus';
import { HEADER, measure } from './measure';

test('note 250 KB', () => {
  console.log(HEADER);
  measure('note 250 KB', realisticNote(250 * 1024));
});

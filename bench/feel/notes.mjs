// Deterministic notes for the felt-speed benchmark, written like bench/editor/corpus.ts writes
// its realistic note (headings, paragraphs with emphasis, links and code, lists, task lists,
// small tables, code blocks, quotes), but opening with a heading of their own so that the page
// can tell cheaply when a note is on screen.

import { block, random } from '../editor/blocks.mjs';

/**
 * A realistic note of about `bytes` characters whose first block is the heading `title` and whose
 * last is the paragraph "End of `title`.".
 */
export function realisticNote(bytes, title, seed = 7) {
  const rnd = random(seed);
  const blocks = [`# ${title}`];
  let size = blocks[0].length;
  for (let n = 1; size < bytes; n++) {
    const b = block(rnd, n, 2);
    blocks.push(b);
    size += b.length + 2;
  }
  blocks.push(`End of ${title}.`);
  return blocks.join('\n\n') + '\n';
}

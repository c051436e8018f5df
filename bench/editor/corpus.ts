// Deterministic Markdown corpora for the editor benchmark: a realistic note
// (headings, paragraphs with emphasis, links and code, lists, task lists,
// small tables, code blocks, quotes) and a document of plain paragraphs.

import { block, random, sentence } from './blocks.mjs';

/** A realistic note of about `bytes` characters. */
export function realisticNote(bytes: number, seed = 7): string {
  const rnd = random(seed);
  const blocks: string[] = ['---\ntitle: Benchmark note\ntags: [bench]\n---'];
  let size = blocks[0].length;
  for (let n = 1; size < bytes; n++) {
    const b = block(rnd, n);
    blocks.push(b);
    size += b.length + 2;
  }
  return blocks.join('\n\n') + '\n';
}

/** `count` short plain paragraphs. */
export function paragraphs(count: number, seed = 11): string {
  const rnd = random(seed);
  return Array.from({ length: count }, () => sentence(rnd, 8, 16)).join('\n\n') + '\n';
}

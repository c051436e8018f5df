// A "[" of text is written plain where it cannot be read as the start of a link, an image, a
// footnote, a wikilink or a citation: "[TOC]", "[Broken reference][missing]" or a label that another
// file defines ("[`docs` directory][mkdocs.docs_dir]") stay as the author wrote them. Whether it can
// depends on the rest of the block as written (a "]" further on, what follows it, the note's own
// definitions), so while a text block is written each "[" of its text stands as a placeholder, and
// once the block is whole each is written plain only where the block then reads back the same as
// with every one of them escaped.

/** Stands for a "[" of text in the writer's output until its block is settled. */
export const PENDING_BRACKET = '\uFDD0';

/** Above this many in one block, where they do not all read back the same written plain, all are escaped. */
const MOST_TRIED_ONE_BY_ONE = 64;

function endsWithPlainBracket(text: string): boolean {
  const m = /(\\*)\[$/.exec(text);
  return m !== null && m[1].length % 2 === 0;
}

/**
 * Whether the "[" between `before` and `after` is escaped whatever the rest reads as: next to
 * another "[" ("[[" opens a wikilink), before "^" or "@" (footnotes and citations, whose labels
 * are known elsewhere), as a task item's box at the block's start, or as a definition's label at
 * a line's start.
 */
function alwaysEscaped(before: string, after: string, nextIsBracket: boolean): boolean {
  if (nextIsBracket || /^[[^@]/.test(after) || endsWithPlainBracket(before)) return true;
  if (before === '' && /^[ xX]\]/.test(after)) return true;
  const lineStart = before === '' || /\n[ \t>]*$/.test(before);
  return lineStart && /^(?:\\.|[^\\\]\n]|\n(?!\s*\n))*\]:/.test(after);
}

/**
 * `text` with each placeholder written as "[" or "\[". `read` gives what a text block's inline
 * content reads as, with the note's definitions; the result reads as `text` with all escaped.
 */
export function settleBrackets(text: string, read: (text: string) => string): string {
  const parts = text.split(PENDING_BRACKET);
  const count = parts.length - 1;
  const plain: boolean[] = new Array(count).fill(false);
  const written = () => parts.reduce((out, part, i) => (i === 0 ? part : out + (plain[i - 1] ? '[' : '\\[') + part));
  const candidates: number[] = [];
  for (let i = 0; i < count; i++) {
    // A placeholder straight after another stands after a "[" of some form: "[[" or "\[[".
    const before = parts[i] === '' && i > 0 ? '[' : parts[i];
    if (!alwaysEscaped(before, parts[i + 1], parts[i + 1] === '' && i + 1 < count)) candidates.push(i);
  }
  if (!candidates.length) return written();
  const meaning = read(written());
  for (const i of candidates) plain[i] = true;
  const allPlain = written();
  if (read(allPlain) === meaning) return allPlain;
  candidates.forEach((i) => (plain[i] = false));
  if (candidates.length > MOST_TRIED_ONE_BY_ONE) return written();
  for (const i of candidates) {
    plain[i] = true;
    if (read(written()) !== meaning) plain[i] = false;
  }
  return written();
}

// What other tools read in a note, beyond what markdown-it renders: a round trip must leave each
// of these exactly as the file had them. Each check lists the constructs of one kind, outside code,
// as written; a saved file fails a check when its list differs from the original's.
import MarkdownIt from 'markdown-it';

const md = new MarkdownIt({ html: true });

/**
 * The info strings of the fences markdown-it reads, in quotes and list items too. A fence-like
 * line inside an indented code block is code, not a fence; an indented code block is written
 * fenced without info, so only fences that have info are compared.
 */
function fenceInfos(text: string): string[] {
  return md
    .parse(text, {})
    .filter((token) => token.type === 'fence' && token.info.trim())
    .map((token) => token.info.trim());
}

/** Lines outside fenced code, with the fences' own opening lines given apart. */
function split(text: string): { prose: string[]; fences: string[] } {
  const prose: string[] = [];
  const fences: string[] = [];
  let open: string | null = null;
  for (const line of text.split(/\r\n?|\n/)) {
    const marker = /^[ \t>]*(`{3,}|~{3,})(.*)$/.exec(line);
    if (open !== null) {
      if (marker && marker[1][0] === open[0] && marker[1].length >= open.length && !marker[2].trim()) open = null;
      continue;
    }
    if (marker && !(marker[1][0] === '`' && marker[2].includes('`'))) {
      open = marker[1];
      fences.push(marker[2].trim());
      continue;
    }
    prose.push(line.replace(/(`+)[^`]*?\1/g, ''));
  }
  return { prose, fences };
}

function all(lines: string[], pattern: RegExp): string[] {
  return lines.flatMap((line) => [...line.matchAll(pattern)].map((m) => m[0].trim()));
}

// Character references are left out: the writer may write the character itself.
const words = (text: string) => (text.replace(/&#?[A-Za-z0-9]+;/g, ' ').match(/[\p{L}\p{N}]+/gu) ?? []).sort();

/** Whether every item of `before` is still in `after` (as a multiset). */
function contained(before: string[], after: string[]): boolean {
  const counts = new Map<string, number>();
  for (const a of after) counts.set(a, (counts.get(a) ?? 0) + 1);
  for (const b of before) {
    const n = counts.get(b) ?? 0;
    if (n === 0) return false;
    counts.set(b, n - 1);
  }
  return true;
}

const same = (a: string[], b: string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export const FIDELITY_CHECKS = ['wikilinks', 'footnotes', 'reference links', 'fence info', 'line endings', 'text kept'] as const;
export type FidelityCheck = (typeof FIDELITY_CHECKS)[number];

/** The checks a saved text fails against the original. */
export function fidelityFailures(original: string, written: string): FidelityCheck[] {
  const a = split(original);
  const b = split(written);
  const failed: FidelityCheck[] = [];
  const wiki = /!?\[\[[^\]\n]+\]\]/g;
  if (!same(all(a.prose, wiki), all(b.prose, wiki))) failed.push('wikilinks');
  const footnote = /\[\^[^\]\s]+\](:?)/g;
  if (!same(all(a.prose, footnote), all(b.prose, footnote))) failed.push('footnotes');
  const definition = /^ {0,3}\[[^\]^]+\]:[ \t]*\S+/;
  const reference = /\]\[[^\]]*\]/g;
  const defs = (lines: string[]) => lines.filter((l) => definition.test(l)).map((l) => l.trim()).sort();
  if (!same(defs(a.prose), defs(b.prose)) || !same(all(a.prose, reference), all(b.prose, reference))) failed.push('reference links');
  if (!same(fenceInfos(original), fenceInfos(written))) failed.push('fence info');
  const crlf = (t: string) => /\r\n/.test(t) && !/(^|[^\r])\n/.test(t);
  if (crlf(original) && !crlf(written)) failed.push('line endings');
  if (!contained(words(original), words(written))) failed.push('text kept');
  return failed;
}

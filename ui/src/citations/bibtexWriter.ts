import type { BibEntry } from './bibEntry';

/** Fields the writer puts first, in this order; the rest follow in the entry's own order. */
export const WRITER_FIELD_ORDER = [
  'author',
  'title',
  'year',
  'journal',
  'publisher',
  'volume',
  'number',
  'pages',
  'doi',
  'url',
  'abstract',
] as const;

const FIRST_FIELDS: ReadonlySet<string> = new Set(WRITER_FIELD_ORDER);

/** BibTeX text of one entry: lines joined by line feeds, no final line feed, empty fields left out. */
export function entryToBibtex(entry: BibEntry): string {
  const lines = [`@${entry.type}{${entry.citekey},`];
  const addLine = (name: string, value: string | undefined) => {
    if (value) lines.push(`  ${name} = {${withBalancedBraces(value)}},`);
  };
  for (const name of WRITER_FIELD_ORDER) addLine(name, entry.fields.get(name));
  for (const [name, value] of entry.fields) {
    if (!FIRST_FIELDS.has(name)) addLine(name, value);
  }
  lines.push('}');
  return lines.join('\n');
}

/**
 * Values are written as held, except that a brace without a partner is left out: the reader finds
 * an entry's end by counting braces, so a stray one would end the entry early or let it swallow
 * every entry after it in the file.
 */
export function withBalancedBraces(value: string): string {
  if (!value.includes('{') && !value.includes('}')) return value;
  const unmatched = new Set<number>();
  const open: number[] = [];
  for (let i = 0; i < value.length; i++) {
    if (value[i] === '{') open.push(i);
    else if (value[i] === '}') {
      if (open.length > 0) open.pop();
      else unmatched.add(i);
    }
  }
  for (const i of open) unmatched.add(i);
  if (unmatched.size === 0) return value;
  let out = '';
  for (let i = 0; i < value.length; i++) if (!unmatched.has(i)) out += value[i];
  return out;
}

/**
 * Clean-up of a formula's TeX as it is read from Markdown. Sources pasted from
 * chat tools and JSON strings often arrive with a stray line-continuation
 * backslash at line ends, blank lines a display formula cannot hold, or every
 * backslash doubled; each is undone here.
 */
export function cleanFormula(source: string): string {
  const lines = source
    .split('\n')
    .map(dropContinuationBackslash)
    .filter((line) => line.trim() !== '');
  const text = lines.join('\n');
  return looksDoubled(text) ? text.replace(/\\\\/g, '\\') : text;
}

/**
 * Every run of backslashes has an even length, and a doubled one stands
 * before a command name. A formula whose only backslashes are line breaks
 * ("a \\ b") shows no doubling and is left as written.
 */
function looksDoubled(text: string): boolean {
  const runs = text.match(/\\+/g);
  return runs !== null && runs.every((run) => run.length % 2 === 0) && /\\\\[A-Za-z]/.test(text);
}

/** A line ending in an odd run of backslashes loses the last one and the blanks around it; "\\" stays. */
function dropContinuationBackslash(line: string): string {
  const trimmed = line.replace(/[ \t]+$/, '');
  const run = /\\+$/.exec(trimmed)?.[0] ?? '';
  if (run.length % 2 === 0) return line;
  const shortened = trimmed.slice(0, -1);
  return run.length === 1 ? shortened.replace(/[ \t]+$/, '') : shortened;
}

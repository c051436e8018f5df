/**
 * Rewrites the other TeX delimiter styles into "$…$" and "$$…$$" before a
 * Markdown text is parsed. Lines inside fenced code pass through untouched.
 *
 * Markdown writers (ours included) escape a literal "[" as "\[", and link
 * destinations escape parentheses as "\(", so the backslash delimiters are
 * read as TeX only where they cannot be such escapes: "\[" … "\]" must open
 * and close their lines, "\(" must not sit in a code span or a link
 * destination, and an escaped backslash never starts a delimiter.
 */
export function normalizeMathSource(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const out: string[] = [];
  let prose: string[] = [];
  const flushProse = () => {
    if (prose.length) out.push(...rewriteProse(prose));
    prose = [];
  };
  let fence: string | null = null;
  for (const line of lines) {
    const marker = fenceMarker(line);
    if (fence !== null) {
      out.push(line);
      if (marker !== null && closesFence(marker, fence)) fence = null;
    } else if (marker !== null) {
      flushProse();
      out.push(line);
      fence = marker.run;
    } else {
      prose.push(line);
    }
  }
  flushProse();
  return out.join('\n');
}

interface FenceMarker {
  run: string;
  /** Nothing but blanks follows the run (only such a line may close a fence). */
  bare: boolean;
}

function fenceMarker(line: string): FenceMarker | null {
  const match = /^(`{3,}|~{3,})(.*)$/.exec(line.trim());
  return match ? { run: match[1], bare: !match[2].trim() } : null;
}

/** A fence is closed by a bare run of its own character at least as long as the one that opened it. */
function closesFence(marker: FenceMarker, open: string): boolean {
  return marker.bare && marker.run[0] === open[0] && marker.run.length >= open.length;
}

/** Steps over a run of lines that holds no fence. */
function rewriteProse(lines: string[]): string[] {
  return inlineDelimiters(displayDelimiters(bracketDisplays(lines).join('\n'))).split('\n');
}

/** A line "[" and a later line "]" around a formula, as chat tools print display math. */
function bracketDisplays(lines: string[]): string[] {
  const out: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    if (lines[i].trim() !== '[') {
      out.push(lines[i]);
      continue;
    }
    const close = lines.findIndex((line, j) => j > i && line.trim() === ']');
    const body = close < 0 ? '' : lines.slice(i + 1, close).map(ruleLine).join('\n').trim();
    if (!body) {
      out.push(lines[i]);
      continue;
    }
    out.push('', '$$', body, '$$', '');
    i = close;
  }
  return out;
}

function ruleLine(line: string): string {
  const trimmed = line.trim();
  if (/^=+$/.test(trimmed)) return '=';
  if (/^-+$/.test(trimmed)) return '-';
  return line;
}

// A delimiter's backslash must not itself be escaped: an even run of backslashes may precede it.
const UNESCAPED = String.raw`(?<!\\)(?:\\\\)*`;

/**
 * Whether text between backslash delimiters reads as TeX rather than as escaped brackets or
 * parentheses of prose ("\[Answer = 42\]", "\(1\)", "\(see below\)"): a command, a sub- or
 * superscript or a group, a relation or operator between terms that are not words, or a single
 * letter (a variable).
 */
export function looksLikeTeX(inner: string): boolean {
  if (/\\[A-Za-z]|[\^_{}]/.test(inner) || /^\s*\p{L}'*\s*$/u.test(inner)) return true;
  return /[<>+=]/.test(inner) && !/\p{L}{2,}/u.test(inner);
}

/** Whether `inner` ends in an odd run of backslashes, which escapes the delimiter after it. */
function escapedAtEnd(inner: string): boolean {
  return (/\\+$/.exec(inner)?.[0].length ?? 0) % 2 === 1;
}

/**
 * "\[" … "\]" standing at the edges of their lines. On one line the inside
 * must look like TeX, so that an escaped "[note]" alone on a line stays text.
 */
function displayDelimiters(text: string): string {
  const pattern = new RegExp(String.raw`^([ \t]*${UNESCAPED})\\\[([\s\S]*?)\\\][ \t]*$`, 'gm');
  return text.replace(pattern, (whole, lead: string, inner: string) => {
    // "\\]" is an escaped backslash before a bracket: it closes nothing.
    if (escapedAtEnd(inner)) return whole;
    if (!inner.includes('\n') && !looksLikeTeX(inner)) return whole;
    return `${lead}\n$$\n${inner.trim()}\n$$\n`;
  });
}

/** "\(" … "\)" around TeX anywhere in prose, but not in code spans or link destinations. */
function inlineDelimiters(text: string): string {
  const pattern = new RegExp(
    String.raw`(\`+)[\s\S]*?(?<!\`)\1(?!\`)|\]\((?:\\[\s\S]|[^\\\s)])*\)?|(${UNESCAPED})\\\(([\s\S]*?)\\\)`,
    'g',
  );
  return text.replace(pattern, (whole, ticks: string | undefined, lead: string | undefined, inner: string | undefined) => {
    if (ticks !== undefined || inner === undefined || escapedAtEnd(inner) || !looksLikeTeX(inner)) return whole;
    return `${lead ?? ''}$${inner.trim()}$`;
  });
}

/**
 * Sorted positions of one character in a text, asked for "the first one at or after" in any order.
 * Plain `indexOf` would rescan the same stretch for every entry that nests inside another; here a
 * lookup is a binary search, and consecutive forward lookups start from the last answer.
 */
export class CharPositions {
  private hint = 0;

  constructor(private readonly at: Int32Array) {}

  static of(text: string, char: string): CharPositions {
    // Counting first and filling a typed array is several times faster than growing a list.
    let count = 0;
    for (let i = text.indexOf(char); i >= 0; i = text.indexOf(char, i + 1)) count++;
    const at = new Int32Array(count);
    for (let i = text.indexOf(char), k = 0; i >= 0; i = text.indexOf(char, i + 1)) at[k++] = i;
    return new CharPositions(at);
  }

  /** First position at or after `pos`, or -1. */
  next(pos: number): number {
    const at = this.at;
    let i = this.hint;
    if (!(i < at.length && at[i] >= pos && (i === 0 || at[i - 1] < pos))) {
      let lo = 0;
      let hi = at.length;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if (at[mid] < pos) lo = mid + 1;
        else hi = mid;
      }
      i = lo;
    }
    this.hint = i;
    return i < at.length ? at[i] : -1;
  }

  get positions(): Int32Array {
    return this.at;
  }
}

/** The characters the BibTeX reader looks for, indexed once per text. */
export class TextIndex {
  readonly comma: CharPositions;
  readonly equals: CharPositions;
  readonly quote: CharPositions;
  /** Opening and closing braces together, in text order. */
  readonly braces: CharPositions;

  constructor(readonly text: string) {
    this.comma = CharPositions.of(text, ',');
    this.equals = CharPositions.of(text, '=');
    this.quote = CharPositions.of(text, '"');
    const open = CharPositions.of(text, '{').positions;
    this.braces = new CharPositions(merge(open, CharPositions.of(text, '}').positions));
  }

  /**
   * For each opening brace in `opens` (ascending), the brace that brings the depth counted from it
   * back to zero, or -1 when the text ends first. One pass with a stack answers for all of them.
   */
  closingBraces(opens: readonly number[]): Int32Array {
    const closes = new Int32Array(opens.length).fill(-1);
    // The stack holds, for each brace still open, the entry it starts or -1.
    const braces = this.braces.positions;
    const stack = new Int32Array(braces.length);
    let depth = 0;
    let nextOpen = 0;
    for (const pos of braces) {
      if (this.text.charCodeAt(pos) === 0x7b) {
        stack[depth++] = opens[nextOpen] === pos ? nextOpen++ : -1;
      } else if (depth > 0) {
        const k = stack[--depth];
        if (k >= 0) closes[k] = pos;
      }
    }
    return closes;
  }
}

function merge(a: Int32Array, b: Int32Array): Int32Array {
  const out = new Int32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) out[k++] = a[i] < b[j] ? a[i++] : b[j++];
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  return out;
}

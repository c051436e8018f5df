import { describe, expect, it } from 'vitest';
import { fixDelimiters, type DelimiterSpan } from './emphasis';

/** A text with "[" and "]" standing for a span's opening and closing delimiter. */
function spansOf(marked: string, delim: string): { text: string; spans: DelimiterSpan[] } {
  const opens: number[] = [];
  const spans: DelimiterSpan[] = [];
  let text = '';
  for (const ch of marked) {
    if (ch === '[') opens.push(text.length);
    else if (ch === ']') spans.push({ open: opens.pop()!, close: text.length, length: delim.length });
    text += ch === '[' || ch === ']' ? delim : ch;
  }
  return { text, spans };
}

describe('fixDelimiters', () => {
  it.each([
    ['a sound run is left alone', 'x [bold] y', '**', 'x **bold** y'],
    ['a closer before a letter moves in over punctuation', 'a["q"]b', '**', 'a"**q**"b'],
    ['an opener after a letter moves in over punctuation', 'a[(x)]', '*', 'a(*x)*'],
    ['a run left empty is dropped', 'a["]b', '**', 'a"b'],
    ['strike follows the same rules', 'x[.y.]z', '~~', 'x.~~y~~.z'],
    ['a surrogate pair moves whole', 'a["😀"]b', '**', 'a"**😀**"b'],
  ])('%s', (_name, marked, delim, expected) => {
    const { text, spans } = spansOf(marked, delim);
    expect(fixDelimiters(text, spans)).toBe(expected);
  });

  it('fixes nested runs inner first', () => {
    // *a **"b"**c*: the bold closer cannot close before "c".
    const text = '*a **"b"**c*';
    const spans: DelimiterSpan[] = [
      { open: 3, close: 8, length: 2 },
      { open: 0, close: 11, length: 1 },
    ];
    expect(fixDelimiters(text, spans)).toBe('*a **"b**"c*');
  });
});

import { describe, expect, it } from 'vitest';
import { readColorSpan, wordColor } from './colorSpan';

describe('colour values for Word', () => {
  it.each([
    ['#f00', 'ff0000'],
    ['#A0b1C2', 'a0b1c2'],
    ['rgb(255, 0, 16)', 'ff0010'],
    ['rgb(1,2,3)', '010203'],
    ['red', null],
    ['#ff00', null],
    ['rgb(300, 0, 0)', null],
  ])('%s gives %s', (value, expected) => {
    expect(wordColor(value)).toBe(expected);
  });
});

describe('colour spans', () => {
  it.each([
    ['<span style="color: #f00">red</span> rest', { text: 'red', color: 'ff0000', bold: false, italics: false, strike: false }],
    ['<span style="color:#00ff00;">**bold**</span>', { text: 'bold', bold: true, italics: false }],
    ['<span style="color:#00f">***both***</span>', { text: 'both', bold: true, italics: true }],
    ['<span style="color:#00f">_it_</span>', { text: 'it', italics: true, bold: false }],
    ['<span style="color:#00f">~~gone~~</span>', { text: 'gone', strike: true }],
    ['<span style="color:#00f">**~~x~~**</span>', { text: 'x', bold: true, strike: true }],
    ['<span style="color: purple">p</span>', { text: 'p', color: null }],
  ])('%s', (src, expected) => {
    expect(readColorSpan(src)).toMatchObject(expected);
  });

  it('reads only a span at the start, and only the shortest run', () => {
    expect(readColorSpan('x <span style="color:#f00">a</span>')).toBeNull();
    expect(readColorSpan('<span class="k">a</span>')).toBeNull();
    expect(readColorSpan('<span style="color:#f00">a</span> and <span style="color:#0f0">b</span>')?.raw).toBe(
      '<span style="color:#f00">a</span>',
    );
  });
});

import { describe, expect, it } from 'vitest';
import type { BibEntry } from './bibEntry';
import { citationLabel, formatReference } from './labels';

function entry(props: Partial<BibEntry>): BibEntry {
  return { citekey: 'k', type: 'misc', title: '', author: '', year: '', fields: new Map(), raw: '', ...props };
}

describe('citationLabel', () => {
  it.each([
    ['Smith, John and Doe, Jane', '2020', 'Smith & Doe, 2020'],
    ['John Smith', '', 'Smith, n.d.'],
    ['Smith, J. and Doe, J. and Roe, R.', '2020', 'Smith et al., 2020'],
    ['  van der Berg , Anna  ', '1999', 'van der Berg, 1999'],
    ['Jane   Doe and Smith, J.', '2001', 'Doe & Smith, 2001'],
    ['Anderson, A. AND Brown, B.', '2002', 'Anderson, 2002'],
    ['Sandy Anderson', '2003', 'Anderson, 2003'],
    ['{World Health Organization}', '2004', 'Organization}, 2004'],
    ['', '', 'Unknown, n.d.'],
    ['  \n ', '2005', 'Unknown, 2005'],
  ])('%j of %j', (author, year, label) => {
    expect(citationLabel(entry({ author, year }))).toBe(label);
  });
});

describe('formatReference', () => {
  it.each<[Partial<BibEntry>, number, string]>([
    [
      { author: 'Smith, John and Doe, Jane', title: 'A Great Paper', journal: 'Nature', year: '2020' },
      0,
      '[1] Smith, John and Doe, Jane. A Great Paper. *Nature*, 2020.',
    ],
    [{ author: 'Doe, Jane', title: 'Some Title', year: '2019' }, 1, '[2] Doe, Jane. Some Title. 2019.'],
    [{ title: 'Ends with a period.' }, 9, '[10] Unknown. Ends with a period.. n.d.'],
    [{ author: 'X', journal: '' }, 0, '[1] X. Untitled. n.d.'],
  ])('%j at %i', (props, index, line) => {
    expect(formatReference(entry(props), index)).toBe(line);
  });
});

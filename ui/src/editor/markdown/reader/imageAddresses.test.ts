import { describe, expect, it } from 'vitest';
import { encodeImageSpaces } from './imageAddresses';

describe('encodeImageSpaces', () => {
  it.each([
    ['blanks in the address', '![a](./assets/my photo.png)', '![a](./assets/my%20photo.png)'],
    ['every image of a line', '![a](x y) and ![b](p q r)', '![a](x%20y) and ![b](p%20q%20r)'],
    ['a quoted title stays a title', '![a](my photo.png "My title")', '![a](my%20photo.png "My title")'],
    ['links are not images', '[a](x y)', '[a](x y)'],
    ['an alt with "]" is not matched', '![a]b](x y)', '![a]b](x y)'],
    ['addresses without blanks are unchanged', '![a](x.png)', '![a](x.png)'],
    ['code spans are left alone', '`![a](x y)` ![b](x y)', '`![a](x y)` ![b](x%20y)'],
    ['double-backtick code spans too', '``a ` ![a](x y)`` ![b](x y)', '``a ` ![a](x y)`` ![b](x%20y)'],
    ['fenced code is left alone', '```\n![a](x y)\n```\n![b](x y)', '```\n![a](x y)\n```\n![b](x%20y)'],
    ['a tilde fence is closed only by tildes', '~~~\n```\n![a](x y)\n~~~\n![b](x y)', '~~~\n```\n![a](x y)\n~~~\n![b](x%20y)'],
    ['fences inside lists and quotes', '- ```\n  ![a](x y)\n  ```\n> ![b](x y)', '- ```\n  ![a](x y)\n  ```\n> ![b](x%20y)'],
  ])('%s', (_name, input, expected) => {
    expect(encodeImageSpaces(input)).toBe(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { altFromFileName, resolveImageSrc, safeDecode } from './addresses';

describe('display addresses', () => {
  it.each([
    ['a web address as it is', 'https://example.com/a.png', '/v', 'https://example.com/a.png'],
    ['any letter case of a scheme', 'HTTP://x/a.png', '/v', 'HTTP://x/a.png'],
    ['a data address as it is', 'data:image/png;base64,AAA', '/v', 'data:image/png;base64,AAA'],
    ['blob and asset addresses as they are', 'blob:x', '/v', 'blob:x'],
    ['without a vault as it is', './assets/a.png', null, './assets/a.png'],
    ['relative to the vault root', './assets/a.png', '/home/u/vault', 'dravo-asset://localhost/home/u/vault/assets/a.png'],
    ['without the leading "./"', 'assets/a.png', '/v/', 'dravo-asset://localhost/v/assets/a.png'],
    ['blanks decoded, then encoded for the address', './assets/my%20photo.png', '/v', 'dravo-asset://localhost/v/assets/my%20photo.png'],
    ['a bad escape never throws', './assets/100%.png', '/v', 'dravo-asset://localhost/v/assets/100%25.png'],
    ['a Windows vault', './assets/a.png', 'C:\\Users\\u\\v', 'dravo-asset://localhost/C%3A/Users/u/v/assets/a.png'],
    ['an address climbing out of the vault is not a file address', '../../etc/secret.png', '/v', '../../etc/secret.png'],
    ['".." inside the vault is fine', './assets/x/../a.png', '/v', 'dravo-asset://localhost/v/assets/x/../a.png'],
  ])('%s', (_name, src, vault, expected) => {
    expect(resolveImageSrc(src, vault)).toBe(expected);
  });

  it.each([
    ['my-photo_2024.final.png', 'my photo 2024 final'],
    ['pasted-1700000000000.png', 'pasted 1700000000000'],
    ['--a__b--.svg+xml', 'a b'],
    ['no-extension', 'no extension'],
  ])('alt text of %s', (name, alt) => {
    expect(altFromFileName(name)).toBe(alt);
  });

  it('decodes what can be decoded and keeps broken escapes', () => {
    expect(safeDecode('a%20b%E2%82%AC%zz%E2')).toBe('a b€%zz%E2');
  });
});

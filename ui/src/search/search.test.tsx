// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchFileResult, SearchMatch } from '../bridge';
import { initialWorkspace, workspaceStore } from '../stores/workspaceStore';
import { render, type Rendered } from '../../test-support/render';
import { matchParts, statusLine } from './searchModel';
import { VaultSearchPanel } from './VaultSearchPanel';

function match(file: string, line: number, text: string, start: number, end: number): SearchMatch {
  return { file_path: `/v/${file}`, file_name: file, line_number: line, line_text: text, match_start: start, match_end: end };
}

function result(file: string, ...matches: Array<[number, string, number, number]>): SearchFileResult {
  return { file_path: `/v/${file}`, file_name: file, matches: matches.map(([l, t, s, e]) => match(file, l, t, s, e)) };
}

describe('status line', () => {
  const one = [result('a.md', [1, 'x', 0, 1])];
  const three = [result('a.md', [1, 'x x', 0, 1], [1, 'x x', 2, 3]), result('b.md', [4, 'x', 0, 1])];
  it.each([
    ['empty query', '', false, [], 'Type to search across all files'],
    ['empty query while results linger', '', true, three, 'Type to search across all files'],
    ['nothing found', 'zz', false, [], 'No results found'],
    ['still searching with nothing on screen', 'zz', true, [], null],
    ['one match in one file', 'x', false, one, '1 match in 1 file'],
    ['several in several files', 'x', false, three, '3 matches in 2 files'],
    ['results stay counted while the next search runs', 'x', true, three, '3 matches in 2 files'],
  ] as const)('%s', (_name, query, searching, results, expected) => {
    expect(statusLine(query, searching, results)).toBe(expected);
  });

  it('splits a line around the match by UTF-16 positions', () => {
    expect(matchParts(match('a.md', 1, 'café 😀 x', 8, 9))).toEqual({ before: 'café 😀 ', hit: 'x', after: '' });
    // Positions past the end of the line are clamped, not thrown on.
    expect(matchParts(match('a.md', 1, 'abc', 2, 9))).toEqual({ before: 'ab', hit: 'c', after: '' });
  });
});

describe('the search panel', () => {
  let view: Rendered;
  let calls: Array<{ query: string; caseSensitive: boolean; answer: (r: SearchFileResult[]) => void; fail: (e: unknown) => void }>;
  const search = (_vault: string, query: string, caseSensitive: boolean) =>
    new Promise<SearchFileResult[]>((answer, fail) => calls.push({ query, caseSensitive, answer, fail }));

  const q = (sel: string) => view.container.querySelector<HTMLElement>(sel);
  const status = () => q('.vault-search__empty')?.textContent ?? null;
  const groups = () => [...view.container.querySelectorAll('.vault-search__file-header .vault-search__file-name')].map((e) => e.textContent);
  const settle = () => act(async () => void (await Promise.resolve()));
  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  async function type(text: string) {
    const input = q('.vault-search__input') as HTMLInputElement;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    calls = [];
    workspaceStore.setState({ ...initialWorkspace, vaultPath: '/v' });
    view = await render(createElement(VaultSearchPanel, { search }));
  });
  afterEach(() => {
    view.unmount();
    vi.useRealTimers();
  });

  it('starts with the focus in the box and the hint', () => {
    expect(document.activeElement).toBe(q('.vault-search__input'));
    expect(status()).toBe('Type to search across all files');
  });

  it('waits 300 ms after the last keystroke and sends the query as typed', async () => {
    await type('a');
    await wait(200);
    await type('ab ');
    await wait(299);
    expect(calls).toEqual([]);
    await wait(1);
    expect(calls.map((c) => c.query)).toEqual(['ab ']);
    expect(status()).toBeNull();
  });

  it('sends nothing for a query of spaces', async () => {
    await type('   ');
    await wait(300);
    expect(calls).toEqual([]);
    expect(status()).toBe('No results found');
  });

  it('re-runs the query with the other case rule when Aa is toggled', async () => {
    await type('Word');
    await wait(300);
    await act(async () => q('.vault-search__case-btn')!.click());
    expect(q('.vault-search__case-btn--active')).not.toBeNull();
    await wait(300);
    expect(calls.map((c) => [c.query, c.caseSensitive])).toEqual([
      ['Word', false],
      ['Word', true],
    ]);
  });

  it('drops an older answer that arrives after a newer one', async () => {
    await type('al');
    await wait(300);
    await type('alpha');
    await wait(300);
    const [older, newer] = calls;
    newer.answer([result('new.md', [1, 'alpha', 0, 5])]);
    await settle();
    older.answer([result('old.md', [1, 'al', 0, 2]), result('old2.md', [2, 'al', 0, 2])]);
    await settle();
    expect(groups()).toEqual(['📄 new.md']);
    expect(status()).toBe('1 match in 1 file');
  });

  it('keeps the last results on screen until the newer answer arrives', async () => {
    await type('be');
    await wait(300);
    calls[0].answer([result('a.md', [1, 'be', 0, 2])]);
    await settle();
    await type('bet');
    await wait(300);
    expect(groups()).toEqual(['📄 a.md']);
    calls[1].answer([]);
    await settle();
    expect(groups()).toEqual([]);
    expect(status()).toBe('No results found');
  });

  it('shows a failed search as no results', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await type('x');
    await wait(300);
    calls[0].fail('Not a directory: /v');
    await settle();
    expect(status()).toBe('No results found');
    expect(logged).toHaveBeenCalledWith('Vault search failed:', 'Not a directory: /v');
  });

  it('collapses a file group and keeps it collapsed in later results', async () => {
    const answer = [result('a.md', [1, 'x', 0, 1], [3, 'y x', 2, 3]), result('b.md', [2, 'x', 0, 1])];
    await type('x');
    await wait(300);
    calls[0].answer(answer);
    await settle();
    expect(view.container.querySelectorAll('.vault-search__match')).toHaveLength(3);
    expect(q('.vault-search__match-count')!.textContent).toBe('2');
    expect(q('.vault-search__match')!.title).toBe('Line 1');
    await act(async () => q('.vault-search__file-header')!.click());
    expect(view.container.querySelectorAll('.vault-search__match')).toHaveLength(1);
    await type('x ');
    await wait(300);
    calls[1].answer(answer);
    await settle();
    expect(view.container.querySelectorAll('.vault-search__match')).toHaveLength(1);
  });

  it('does not search without a vault', async () => {
    act(() => workspaceStore.setState({ vaultPath: null }));
    await type('x');
    await wait(300);
    expect(calls).toEqual([]);
    expect(status()).toBe('No results found');
  });
});

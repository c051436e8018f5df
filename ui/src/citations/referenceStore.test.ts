import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, settle } from '../../test-support/fakeShell';
import { parseBibtex } from './bibtexReader';
import { referenceHooksFor } from './bibChanged';
import { createReferenceStore } from './referenceStore';

const entry = (key: string, fields = '') => `@article{${key},\n  title = {Title ${key}},${fields}\n  year = {2020}\n}`;

let shell: FakeShell;
let store: ReturnType<typeof createReferenceStore>;

beforeEach(() => {
  shell = new FakeShell().install();
  store = createReferenceStore();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

const keys = () => store.getState().entries.map((e) => `${e.citekey}:${e.title}`);

describe('merge and primary rules', () => {
  beforeEach(async () => {
    shell.add(
      ['/v/a.bib', `${entry('shared')}\n\n${entry('onlyA')}\n`],
      ['/v/b.bib', '@book{shared,\n  title = {From B}\n}\n\n@book{onlyB,\n  title = {B}\n}\n'],
      ['/v/c.bib', '@book{onlyB,\n  title = {From C}\n}\n'],
    );
    await store.getState().autoLoadFromVault('/v');
  });

  it('loads every file in discovery order; the first is primary and wins shared keys', () => {
    const s = store.getState();
    expect(s.bibFilePaths).toEqual(['/v/a.bib', '/v/b.bib', '/v/c.bib']);
    expect(s.primaryBibPath).toBe('/v/a.bib');
    expect(keys()).toEqual(['shared:Title shared', 'onlyA:Title onlyA', 'onlyB:B']);
    expect(s.getEntrySource('onlyB')).toBe('/v/b.bib');
    expect(s.getEntry('shared')?.title).toBe('Title shared');
  });

  it('removing a key the primary shares with another file shows the other record', () => {
    store.getState().removeEntry('shared');
    expect(keys()).toEqual(['onlyA:Title onlyA', 'shared:From B', 'onlyB:B']);
    expect(store.getState().getEntrySource('shared')).toBe('/v/b.bib');
  });

  it('adding a key the primary holds replaces it at the end of the primary list', () => {
    store.getState().addEntry(parseBibtex('@misc{shared,\n  title = {New}\n}')[0]);
    expect(keys()).toEqual(['onlyA:Title onlyA', 'shared:New', 'onlyB:B']);
  });

  it('unloading the primary makes the next loaded file primary; none left, no primary', () => {
    store.getState().unloadBibFile('/v/a.bib');
    expect(store.getState().primaryBibPath).toBe('/v/b.bib');
    store.getState().unloadBibFile('/v/b.bib');
    store.getState().unloadBibFile('/v/c.bib');
    expect(store.getState()).toMatchObject({ primaryBibPath: null, bibFilePaths: [], entries: [] });
    store.getState().addEntry(parseBibtex(entry('x'))[0]);
    expect(store.getState().entries).toEqual([]);
  });

  it('reloading a file drops additions that were not saved', async () => {
    store.getState().addEntry(parseBibtex(entry('unsaved'))[0]);
    await store.getState().loadBibFile('/v/a.bib');
    expect(keys()).not.toContain('unsaved:Title unsaved');
  });

  it.each([
    ['   ', 3],
    ['ONLY', 2],
    ['only ', 0],
    ['2020', 2],
    ['from', 0],
  ])('searching %j finds %i', (query, count) => {
    expect(store.getState().searchEntries(query)).toHaveLength(count);
  });
});

describe('vault switches', () => {
  it('a discovery overtaken by a newer one adds nothing of the old vault', async () => {
    shell.add(['/old/x.bib', entry('old1')], ['/old/y.bib', entry('old2')], ['/new/z.bib', entry('new1')]);
    shell.hold('read_file');
    const first = store.getState().autoLoadFromVault('/old');
    await settle();
    expect(shell.waiting('read_file')).toBe(1);
    const second = store.getState().autoLoadFromVault('/new');
    await settle();
    shell.release('read_file');
    await Promise.all([first, second]);
    expect(store.getState().bibFilePaths).toEqual(['/new/z.bib']);
    expect(keys()).toEqual(['new1:Title new1']);
  });

  it('a failed discovery keeps the previous library', async () => {
    shell.add(['/v/a.bib', entry('a')]);
    await store.getState().autoLoadFromVault('/v');
    shell.fail('find_bib_files');
    await store.getState().autoLoadFromVault('/gone');
    expect(keys()).toEqual(['a:Title a']);
  });

  it('an unreadable file is left out and the next one becomes primary', async () => {
    shell.add(['/v/a.bib', entry('a')], ['/v/b.bib', entry('b')]);
    shell.fail('read_file', ({ path }) => (path === '/v/a.bib' ? 'Failed to read file' : undefined));
    await store.getState().autoLoadFromVault('/v');
    expect(store.getState().primaryBibPath).toBe('/v/b.bib');
  });
});

describe('saving a file people wrote', () => {
  const examples = readFileSync(join(import.meta.dirname, 'fixtures/real/bibtex/biblatex-examples.bib'), 'utf8');
  // What the reader now passes over or reads differently: commented-out entries, entries in
  // parentheses, a comment block holding an entry, an entry whose braces never close.
  const hazards = [
    '% @article{old, title = {Commented out}}',
    '@comment{ @misc{dead, title = {In a comment}} }',
    '@book(paren, title = {In parentheses})',
    '@misc{open, title = {Never {closed}',
    '@misc{after, title = {After the open one}}',
    '@article{gone, title = {To be removed}}',
    '',
  ].join('\n');

  it.each([
    ['biblatex-examples.bib', examples, 'aksin'],
    ['a file with commented, parenthesised and broken entries', hazards, 'gone'],
  ])('removing one entry of %s keeps every other byte', async (_, text, key) => {
    shell.add(['/v/refs.bib', text]);
    await store.getState().autoLoadFromVault('/v');
    const raw = store.getState().entries.find((e) => e.citekey === key)!.raw;
    store.getState().removeEntry(key);
    await store.getState().saveBibFile();
    const at = text.indexOf(raw);
    let from = at;
    while (from > 0 && /\s/.test(text[from - 1])) from--;
    expect(shell.files.get('/v/refs.bib')).toBe(text.slice(0, from) + text.slice(at + raw.length));
  });
});

describe('saving the primary file', () => {
  const foreign = [
    '% My library, kept by hand',
    '@string{nat = {Nature}}',
    '@preamble{"\\newcommand{\\noop}[1]{}"}',
    '',
    entry('keep1', '\n  journal = nat,'),
    '',
    'Notes between entries stay here.',
    '',
    entry('drop'),
    '',
    '@comment{ an old note }',
    '@article{broken title = {no key comma}}',
    '',
    entry('keep2'),
    '',
  ].join('\n');

  beforeEach(async () => {
    shell.add(['/v/refs.bib', foreign]);
    await store.getState().autoLoadFromVault('/v');
  });

  it('an unchanged list writes the file back byte for byte', async () => {
    await store.getState().saveBibFile();
    expect(shell.files.get('/v/refs.bib')).toBe(foreign);
  });

  it('removing and adding keep every text the reader does not hold', async () => {
    store.getState().removeEntry('drop');
    store.getState().addEntry(parseBibtex('@misc{added,\n  title = {Added}\n}')[0]);
    await store.getState().saveBibFile();
    const expected = foreign.replace(`\n\n${entry('drop')}`, '').trimEnd() + '\n\n@misc{added,\n  title = {Added}\n}\n';
    expect(shell.files.get('/v/refs.bib')).toBe(expected);
  });

  it('a second save right after the first does not repeat additions', async () => {
    store.getState().addEntry(parseBibtex(entry('one'))[0]);
    const first = store.getState().saveBibFile();
    store.getState().addEntry(parseBibtex(entry('two'))[0]);
    await Promise.all([first, store.getState().saveBibFile()]);
    const text = shell.files.get('/v/refs.bib')!;
    expect(text.match(/@article\{one,/g)).toHaveLength(1);
    expect(text.match(/@article\{two,/g)).toHaveLength(1);
    expect(text.startsWith(foreign.trimEnd())).toBe(true);
  });

  it('an edit another program made since the file was read is kept', async () => {
    const edited = foreign.replace('Notes between entries', 'Edited notes between entries') + entry('theirs') + '\n';
    shell.files.set('/v/refs.bib', edited);
    store.getState().removeEntry('keep2');
    await store.getState().saveBibFile();
    const text = shell.files.get('/v/refs.bib')!;
    expect(text).toContain('Edited notes between entries');
    expect(text).toContain('@article{theirs,');
    expect(text).not.toContain('@article{keep2,');
  });

  it('a failed write keeps the change in the page', async () => {
    shell.fail('write_file');
    store.getState().removeEntry('drop');
    await store.getState().saveBibFile();
    expect(shell.files.get('/v/refs.bib')).toBe(foreign);
    expect(store.getState().getEntry('drop')).toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('Failed to save .bib file:', expect.anything());
  });

  it('a file written by the page alone is the entries separated by blank lines', async () => {
    shell.add(['/w/new.bib', '']);
    await store.getState().autoLoadFromVault('/w');
    await store.getState().saveBibFile();
    expect(shell.files.get('/w/new.bib')).toBe('\n');
    store.getState().addEntry(parseBibtex(entry('a'))[0]);
    store.getState().addEntry(parseBibtex(entry('b'))[0]);
    await store.getState().saveBibFile();
    expect(shell.files.get('/w/new.bib')).toBe(`${entry('a')}\n\n${entry('b')}\n`);
  });
});

describe('bib-changed', () => {
  let vault: string | null;
  const hooks = () => referenceHooksFor(store, () => vault);

  beforeEach(async () => {
    vault = '/v';
    shell.add(['/v/a.bib', entry('a')], ['/v/b.bib', entry('b')]);
    await store.getState().autoLoadFromVault('/v');
  });

  it('a deleted primary leaves the library and the next file becomes primary', async () => {
    shell.files.delete('/v/a.bib');
    hooks().onBibChanged(['/v/a.bib']);
    await vi.waitFor(() => expect(store.getState().primaryBibPath).toBe('/v/b.bib'));
    expect(keys()).toEqual(['b:Title b']);
  });

  it('a new file is loaded at the end and does not displace the primary', async () => {
    shell.add(['/v/sub/c.bib', entry('c')]);
    shell.files.set('/v/a.bib', entry('a2'));
    hooks().onBibChanged(['/v/sub/c.bib', '/v/a.bib']);
    await vi.waitFor(() => expect(store.getState().bibFilePaths).toEqual(['/v/a.bib', '/v/b.bib', '/v/sub/c.bib']));
    expect(store.getState().primaryBibPath).toBe('/v/a.bib');
    expect(keys()).toEqual(['a2:Title a2', 'b:Title b', 'c:Title c']);
  });

  it('files that vanished without a report of their own are unloaded too', async () => {
    shell.files.delete('/v/b.bib');
    hooks().onBibChanged(['/v/a.bib']);
    await vi.waitFor(() => expect(store.getState().bibFilePaths).toEqual(['/v/a.bib']));
  });

  it('a report about another vault is ignored', async () => {
    shell.add(['/other/x.bib', entry('x')]);
    hooks().onBibChanged(['/other/x.bib']);
    await settle();
    expect(store.getState().bibFilePaths).toEqual(['/v/a.bib', '/v/b.bib']);
  });
});

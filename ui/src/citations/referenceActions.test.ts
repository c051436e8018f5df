import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../test-support/fakeShell';
import { addPastedBibtex, createReferencesFile, importReferences, removeWithConfirmation, UNREADABLE_REFERENCES_TEXT } from './referenceActions';
import { createReferenceStore } from './referenceStore';

const RIS = ['TY  - JOUR', 'AU  - Smith, John', 'TI  - A Great Paper', 'PY  - 2020', 'ER  - ', 'TY  - BOOK', 'AU  - Doe, Jane', 'TI  - A Book', 'PY  - 2019', 'ER  - '].join('\n');

let shell: FakeShell;
let store: ReturnType<typeof createReferenceStore>;
let vault: string | null;
const deps = () => ({ store, vaultPath: () => vault });
const messages = () => shell.callsOf('dialog.message').map((args) => args.message);

beforeEach(() => {
  shell = new FakeShell().install();
  store = createReferenceStore();
  vault = '/v';
  shell.add('/v/', ['/v/note.md', '# Note']);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

describe('import', () => {
  it('into a vault without .bib files creates references.bib, fills it and reports the count', async () => {
    shell.add(['/home/u/refs.ris', RIS]);
    shell.dialogAnswers.open.push('/home/u/refs.ris');
    await importReferences(deps());
    const text = shell.files.get('/v/references.bib')!;
    expect(text).toMatch(/^@article\{smith2020,[\s\S]*\n\n@book\{doe2019b,[\s\S]*\}\n$/);
    expect(store.getState().primaryBibPath).toBe('/v/references.bib');
    expect(messages()).toEqual(['Imported 2 reference(s) from refs.ris']);
    expect(shell.callsOf('dialog.open')[0].filters).toEqual([
      { name: 'Bibliography', extensions: ['bib', 'ris', 'json', 'nbib'] },
      { name: 'BibTeX', extensions: ['bib'] },
      { name: 'RIS', extensions: ['ris', 'nbib', 'enw'] },
      { name: 'CSL-JSON', extensions: ['json'] },
      { name: 'All Files', extensions: ['*'] },
    ]);
  });

  it('twice replaces the entries of the first import', async () => {
    shell.add(['/home/u/refs.ris', RIS]);
    shell.dialogAnswers.open.push('/home/u/refs.ris', '/home/u/refs.ris');
    await importReferences(deps());
    await importReferences(deps());
    expect(store.getState().entries.map((e) => e.citekey)).toEqual(['smith2020', 'doe2019b']);
    expect(shell.files.get('/v/references.bib')!.match(/@article\{smith2020,/g)).toHaveLength(1);
  });

  it('a file without references says so and changes nothing', async () => {
    shell.add(['/home/u/empty.json', '[]']);
    shell.dialogAnswers.open.push('/home/u/empty.json');
    await importReferences(deps());
    expect(messages()).toEqual(['No references found in the selected file.']);
    expect(shell.files.has('/v/references.bib')).toBe(false);
  });

  it('a cancelled dialog does nothing; a failed read is only logged', async () => {
    await importReferences(deps());
    shell.dialogAnswers.open.push('/home/u/missing.ris');
    await importReferences(deps());
    expect(messages()).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('File dialog / import failed:', expect.anything());
  });
});

describe('Create .bib', () => {
  it('creates an empty references.bib that becomes the primary file', async () => {
    expect(await createReferencesFile(deps())).toBe(true);
    expect(shell.files.get('/v/references.bib')).toBe('');
    expect(store.getState().primaryBibPath).toBe('/v/references.bib');
  });

  it('loads an existing references.bib instead of emptying it', async () => {
    shell.add(['/v/references.bib', '@misc{kept,\n  title = {Kept}\n}\n']);
    expect(await createReferencesFile(deps())).toBe(true);
    expect(shell.files.get('/v/references.bib')).toBe('@misc{kept,\n  title = {Kept}\n}\n');
    expect(store.getState().getEntry('kept')?.title).toBe('Kept');
  });

  it('leaves an unreadable references.bib untouched and says why; an import then stops', async () => {
    shell.add(['/v/references.bib', 'bytes the reader refuses']);
    // As the shell does: creation refuses a path that exists.
    shell.fail('create_file', ({ path }) => (shell.files.has(path as string) ? `File already exists: ${String(path)}` : undefined));
    shell.fail('read_file', ({ path }) => (path === '/v/references.bib' ? "Failed to read file '/v/references.bib': invalid UTF-8" : undefined));
    expect(await createReferencesFile(deps())).toBe(false);
    shell.add(['/home/u/refs.ris', RIS]);
    shell.dialogAnswers.open.push('/home/u/refs.ris');
    await importReferences(deps());
    expect(shell.files.get('/v/references.bib')).toBe('bytes the reader refuses');
    expect(shell.callsOf('write_file')).toEqual([]);
    expect(messages()).toEqual([UNREADABLE_REFERENCES_TEXT, UNREADABLE_REFERENCES_TEXT]);
  });

  it('does nothing without a vault', async () => {
    vault = null;
    expect(await createReferencesFile(deps())).toBe(false);
    expect(shell.calls).toEqual([]);
  });
});

describe('remove and add', () => {
  beforeEach(async () => {
    shell.add(['/v/a.bib', '@misc{mine,\n  title = {Mine}\n}\n\n@misc{other,\n  title = {Other}\n}\n'], ['/v/b.bib', '@misc{theirs,\n  title = {T}\n}\n']);
    await store.getState().autoLoadFromVault('/v');
  });

  it('an entry of a secondary file is only named, both files stay', async () => {
    await removeWithConfirmation('theirs', deps());
    expect(messages()).toEqual(["@theirs lives in b.bib, which isn't the primary .bib. Edit that file directly to remove it."]);
    expect(shell.callsOf('dialog.confirm')).toEqual([]);
    expect(shell.callsOf('write_file')).toEqual([]);
  });

  it('asks, and writes the primary file on confirmation only', async () => {
    await removeWithConfirmation('mine', deps());
    expect(shell.callsOf('write_file')).toEqual([]);
    shell.dialogAnswers.confirm.push(true);
    await removeWithConfirmation('mine', deps());
    expect(shell.callsOf('dialog.confirm')[1]).toMatchObject({ message: 'Remove reference @mine?', title: 'Remove reference', kind: 'warning', okLabel: 'Remove' });
    expect(shell.files.get('/v/a.bib')).toBe('@misc{other,\n  title = {Other}\n}\n');
  });

  it('pasted BibTeX adds every entry; text without one adds nothing', async () => {
    expect(addPastedBibtex('@book{x,\n  title = {X}\n}\n@book{y,\n  title = {Y}\n}', deps())).toBe(2);
    expect(addPastedBibtex('not bibtex at all', deps())).toBe(0);
    await vi.waitFor(() => expect(shell.files.get('/v/a.bib')).toContain('@book{y,'));
    expect(store.getState().entries.map((e) => e.citekey)).toEqual(['mine', 'other', 'x', 'y', 'theirs']);
  });
});

// The References view of the sidebar: the library with a search box, Cite and Remove per entry,
// entries added from pasted BibTeX, imports, and a references.bib for a vault that has none.
import { memo, useMemo, useState } from 'react';
import { baseName } from '../stores/paths';
import type { BibEntry } from './bibEntry';
import { citationLabel } from './labels';
import { addPastedBibtex, citeEntry, createReferencesFile, importReferences, removeWithConfirmation } from './referenceActions';
import { referenceStore, useReferences } from './referenceStore';

const SAMPLE_ENTRY = [
  '@article{smith2020,',
  '  author = {Smith, John},',
  '  title = {A Great Paper},',
  '  year = {2020},',
  '  journal = {Nature}',
  '}',
].join('\n');

/** Entries drawn at first; more are drawn as the list scrolls. */
const PAGE = 60;

const EntryRow = memo(function EntryRow({ entry }: { entry: BibEntry }) {
  return (
    <div className="ref-sidebar__entry">
      <div className="ref-sidebar__entry-header">
        <span className="ref-sidebar__entry-key">@{entry.citekey}</span>
        <span className="ref-sidebar__entry-type">{entry.type}</span>
      </div>
      <div className="ref-sidebar__entry-title">{entry.title}</div>
      <div className="ref-sidebar__entry-meta">{citationLabel(entry)}</div>
      <div className="ref-sidebar__entry-actions">
        <button type="button" className="ref-sidebar__entry-btn" title="Insert citation" onClick={() => citeEntry(entry.citekey)}>
          Cite
        </button>
        <button
          type="button"
          className="ref-sidebar__entry-btn ref-sidebar__entry-btn--danger"
          title="Remove entry"
          onClick={() => void removeWithConfirmation(entry.citekey)}
        >
          ✕
        </button>
      </div>
    </div>
  );
});

function AddForm(props: { text: string; setText: (text: string) => void; onDone: () => void }) {
  const [nothingFound, setNothingFound] = useState(false);
  const add = () => {
    if (props.text.trim() === '') return;
    // Text that holds no entry stays in the form, so nothing the user pasted is lost.
    if (addPastedBibtex(props.text) === 0) {
      setNothingFound(true);
      return;
    }
    props.setText('');
    props.onDone();
  };
  return (
    <div className="ref-sidebar__add-form">
      <textarea
        className="ref-sidebar__add-textarea"
        rows={6}
        placeholder={SAMPLE_ENTRY}
        value={props.text}
        onChange={(e) => {
          setNothingFound(false);
          props.setText(e.target.value);
        }}
      />
      {nothingFound && <div className="ref-sidebar__add-error">No BibTeX entry found in this text.</div>}
      <div className="ref-sidebar__add-buttons">
        <button type="button" className="ref-sidebar__btn ref-sidebar__btn--primary" onClick={add}>
          Add
        </button>
        <button type="button" className="ref-sidebar__btn" onClick={props.onDone}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function ReferencesSidebar() {
  const entries = useReferences((s) => s.entries);
  const primary = useReferences((s) => s.primaryBibPath);
  const [search, setSearch] = useState('');
  const [formOpen, setFormOpen] = useState(false);
  const [formText, setFormText] = useState('');
  const [shown, setShown] = useState(PAGE);
  const listed = useMemo(
    () => (search.trim() === '' ? entries : referenceStore.getState().searchEntries(search)),
    [search, entries],
  );

  let empty: string | null = null;
  if (entries.length === 0) empty = 'No references loaded. Import a .bib, .ris, or .json file to get started.';
  else if (listed.length === 0) empty = 'No matching references.';

  return (
    <div className="ref-sidebar">
      <div className="ref-sidebar__header">
        <span className="ref-sidebar__title">📚 References</span>
        <span className="ref-sidebar__count">{entries.length}</span>
      </div>
      {primary !== null && <div className="ref-sidebar__file">{baseName(primary)}</div>}
      <input
        className="ref-sidebar__search"
        placeholder="Search references…"
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setShown(PAGE);
        }}
      />
      <div className="ref-sidebar__actions">
        <button type="button" className="ref-sidebar__btn" onClick={() => void importReferences()}>
          Import
        </button>
        {primary === null ? (
          <button type="button" className="ref-sidebar__btn" onClick={() => void createReferencesFile()}>
            Create .bib
          </button>
        ) : (
          <button type="button" className="ref-sidebar__btn" onClick={() => setFormOpen((open) => !open)}>
            + Add Entry
          </button>
        )}
      </div>
      {formOpen && primary !== null && <AddForm text={formText} setText={setFormText} onDone={() => setFormOpen(false)} />}
      <div
        className="ref-sidebar__list"
        onScroll={(e) => {
          const el = e.currentTarget;
          if (el.scrollTop + el.clientHeight > el.scrollHeight - 300 && shown < listed.length) setShown(shown + PAGE);
        }}
      >
        {listed.slice(0, shown).map((entry) => (
          <EntryRow key={entry.citekey} entry={entry} />
        ))}
        {empty !== null && <div className="ref-sidebar__empty">{empty}</div>}
      </div>
    </div>
  );
}

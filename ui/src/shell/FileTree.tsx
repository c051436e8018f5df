import { useEffect, useLayoutEffect, useRef, useState, type DragEvent as ReactDragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import type { TreeEntry } from '../stores/workspaceTypes';
import { InlineNameField } from './InlineNameField';
import { initialSelection, newEntryOutcome, renameOutcome } from './inlineName';

export type EntryKind = 'file' | 'folder';

export interface PendingEntry {
  parent: string;
  kind: EntryKind;
}

/** What the rows need from the sidebar: its naming state and what to do with clicks and names. */
export interface TreeHandlers {
  currentFilePath: string | null;
  collapsed: ReadonlySet<string>;
  renamingPath: string | null;
  pending: PendingEntry | null;
  toggle: (path: string) => void;
  open: (path: string) => void;
  menu: (e: ReactMouseEvent, entry: TreeEntry) => void;
  finishRename: (entry: TreeEntry, name: string | null) => void;
  finishNew: (name: string | null) => void;
  /** The folder a dragged entry would be dropped into now, for its highlight. */
  dropFolder: string | null;
  dragStart: (e: ReactDragEvent, entry: TreeEntry) => void;
  /** Over a folder's row (or the tree's empty part, for the vault's root folder). */
  dragOver: (e: ReactDragEvent, folder: string) => void;
  drop: (e: ReactDragEvent, folder: string) => void;
  dragEnd: () => void;
}

const DEFAULT_NAMES: Record<EntryKind, string> = { file: 'Untitled.md', folder: 'New Folder' };

/** The row of an entry that is being named before it is created. */
export function NewEntryRow(props: { pending: PendingEntry; onDone: (name: string | null) => void }) {
  const { kind } = props.pending;
  const initial = DEFAULT_NAMES[kind];
  return (
    <div className="sidebar__new-entry">
      <span className="sidebar__icon">{kind === 'file' ? '📄 ' : '📁 '}</span>
      <InlineNameField
        initial={initial}
        selection={initialSelection(initial, kind === 'file')}
        decide={newEntryOutcome}
        onDone={props.onDone}
      />
    </div>
  );
}

function RenameField(props: { entry: TreeEntry; h: TreeHandlers }) {
  const { entry, h } = props;
  return (
    <InlineNameField
      initial={entry.name}
      selection={initialSelection(entry.name, !entry.isDir)}
      decide={(event, value) => renameOutcome(event, value, entry.name)}
      onDone={(name) => h.finishRename(entry, name)}
    />
  );
}

function FolderRow(props: { entry: TreeEntry; h: TreeHandlers }) {
  const { entry, h } = props;
  const pendingHere = h.pending?.parent === entry.path;
  const expanded = pendingHere || !h.collapsed.has(entry.path);
  const renaming = h.renamingPath === entry.path;
  const head = (
    <>
      <span className={`sidebar__chevron${expanded ? ' sidebar__chevron--open' : ''}`}>▶</span>
      <span className="sidebar__icon">📁 </span>
    </>
  );
  return (
    <div className="sidebar__folder">
      {renaming ? (
        <div className="sidebar__folder-toggle sidebar__row--renaming" onContextMenu={(e) => h.menu(e, entry)}>
          {head}
          <RenameField entry={entry} h={h} />
        </div>
      ) : (
        <button
          type="button"
          className={`sidebar__folder-toggle${h.dropFolder === entry.path ? ' sidebar__folder-toggle--drop' : ''}`}
          title={entry.path}
          draggable
          onDragStart={(e) => h.dragStart(e, entry)}
          onDragOver={(e) => h.dragOver(e, entry.path)}
          onDrop={(e) => h.drop(e, entry.path)}
          onDragEnd={h.dragEnd}
          onClick={() => h.toggle(entry.path)}
          onContextMenu={(e) => h.menu(e, entry)}
        >
          {head}
          <span className="sidebar__name">{entry.name}</span>
        </button>
      )}
      {expanded && (
        <div className="sidebar__folder-children">
          {pendingHere && h.pending && <NewEntryRow pending={h.pending} onDone={h.finishNew} />}
          <TreeRows entries={entry.children ?? []} h={h} />
        </div>
      )}
    </div>
  );
}

function FileRow(props: { entry: TreeEntry; h: TreeHandlers }) {
  const { entry, h } = props;
  const active = entry.path === h.currentFilePath;
  const className = `sidebar__file${active ? ' sidebar__file--active' : ''}`;
  if (h.renamingPath === entry.path) {
    return (
      <div className={`${className} sidebar__row--renaming`} onContextMenu={(e) => h.menu(e, entry)}>
        <span className="sidebar__icon">📄 </span>
        <RenameField entry={entry} h={h} />
      </div>
    );
  }
  return (
    <button
      type="button"
      className={className}
      title={entry.path}
      draggable
      onDragStart={(e) => h.dragStart(e, entry)}
      onDragEnd={h.dragEnd}
      onClick={(e) => {
        if (e.button === 0) h.open(entry.path);
      }}
      onContextMenu={(e) => h.menu(e, entry)}
    >
      <span className="sidebar__icon">📄 </span>
      <span className="sidebar__name">{entry.name}</span>
    </button>
  );
}

function EntryRow(props: { entry: TreeEntry; h: TreeHandlers }) {
  return props.entry.isDir ? <FolderRow entry={props.entry} h={props.h} /> : <FileRow entry={props.entry} h={props.h} />;
}

/** Entries of one level drawn together; a longer level is drawn block by block as it nears the view. */
export const ROW_BLOCK = 20;
/** The height of one row (`.sidebar__file`'s least height), for the room a block not drawn yet keeps. */
const ROW_HEIGHT = 26;

/** How many rows `entries` take when drawn: each entry, and the entries of every open folder. */
export function rowCount(entries: readonly TreeEntry[], collapsed: ReadonlySet<string>): number {
  let rows = 0;
  for (const e of entries) rows += 1 + (e.isDir && !collapsed.has(e.path) ? rowCount(e.children ?? [], collapsed) : 0);
  return rows;
}

function holdsNamedRow(entries: readonly TreeEntry[], h: TreeHandlers): boolean {
  return entries.some(
    (e) =>
      e.path === h.currentFilePath ||
      e.path === h.renamingPath ||
      e.path === h.pending?.parent ||
      (e.isDir && holdsNamedRow(e.children ?? [], h)),
  );
}

/**
 * A block of rows, drawn once it comes within a screen of the view (and from then on); until
 * then an empty box of its height keeps the scroll bar true. The note shown, a row being renamed
 * and a folder getting a new entry are always drawn.
 */
function RowBlock(props: { entries: readonly TreeEntry[]; h: TreeHandlers }) {
  const { entries, h } = props;
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  const box = useRef<HTMLDivElement>(null);
  const drawn = near || holdsNamedRow(entries, h);
  // Before the first paint: a block already within a screen of the window is drawn at once,
  // without a frame of empty room.
  useLayoutEffect(() => {
    const element = box.current;
    if (drawn || !element) return;
    const { top, bottom } = element.getBoundingClientRect();
    if (bottom > -window.innerHeight && top < 2 * window.innerHeight) setNear(true);
  }, [drawn]);
  useEffect(() => {
    const element = box.current;
    if (drawn || !element) return;
    const observer = new IntersectionObserver(
      (records) => {
        if (records.some((r) => r.isIntersecting)) setNear(true);
      },
      { rootMargin: '100% 0px' },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [drawn]);
  if (drawn) {
    return (
      <>
        {entries.map((entry) => (
          <EntryRow key={entry.path} entry={entry} h={h} />
        ))}
      </>
    );
  }
  return <div ref={box} className="sidebar__rows-later" style={{ height: rowCount(entries, h.collapsed) * ROW_HEIGHT }} />;
}

/**
 * The rows of a level of the tree, in the order of the listing. A level of more than
 * `ROW_BLOCK` entries is drawn in blocks as they near the view, so a large vault costs the page
 * the rows a person can see, not one element per note.
 */
export function TreeRows(props: { entries: readonly TreeEntry[]; h: TreeHandlers }) {
  const { entries, h } = props;
  if (entries.length <= ROW_BLOCK) {
    return (
      <>
        {entries.map((entry) => (
          <EntryRow key={entry.path} entry={entry} h={h} />
        ))}
      </>
    );
  }
  const blocks: TreeEntry[][] = [];
  for (let i = 0; i < entries.length; i += ROW_BLOCK) blocks.push(entries.slice(i, i + ROW_BLOCK));
  // Blocks keep their place in the level: a block that has been drawn stays drawn.
  return (
    <>
      {blocks.map((block, i) => (
        <RowBlock key={i} entries={block} h={h} />
      ))}
    </>
  );
}

/** The paths of every folder in the tree. */
export function folderPaths(entries: readonly TreeEntry[], into = new Set<string>()): Set<string> {
  for (const e of entries) {
    if (e.isDir) {
      into.add(e.path);
      folderPaths(e.children ?? [], into);
    }
  }
  return into;
}

// The menu of a right-click inside a table: insert and delete rows and columns, toggle the
// header row, delete the table. It closes on a press outside it, on Escape, and as soon as the
// selection leaves the table.
import type { Editor } from '@tiptap/core';
import { CellSelection } from '@tiptap/pm/tables';
import { TextSelection } from '@tiptap/pm/state';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { runTableCommand, TABLE_MENU } from './commands';
import { classes } from './ToolbarButton';

interface Point {
  x: number;
  y: number;
}

const CELL_TYPES = ['tableCell', 'tableHeader'];

/**
 * A right-click on another cell than the one holding the caret moves the caret there (where the
 * pointer landed, or to the cell's start), so that the menu acts on the cell that was clicked.
 * A range of selected cells stays as it is.
 */
function selectClickedCell(editor: Editor, cell: Element, e: MouseEvent): void {
  const { view } = editor;
  if (view.state.selection instanceof CellSelection) return;
  let inside: number;
  try {
    inside = view.posAtDOM(cell, 0);
  } catch {
    return;
  }
  const $inside = view.state.doc.resolve(inside);
  let depth = $inside.depth;
  while (depth > 0 && !CELL_TYPES.includes($inside.node(depth).type.name)) depth--;
  if (depth === 0) return;
  const start = $inside.start(depth);
  const end = $inside.end(depth);
  const { from, to } = view.state.selection;
  if (from >= start && to <= end) return;
  const hit = view.posAtCoords({ left: e.clientX, top: e.clientY });
  const pos = hit && hit.pos >= start && hit.pos <= end ? hit.pos : start;
  view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(pos))));
}

function useTableMenuPosition(editor: Editor): [Point | null, (p: Point | null) => void] {
  const [at, setAt] = useState<Point | null>(null);
  useEffect(() => {
    const dom = editor.view.dom;
    const onContextMenu = (e: MouseEvent) => {
      const cell = (e.target as Element | null)?.closest?.('td, th');
      if (cell && dom.contains(cell)) selectClickedCell(editor, cell, e);
      if (!editor.isActive('table')) return;
      e.preventDefault();
      setAt({ x: e.clientX, y: e.clientY });
    };
    const onSelection = () => {
      if (!editor.isActive('table')) setAt(null);
    };
    dom.addEventListener('contextmenu', onContextMenu);
    editor.on('selectionUpdate', onSelection);
    editor.on('update', onSelection);
    return () => {
      dom.removeEventListener('contextmenu', onContextMenu);
      editor.off('selectionUpdate', onSelection);
      editor.off('update', onSelection);
    };
  }, [editor]);
  return [at, setAt];
}

/** Keeps the menu inside the window. */
function clamp(at: Point, menu: HTMLElement | null): Point {
  if (!menu) return at;
  const { width, height } = menu.getBoundingClientRect();
  return {
    x: Math.max(0, Math.min(at.x, window.innerWidth - width - 4)),
    y: Math.max(0, Math.min(at.y, window.innerHeight - height - 4)),
  };
}

export function TableContextMenu({ editor }: { editor: Editor }) {
  const [at, setAt] = useTableMenuPosition(editor);
  const menu = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ from: Point; to: Point } | null>(null);

  useLayoutEffect(() => {
    if (at) setPlaced({ from: at, to: clamp(at, menu.current) });
  }, [at]);

  useEffect(() => {
    if (!at) return;
    const onDown = (e: MouseEvent) => {
      if (!menu.current?.contains(e.target as Node)) setAt(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setAt(null);
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [at, setAt]);

  if (!at) return null;
  const where = placed?.from === at ? placed.to : at;
  return createPortal(
    <div ref={menu} className="table-context-menu" role="menu" style={{ left: where.x, top: where.y }}>
      {TABLE_MENU.map((item, i) =>
        item === null ? (
          <div key={`sep-${i}`} className="table-context-menu__separator" role="separator" />
        ) : (
          <button
            key={item.command}
            type="button"
            role="menuitem"
            className={classes('table-context-menu__item', item.danger && 'table-context-menu__item--danger')}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              setAt(null);
              runTableCommand(editor, item.command);
            }}
          >
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

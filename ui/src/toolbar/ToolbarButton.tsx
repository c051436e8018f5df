import type { CSSProperties, ReactNode } from 'react';
import { menuArea } from './menuAreas';
import { menuStore, useMenuOpen, type MenuId } from './menus';

export function classes(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}

export interface ToolbarButtonProps {
  title: string;
  active?: boolean;
  variant?: string;
  className?: string;
  onClick: () => void;
  children: ReactNode;
  /** The accessible label when it differs from the tooltip. */
  label?: string;
  expanded?: boolean;
}

/**
 * A plain toolbar button: tooltip and accessible label are the same text. Pressing it does not
 * take the focus from the editor, so the selection the command acts on stays where it was.
 */
export function ToolbarButton(props: ToolbarButtonProps) {
  return (
    <button
      type="button"
      className={classes(
        'toolbar__btn',
        props.variant && `toolbar__btn--${props.variant}`,
        props.active && 'toolbar__btn--active',
        props.className,
      )}
      title={props.title}
      aria-label={props.label ?? props.title}
      aria-pressed={props.active === undefined ? undefined : props.active}
      aria-expanded={props.expanded}
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

export interface MenuButtonProps {
  id: MenuId;
  title: string;
  label: ReactNode;
  active?: boolean;
  /** Where the drop-down opens; "right" aligns it with the button's right edge. */
  align?: 'left' | 'right';
  /** The heading and diagram menus count their whole toolbar group as their area. */
  groupArea?: boolean;
  /** Drawn inside the drop-down box; `bare` leaves the box to the content (the panels). */
  bare?: boolean;
  children: ReactNode;
}

/** A button with its drop-down below it; the button toggles it. */
export function MenuButton(props: MenuButtonProps) {
  const open = useMenuOpen(props.id);
  const box = classes(props.bare ? 'toolbar__panel' : 'toolbar__dropdown', props.align === 'right' && 'toolbar__dropdown--right');
  return (
    <div className="toolbar__menu" ref={props.groupArea ? undefined : menuArea(props.id)}>
      <ToolbarButton
        title={props.title}
        active={props.active ?? open}
        expanded={open}
        onClick={() => menuStore.getState().toggle(props.id)}
      >
        {props.label}
      </ToolbarButton>
      {open && (
        <div className={box} role={props.bare ? 'dialog' : 'menu'}>
          {props.children}
        </div>
      )}
    </div>
  );
}

/** A drop-down item; choosing it runs `onPick` and closes the menu. */
export function MenuItem(props: {
  menu: MenuId;
  onPick: () => void;
  active?: boolean;
  className?: string;
  style?: CSSProperties;
  title?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={classes('toolbar__dropdown-item', props.active && 'toolbar__dropdown-item--active', props.className)}
      style={props.style}
      title={props.title}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => {
        menuStore.getState().close(props.menu);
        props.onPick();
      }}
    >
      {props.children}
    </button>
  );
}

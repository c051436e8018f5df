// Which element counts as a menu's own area for the closing rule, and the one page-wide
// mouse-down listener that applies the rule.
import { useEffect } from 'react';
import { menuStore, type MenuId } from './menus';

const areas = new Map<MenuId, Element>();

/** A ref callback that makes the element `id`'s area while it is mounted. */
export function menuArea(id: MenuId): (el: Element | null) => void {
  return (el) => {
    if (el) areas.set(id, el);
    else if (areas.get(id)) areas.delete(id);
  };
}

export function areaOf(id: MenuId): Element | null {
  return areas.get(id) ?? null;
}

/**
 * While mounted, every press on the page closes the open menus it lies outside of, and Escape
 * closes whatever menu is open.
 */
export function useMenuClosing(): void {
  useEffect(() => {
    const onDown = (e: MouseEvent) => menuStore.getState().pressed(e.target as Node | null, areaOf);
    const onKey = (e: KeyboardEvent) => {
      const menus = menuStore.getState();
      if (e.key === 'Escape' && Object.values(menus.open).some(Boolean)) menus.closeAll();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
      menuStore.getState().closeAll();
    };
  }, []);
}

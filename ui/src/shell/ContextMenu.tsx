import { useEffect, useLayoutEffect, useRef } from 'react';

export interface MenuItem {
  label: string;
  danger?: boolean;
  action: () => void;
}

/**
 * A menu at the mouse position. Once drawn it is moved left or up by its own size when it would
 * cross the window's right or bottom edge. A press outside or Escape closes it.
 */
export function ContextMenu(props: { x: number; y: number; items: MenuItem[]; onClose: () => void }) {
  const { x, y, items, onClose } = props;
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    el.style.left = `${x + rect.width > window.innerWidth ? x - rect.width : x}px`;
    el.style.top = `${y + rect.height > window.innerHeight ? y - rect.height : y}px`;
  }, [x, y]);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return (
    <div ref={box} className="context-menu" role="menu" style={{ left: x, top: y }} onContextMenu={(e) => e.preventDefault()}>
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className={`context-menu__item${item.danger ? ' context-menu__item--danger' : ''}`}
          onClick={() => {
            item.action();
            onClose();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

import { useEffect, useRef, useState, type ReactNode } from 'react';

/**
 * A toolbar button that opens a panel below itself. The panel closes when the mouse is pressed
 * outside button and panel, or when the button is clicked again.
 */
export function PanelToggle(props: { label: string; title: string; align?: 'left' | 'right'; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);
  return (
    <div className={`panel-toggle panel-toggle--${props.align ?? 'left'}`} ref={box}>
      <button
        type="button"
        className={`panel-toggle__button${open ? ' panel-toggle__button--active' : ''}`}
        title={props.title}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {props.label}
      </button>
      {open && <div className="panel-toggle__panel">{props.children}</div>}
    </div>
  );
}

import { useEffect, useRef } from 'react';
import type { NameEvent, NameOutcome } from './inlineName';

/**
 * A focused text field in a tree row. `decide` turns Enter, Escape and leaving the field into
 * an outcome; only the first outcome that is not ignored is reported.
 */
export function InlineNameField(props: {
  initial: string;
  selection: [number, number];
  decide: (event: NameEvent, value: string) => NameOutcome;
  onDone: (name: string | null) => void;
}) {
  const { initial, selection, decide, onDone } = props;
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(selection[0], selection[1]);
    // Only on mount: the selection is the starting point, not something to keep enforcing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const handle = (event: NameEvent) => {
    if (done.current || !field.current) return;
    const outcome = decide(event, field.current.value);
    if (outcome.kind === 'ignore') return;
    done.current = true;
    onDone(outcome.kind === 'confirm' ? outcome.name : null);
  };

  return (
    <input
      ref={field}
      className="sidebar__name-input"
      type="text"
      defaultValue={initial}
      spellCheck={false}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          handle('enter');
        } else if (e.key === 'Escape') {
          e.preventDefault();
          handle('escape');
        }
      }}
      onBlur={() => handle('blur')}
    />
  );
}

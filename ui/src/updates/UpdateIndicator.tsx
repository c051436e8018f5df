import { useCallback, useEffect, useRef, useState } from 'react';
import { AUTO_CHECK_DELAY_MS, checkForUpdates, installAndRestart, shellServices, type UpdateServices } from './updateFlow';
import { IDLE, indicatorView, type UpdateState } from './updateState';

/**
 * The status bar's update item. Its state lives as long as the status bar: every new mount
 * starts at idle and schedules a silent check.
 */
export function UpdateIndicator({ services = shellServices }: { services?: UpdateServices }) {
  const [state, setState] = useState<UpdateState>(IDLE);
  const mounted = useRef(false);
  // Results that arrive after the status bar went away are dropped.
  const set = useCallback((next: UpdateState) => {
    if (mounted.current) setState(next);
  }, []);

  useEffect(() => {
    mounted.current = true;
    const timer = setTimeout(() => void checkForUpdates(set, true, services), AUTO_CHECK_DELAY_MS);
    return () => {
      mounted.current = false;
      clearTimeout(timer);
    };
  }, [set, services]);

  const view = indicatorView(state);
  if (view.action === null) return <span className={view.className}>{view.text}</span>;
  const onClick = () => {
    if (state.kind === 'available') void installAndRestart(set, state.update, services);
    else void checkForUpdates(set, false, services);
  };
  return (
    <button type="button" className={view.className} title={view.title} onClick={onClick}>
      {view.text}
    </button>
  );
}

// The update indicator's states and what the status bar shows for each.
import type { UpdateInfo } from '../bridge/updater';

export type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'uptodate' }
  | { kind: 'available'; update: UpdateInfo }
  | { kind: 'downloading'; downloaded: number; total: number | null }
  | { kind: 'ready' }
  | { kind: 'error'; message: string };

export const IDLE: UpdateState = { kind: 'idle' };

/** What a click on the indicator does. */
export type IndicatorAction = 'check' | 'install';

export interface IndicatorView {
  /** A button when the indicator can be clicked, plain text otherwise. */
  action: IndicatorAction | null;
  className: string;
  text: string;
  title?: string;
}

/** The rounded percentage of a download, or null while its size is unknown. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (total === null || total <= 0) return null;
  return Math.round((downloaded / total) * 100);
}

const BUTTON = 'statusbar__update-btn';
const PROGRESS = 'statusbar__update-progress';

export function indicatorView(state: UpdateState): IndicatorView {
  switch (state.kind) {
    case 'available':
      return {
        action: 'install',
        className: `${BUTTON} ${BUTTON}--available`,
        text: `⬇ Update v${state.update.version}`,
        title: `Release notes:\n${state.update.body ?? ''}`,
      };
    case 'downloading': {
      const percent = downloadPercent(state.downloaded, state.total);
      return { action: null, className: PROGRESS, text: `⏳ Downloading${percent === null ? '…' : ` ${percent}%`}` };
    }
    case 'ready':
      return { action: null, className: PROGRESS, text: '✓ Restarting…' };
    case 'checking':
      return { action: null, className: PROGRESS, text: '⟳ Checking…' };
    case 'error':
      return { action: 'check', className: `${BUTTON} ${BUTTON}--error`, text: '⚠ Update failed', title: state.message };
    case 'uptodate':
      return { action: 'check', className: BUTTON, text: '✓ Up to date', title: 'Check for updates' };
    case 'idle':
      return { action: 'check', className: BUTTON, text: '↻ Updates', title: 'Check for updates' };
  }
}

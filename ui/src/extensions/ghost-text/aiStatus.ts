// The AI status line: what the status bar shows after a failed or empty suggestion. It is the
// settings store's `aiStatusMessage`, set through the status bar's own calls; the settings
// setters clear it when the configuration changes.
import { clearAiStatus, setAiStatus } from '../../shell/statusbar/aiStatus';
import { settingsStore } from '../../stores/settingsStore';

export type StatusReporter = (message: string | null) => void;

export function noSuggestionMessage(model: string): string {
  return `AI returned no suggestion for ${model}`;
}

export function failureMessage(model: string, status?: number): string {
  return `AI request failed${status === undefined ? '' : ` (${status})`} for ${model}`;
}

export const reportAiStatus: StatusReporter = (message) => {
  if (settingsStore.getState().aiStatusMessage === message) return;
  if (message === null) clearAiStatus();
  else setAiStatus(message);
};

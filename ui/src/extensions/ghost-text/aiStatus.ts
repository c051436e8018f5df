// The AI status line: what the status bar shows after a failed or empty suggestion. It is the
// settings store's `aiStatusMessage`; the settings setters clear it when the configuration changes.
import { settingsStore } from '../../stores/settingsStore';

export type StatusReporter = (message: string | null) => void;

export function noSuggestionMessage(model: string): string {
  return `AI returned no suggestion for ${model}`;
}

export function failureMessage(model: string, status?: number): string {
  return `AI request failed${status === undefined ? '' : ` (${status})`} for ${model}`;
}

export const reportAiStatus: StatusReporter = (message) => {
  if (settingsStore.getState().aiStatusMessage !== message) settingsStore.getState().setAiStatusMessage(message);
};

export function currentAiStatus(): string | null {
  return settingsStore.getState().aiStatusMessage;
}

// The AI item of the status bar shows `aiStatusMessage` of the settings store ("⚠ " and the
// message) and the badge while `aiSuggestionsEnabled`. The suggestion engine reports through
// these two calls; the settings store clears the message itself when the AI settings change.
import { settingsStore } from '../../stores/settingsStore';

/** Shows a problem of the AI suggestions in the status bar (e.g. a failed request). */
export function setAiStatus(message: string): void {
  settingsStore.getState().setAiStatusMessage(message === '' ? null : message);
}

/** Removes the AI problem from the status bar (e.g. after a request succeeded). */
export function clearAiStatus(): void {
  settingsStore.getState().setAiStatusMessage(null);
}

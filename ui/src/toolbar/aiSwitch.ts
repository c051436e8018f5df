// The "✨" switch of AI suggestions.
import type { SettingsState } from '../stores/settingsStore';

type AiFields = Pick<SettingsState, 'aiSuggestionsEnabled' | 'aiApiKey'>;

export function aiSwitchTooltip(s: AiFields): string {
  if (s.aiSuggestionsEnabled) return 'Disable AI suggestions';
  return s.aiApiKey !== '' ? 'Enable AI suggestions' : 'Configure AI settings first';
}

export function aiSwitchLabel(s: AiFields): string {
  return s.aiSuggestionsEnabled ? 'Disable AI suggestions' : 'Enable AI suggestions';
}

/**
 * A click: without a key and with suggestions off the settings panel opens so that a key can be
 * entered, and suggestions stay off; otherwise the switch flips (switching off also clears the
 * AI status message, which the settings store does).
 */
export function pressAiSwitch(
  s: AiFields & Pick<SettingsState, 'setAiSuggestionsEnabled'>,
  openSettings: () => void,
): void {
  if (!s.aiSuggestionsEnabled && s.aiApiKey === '') {
    openSettings();
    return;
  }
  s.setAiSuggestionsEnabled(!s.aiSuggestionsEnabled);
}

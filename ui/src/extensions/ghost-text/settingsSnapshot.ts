import { settingsStore } from '../../stores/settingsStore';
import type { AiSettings } from './requests';

/** The AI fields of the settings store as they are now. */
export function readAiSettings(): AiSettings {
  const s = settingsStore.getState();
  return {
    enabled: s.aiSuggestionsEnabled,
    provider: s.aiProvider,
    apiKey: s.aiApiKey,
    apiEndpoint: s.aiApiEndpoint,
    model: s.aiModel,
  };
}

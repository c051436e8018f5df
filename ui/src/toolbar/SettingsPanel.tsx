import { AI_PROVIDER_KEYS, AI_PROVIDERS } from '../stores/aiProviders';
import { settingsStore, useSettings } from '../stores/settingsStore';
import type { Theme } from '../stores/theme';

export const THEMES: Array<{ value: Theme; label: string; swatch: string }> = [
  { value: 'light', label: 'Light', swatch: '#ffffff' },
  { value: 'dark', label: 'Dark', swatch: '#1e1e1e' },
  { value: 'sepia', label: 'Sepia', swatch: '#f5f0e8' },
  { value: 'system', label: 'System', swatch: 'linear-gradient(135deg, #ffffff 50%, #1e1e1e 50%)' },
];

/** Theme, AI configuration and spell check; every change applies and is kept at once. */
export function SettingsPanel() {
  const theme = useSettings((s) => s.theme);
  const provider = useSettings((s) => s.aiProvider);
  const apiKey = useSettings((s) => s.aiApiKey);
  const endpoint = useSettings((s) => s.aiApiEndpoint);
  const model = useSettings((s) => s.aiModel);
  const spellCheck = useSettings((s) => s.spellCheck);
  const keepUnedited = useSettings((s) => s.keepUneditedFormatting);
  const backend = useSettings((s) => s.credentialBackend);
  const actions = settingsStore.getState();
  const info = AI_PROVIDERS[provider];

  return (
    <div className="settings-dropdown">
      <div className="settings-dropdown__title">Theme</div>
      <div className="settings-dropdown__themes">
        {THEMES.map((t) => (
          <button
            key={t.value}
            type="button"
            className={`settings-dropdown__theme${t.value === theme ? ' settings-dropdown__theme--active' : ''}`}
            aria-pressed={t.value === theme}
            onClick={() => actions.setTheme(t.value)}
          >
            <span className="settings-dropdown__swatch" style={{ background: t.swatch }} />
            <span className="settings-dropdown__theme-label">{t.label}</span>
          </button>
        ))}
      </div>

      <div className="settings-dropdown__divider" />
      <div className="settings-dropdown__title">AI Configuration</div>
      <div className="settings-dropdown__tabs" role="tablist">
        {AI_PROVIDER_KEYS.map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={key === provider}
            className={`settings-dropdown__tab${key === provider ? ' settings-dropdown__tab--active' : ''}`}
            onClick={() => actions.setAiProvider(key)}
          >
            {AI_PROVIDERS[key].label}
          </button>
        ))}
      </div>
      <label className="settings-dropdown__row">
        <span className="settings-dropdown__label">API Key</span>
        <input
          type="password"
          className="settings-dropdown__input"
          autoComplete="off"
          value={apiKey}
          placeholder={info.keyPlaceholder}
          onChange={(e) => actions.setAiApiKey(e.target.value)}
        />
      </label>
      {backend === 'memory' && (
        <p className="settings-dropdown__note">No system keyring found: the key is kept only until Dravo closes.</p>
      )}
      {provider === 'openai-compatible' && (
        <label className="settings-dropdown__row">
          <span className="settings-dropdown__label">API Endpoint</span>
          <input
            type="text"
            className="settings-dropdown__input"
            value={endpoint}
            placeholder={info.defaultEndpoint}
            onChange={(e) => actions.setAiApiEndpoint(e.target.value)}
          />
        </label>
      )}
      <label className="settings-dropdown__row">
        <span className="settings-dropdown__label">Model</span>
        <input
          type="text"
          className="settings-dropdown__input"
          value={model}
          placeholder={info.defaultModel}
          onChange={(e) => actions.setAiModel(e.target.value)}
        />
      </label>
      <p className="settings-dropdown__hint">
        {info.hint} Press <kbd>Tab</kbd> to accept · <kbd>Esc</kbd> to dismiss suggestions.
      </p>

      <div className="settings-dropdown__divider" />
      <div className="settings-dropdown__title">General</div>
      <label className="settings-dropdown__check">
        <input type="checkbox" checked={spellCheck} onChange={(e) => actions.setSpellCheck(e.target.checked)} />
        Spell check
      </label>
      <label className="settings-dropdown__check">
        <input
          type="checkbox"
          checked={keepUnedited}
          onChange={(e) => actions.setKeepUneditedFormatting(e.target.checked)}
        />
        Keep the formatting of unedited paragraphs
      </label>
    </div>
  );
}

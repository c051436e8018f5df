// The right end of the toolbar: the AI switch and the settings, typography and help panels.
import { settingsStore, useSettings } from '../stores/settingsStore';
import { aiSwitchLabel, aiSwitchTooltip, pressAiSwitch } from './aiSwitch';
import { HelpPanel } from './HelpPanel';
import { menuStore } from './menus';
import { SettingsPanel } from './SettingsPanel';
import { ToolbarButton, MenuButton } from './ToolbarButton';
import { TypographyPanel } from './TypographyPanel';

export function AiSwitch() {
  const enabled = useSettings((s) => s.aiSuggestionsEnabled);
  const apiKey = useSettings((s) => s.aiApiKey);
  const fields = { aiSuggestionsEnabled: enabled, aiApiKey: apiKey };
  return (
    <ToolbarButton
      title={aiSwitchTooltip(fields)}
      label={aiSwitchLabel(fields)}
      className={enabled ? 'toolbar__btn--ai toolbar__btn--ai-on' : 'toolbar__btn--ai'}
      onClick={() => pressAiSwitch(settingsStore.getState(), () => menuStore.getState().show('settings'))}
    >
      {enabled ? '✨ AI' : '✨'}
    </ToolbarButton>
  );
}

/** The AI switch and the "⚙", "Aa" and "?" buttons with their panels. */
export function PanelButtons() {
  return (
    <div className="toolbar__group toolbar__panels">
      <AiSwitch />
      <MenuButton id="settings" title="Settings" label="⚙" align="right" bare>
        <SettingsPanel />
      </MenuButton>
      <MenuButton id="typography" title="Typography settings" label="Aa" align="right" bare>
        <TypographyPanel />
      </MenuButton>
      <MenuButton id="help" title="Help & Reference" label="?" align="right" bare>
        <HelpPanel />
      </MenuButton>
    </div>
  );
}

import { PanelToggle } from './PanelToggle';
import { SettingsPanel } from './SettingsPanel';
import { TypographyPanel } from './TypographyPanel';

/** The "Aa" and "⚙" buttons with their panels, at the right end of the toolbar. */
export function PanelButtons() {
  return (
    <div className="toolbar-panels">
      <PanelToggle label="Aa" title="Typography" align="right">
        <TypographyPanel />
      </PanelToggle>
      <PanelToggle label="⚙" title="Settings" align="right">
        <SettingsPanel />
      </PanelToggle>
    </div>
  );
}

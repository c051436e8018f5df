// The "?" panel: links, and four collapsible sections that open and close independently.
import { useState, type ReactNode } from 'react';
import { HELP_LINKS, openHelpLink } from './helpLinks';
import { DiagramHelp, MathHelp, QuickStart, ShortcutHelp } from './helpSections';

const SECTIONS: ReadonlyArray<{ icon: string; title: string; body: () => ReactNode }> = [
  { icon: '🚀', title: 'Quick Start Guide', body: QuickStart },
  { icon: '📐', title: 'Writing Math Equations', body: MathHelp },
  { icon: '📊', title: 'Creating Diagrams', body: DiagramHelp },
  { icon: '⌨️', title: 'Keyboard Shortcuts', body: ShortcutHelp },
];

export function HelpPanel() {
  // All sections start closed each time the panel opens (the panel is mounted anew).
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const flip = (title: string) =>
    setOpen((prev) => {
      const next = new Set(prev);
      if (!next.delete(title)) next.add(title);
      return next;
    });
  return (
    <div className="help-dropdown">
      <div className="help-dropdown__links">
        <button type="button" className="help-dropdown__link" onClick={() => void openHelpLink(HELP_LINKS.website)}>
          🌐 Website
        </button>
        <button type="button" className="help-dropdown__link" onClick={() => void openHelpLink(HELP_LINKS.support)}>
          ✉️ Support
        </button>
      </div>
      {SECTIONS.map(({ icon, title, body: Body }) => {
        const isOpen = open.has(title);
        return (
          <section key={title} className="help-dropdown__section">
            <button
              type="button"
              className="help-dropdown__section-header"
              aria-expanded={isOpen}
              onClick={() => flip(title)}
            >
              <span className="help-dropdown__chevron">{isOpen ? '▾' : '▸'}</span>
              <span className="help-dropdown__icon">{icon}</span>
              <span className="help-dropdown__section-title">{title}</span>
            </button>
            {isOpen && (
              <div className="help-dropdown__body">
                <Body />
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}

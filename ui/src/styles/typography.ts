import type { CSSProperties } from 'react';
import type { EditorWidth, FontFamily, SettingsRecord } from '../stores/settingsStore';

export const FONT_STACKS: Record<FontFamily, string> = {
  sans: '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif',
  serif: 'Georgia, "Times New Roman", "Noto Serif", serif',
  mono: '"SF Mono", "Fira Code", "Fira Mono", "Roboto Mono", Consolas, monospace',
};

export const EDITOR_WIDTHS: Record<EditorWidth, string> = { narrow: '60%', medium: '80%', wide: '100%' };

/** The editor element's typography variables, from the settings. */
export function editorTypographyVars(
  s: Pick<SettingsRecord, 'fontFamily' | 'fontSize' | 'lineHeight' | 'editorWidth'>,
): CSSProperties {
  return {
    '--editor-font-family': FONT_STACKS[s.fontFamily],
    '--editor-font-size': `${s.fontSize}px`,
    '--editor-line-height': String(s.lineHeight),
    '--editor-max-width': EDITOR_WIDTHS[s.editorWidth],
  } as CSSProperties;
}

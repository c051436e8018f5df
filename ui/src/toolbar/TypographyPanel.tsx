import { settingsStore, useSettings, type EditorWidth, type FontFamily } from '../stores/settingsStore';

export const FONT_CHOICES: Array<{ value: FontFamily; label: string }> = [
  { value: 'sans', label: 'Sans-serif' },
  { value: 'serif', label: 'Serif' },
  { value: 'mono', label: 'Monospace' },
];

export const WIDTH_CHOICES: Array<{ value: EditorWidth; label: string }> = [
  { value: 'narrow', label: 'Narrow' },
  { value: 'medium', label: 'Medium' },
  { value: 'wide', label: 'Wide' },
];

function Segmented<T extends string>(props: { choices: Array<{ value: T; label: string }>; value: T; onPick: (v: T) => void }) {
  return (
    <div className="typo-settings__segmented">
      {props.choices.map((c) => (
        <button
          key={c.value}
          type="button"
          aria-pressed={c.value === props.value}
          className={`typo-settings__segment${c.value === props.value ? ' typo-settings__segment--active' : ''}`}
          onClick={() => props.onPick(c.value)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

/** Font, size, line height and width of the editor; changes apply at once. */
export function TypographyPanel() {
  const fontFamily = useSettings((s) => s.fontFamily);
  const fontSize = useSettings((s) => s.fontSize);
  const lineHeight = useSettings((s) => s.lineHeight);
  const editorWidth = useSettings((s) => s.editorWidth);
  const actions = settingsStore.getState();
  return (
    <div className="typo-settings">
      <div className="typo-settings__title">Typography</div>
      <div className="typo-settings__row">
        <span className="typo-settings__label">Font</span>
        <Segmented choices={FONT_CHOICES} value={fontFamily} onPick={actions.setFontFamily} />
      </div>
      <label className="typo-settings__row">
        <span className="typo-settings__label">Size</span>
        <input
          type="range"
          min={12}
          max={24}
          step={1}
          value={fontSize}
          onChange={(e) => actions.setFontSize(Number(e.target.value))}
        />
        <span className="typo-settings__value">{fontSize}px</span>
      </label>
      <label className="typo-settings__row">
        <span className="typo-settings__label">Line height</span>
        <input
          type="range"
          min={1.4}
          max={2.2}
          step={0.1}
          value={lineHeight}
          // Slider steps of 0.1 come back as 1.9000000000000001 and the like.
          onChange={(e) => actions.setLineHeight(Math.round(Number(e.target.value) * 10) / 10)}
        />
        <span className="typo-settings__value">{lineHeight.toFixed(1)}</span>
      </label>
      <div className="typo-settings__row">
        <span className="typo-settings__label">Width</span>
        <Segmented choices={WIDTH_CHOICES} value={editorWidth} onPick={actions.setEditorWidth} />
      </div>
    </div>
  );
}

// The colour and heading menus.
import type { Editor } from '@tiptap/core';
import { pickHeading, setTextColor } from './commands';
import { menuArea } from './menuAreas';
import { TEXT_COLORS } from './palette';
import { MenuButton, MenuItem } from './ToolbarButton';

export function ColorMenu(props: { editor: Editor; color: string | null; active: boolean }) {
  const { editor } = props;
  const label = (
    <span className="toolbar__color-label">
      <span className="toolbar__color-letter">
        A
        <span className="toolbar__color-bar" style={{ backgroundColor: props.color ?? 'var(--color-text)' }} />
      </span>
      <span className="toolbar__caret">▾</span>
    </span>
  );
  return (
    <MenuButton id="color" title="Text Color" label={label} active={props.active}>
      <div className="toolbar__swatches">
        {TEXT_COLORS.map((color) => (
          <MenuItem
            key={color}
            menu="color"
            className="toolbar__swatch"
            style={{ backgroundColor: color }}
            title={color}
            onPick={() => setTextColor(editor, color)}
          >
            {null}
          </MenuItem>
        ))}
      </div>
      <MenuItem menu="color" onPick={() => setTextColor(editor, null)}>
        Reset color
      </MenuItem>
    </MenuButton>
  );
}

const LEVELS = [1, 2, 3, 4, 5, 6] as const;

export function HeadingMenu(props: { editor: Editor; level: number | null }) {
  const { editor, level } = props;
  const label = `${level === null ? '¶' : `H${level}`} ▾`;
  return (
    <div className="toolbar__group" ref={menuArea('heading')}>
      <MenuButton id="heading" title="Heading level" label={label} active={level !== null} groupArea>
        {LEVELS.map((l) => (
          <MenuItem
            key={l}
            menu="heading"
            active={level === l}
            style={{ fontSize: `${(1.4 - 0.1 * l).toFixed(1)}em`, fontWeight: 600 }}
            onPick={() => pickHeading(editor, l)}
          >
            H{l}
          </MenuItem>
        ))}
        <MenuItem menu="heading" active={level === null} onPick={() => pickHeading(editor, null)}>
          Paragraph
        </MenuItem>
      </MenuButton>
    </div>
  );
}

// The left part of the toolbar: formatting and insert commands of the rich editor.
import type { Editor } from '@tiptap/core';
import { referenceStore } from '../citations/referenceStore';
import { hasNode, run } from './commands';
import { insertImageFromToolbar } from './imageInsert';
import { linkPrompt } from './linkPrompt';
import { ColorMenu, HeadingMenu } from './TextMenus';
import { CharacterMenu, DiagramMenu, TableMenu } from './InsertMenus';
import { ToolbarButton } from './ToolbarButton';
import { withMod } from './modifier';
import { useToolbarState } from './useToolbarState';

export function Separator() {
  return <div className="toolbar__separator" role="separator" />;
}

function Group(props: { children: React.ReactNode }) {
  return <div className="toolbar__group">{props.children}</div>;
}

export function FormattingButtons({ editor }: { editor: Editor }) {
  const state = useToolbarState(editor);
  const cmd = (build: (c: ReturnType<Editor['chain']>) => ReturnType<Editor['chain']>) => () => run(editor, build);
  const math = hasNode(editor, 'mathInline') && hasNode(editor, 'mathBlock');
  const diagrams = hasNode(editor, 'mermaidBlock');
  const citations = hasNode(editor, 'citation');
  return (
    <>
      <Group>
        <ToolbarButton title={withMod('Bold ({mod}+B)')} variant="bold" active={state.bold} onClick={cmd((c) => c.toggleBold())}>
          B
        </ToolbarButton>
        <ToolbarButton title={withMod('Italic ({mod}+I)')} variant="italic" active={state.italic} onClick={cmd((c) => c.toggleItalic())}>
          I
        </ToolbarButton>
        <ToolbarButton title={withMod('Strikethrough ({mod}+Shift+X)')} variant="strike" active={state.strike} onClick={cmd((c) => c.toggleStrike())}>
          S
        </ToolbarButton>
        <ToolbarButton title={withMod('Inline Code ({mod}+E)')} variant="code" active={state.code} onClick={cmd((c) => c.toggleCode())}>
          {'<>'}
        </ToolbarButton>
        <ColorMenu editor={editor} color={state.color} active={state.textStyle} />
      </Group>
      <Separator />
      <HeadingMenu editor={editor} level={state.headingLevel} />
      <Separator />
      <Group>
        <ToolbarButton title={withMod('Bullet List ({mod}+Shift+8)')} active={state.bulletList} onClick={cmd((c) => c.toggleBulletList())}>
          •
        </ToolbarButton>
        <ToolbarButton title={withMod('Ordered List ({mod}+Shift+7)')} active={state.orderedList} onClick={cmd((c) => c.toggleOrderedList())}>
          1.
        </ToolbarButton>
        <ToolbarButton title={withMod('Task List ({mod}+Shift+9)')} active={state.taskList} onClick={cmd((c) => c.toggleTaskList())}>
          ☐
        </ToolbarButton>
      </Group>
      <Separator />
      <Group>
        <ToolbarButton title="Blockquote" active={state.blockquote} onClick={cmd((c) => c.toggleBlockquote())}>
          ❝
        </ToolbarButton>
        <ToolbarButton title="Code Block" active={state.codeBlock} onClick={cmd((c) => c.toggleCodeBlock())}>
          {'{ }'}
        </ToolbarButton>
        <ToolbarButton title="Horizontal Rule" onClick={cmd((c) => c.setHorizontalRule())}>
          —
        </ToolbarButton>
      </Group>
      {math && (
        <>
          <Separator />
          <Group>
            <ToolbarButton title={withMod('Inline Math ({mod}+Shift+E)')} onClick={() => editor.commands.insertMathInline()}>
              ∑
            </ToolbarButton>
            <ToolbarButton title="Block Math" onClick={() => editor.commands.insertMathBlock()}>
              ∫
            </ToolbarButton>
          </Group>
        </>
      )}
      {diagrams && (
        <>
          <Separator />
          <DiagramMenu editor={editor} />
        </>
      )}
      {citations && (
        <>
          <Separator />
          <Group>
            <ToolbarButton
              title={withMod('Insert Citation ({mod}+Shift+C)')}
              onClick={() => {
                editor.commands.focus();
                referenceStore.getState().setPickerOpen(true);
              }}
            >
              📚
            </ToolbarButton>
          </Group>
        </>
      )}
      <Separator />
      <Group>
        <ToolbarButton title={withMod('Link ({mod}+K)')} active={state.link} onClick={() => void linkPrompt(editor)}>
          🔗
        </ToolbarButton>
        <ToolbarButton title="Image" onClick={() => void insertImageFromToolbar(editor)}>
          📷
        </ToolbarButton>
        <TableMenu editor={editor} active={state.table} />
        <CharacterMenu editor={editor} />
      </Group>
      <Separator />
      <Group>
        <ToolbarButton title={withMod('Undo ({mod}+Z)')} onClick={cmd((c) => c.undo())}>
          ↩
        </ToolbarButton>
        <ToolbarButton title={withMod('Redo ({mod}+Shift+Z)')} onClick={cmd((c) => c.redo())}>
          ↪
        </ToolbarButton>
      </Group>
    </>
  );
}

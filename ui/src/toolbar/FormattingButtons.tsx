// The left part of the toolbar: formatting and insert commands of the rich editor.
import type { Editor } from '@tiptap/core';
import type { ReactNode } from 'react';
import { referenceStore } from '../citations/referenceStore';
import type { ToolbarState } from './activeStates';
import { hasNode, insertBlock, run, whenEditable } from './commands';
import { insertImageFromToolbar } from './imageInsert';
import { CharacterMenu, DiagramMenu, TableMenu } from './InsertMenus';
import { linkPrompt } from '../editor';
import { withMod } from './modifier';
import { ColorMenu, HeadingMenu } from './TextMenus';
import { ToolbarButton } from './ToolbarButton';
import { useToolbarState } from './useToolbarState';

type Chain = ReturnType<Editor['chain']>;

interface GroupProps {
  editor: Editor;
  state: ToolbarState;
}

export function Separator() {
  return <div className="toolbar__separator" role="separator" />;
}

function Group(props: { children: ReactNode }) {
  return <div className="toolbar__group">{props.children}</div>;
}

/** One command button: runs `build` on a focused chain. */
function Cmd(props: { editor: Editor; title: string; active?: boolean; variant?: string; build: (c: Chain) => Chain; children: ReactNode }) {
  return (
    <ToolbarButton title={props.title} active={props.active} variant={props.variant} onClick={() => run(props.editor, props.build)}>
      {props.children}
    </ToolbarButton>
  );
}

function TextStyles({ editor, state }: GroupProps) {
  return (
    <Group>
      <Cmd editor={editor} title={withMod('Bold ({mod}+B)')} variant="bold" active={state.bold} build={(c) => c.toggleBold()}>
        B
      </Cmd>
      <Cmd editor={editor} title={withMod('Italic ({mod}+I)')} variant="italic" active={state.italic} build={(c) => c.toggleItalic()}>
        I
      </Cmd>
      <Cmd editor={editor} title={withMod('Strikethrough ({mod}+Shift+X)')} variant="strike" active={state.strike} build={(c) => c.toggleStrike()}>
        S
      </Cmd>
      <Cmd editor={editor} title={withMod('Inline Code ({mod}+E)')} variant="code" active={state.code} build={(c) => c.toggleCode()}>
        {'<>'}
      </Cmd>
      <ColorMenu editor={editor} color={state.color} active={state.textStyle} />
    </Group>
  );
}

function Lists({ editor, state }: GroupProps) {
  return (
    <Group>
      <Cmd editor={editor} title={withMod('Bullet List ({mod}+Shift+8)')} active={state.bulletList} build={(c) => c.toggleBulletList()}>
        •
      </Cmd>
      <Cmd editor={editor} title={withMod('Ordered List ({mod}+Shift+7)')} active={state.orderedList} build={(c) => c.toggleOrderedList()}>
        1.
      </Cmd>
      <Cmd editor={editor} title={withMod('Task List ({mod}+Shift+9)')} active={state.taskList} build={(c) => c.toggleTaskList()}>
        ☐
      </Cmd>
    </Group>
  );
}

function Blocks({ editor, state }: GroupProps) {
  return (
    <Group>
      <Cmd editor={editor} title="Blockquote" active={state.blockquote} build={(c) => c.toggleBlockquote()}>
        ❝
      </Cmd>
      <Cmd editor={editor} title="Code Block" active={state.codeBlock} build={(c) => c.toggleCodeBlock()}>
        {'{ }'}
      </Cmd>
      <Cmd editor={editor} title="Horizontal Rule" build={(c) => c.setHorizontalRule()}>
        —
      </Cmd>
    </Group>
  );
}

function MathButtons({ editor }: { editor: Editor }) {
  return (
    <Group>
      <ToolbarButton title={withMod('Inline Math ({mod}+Shift+E)')} onClick={whenEditable(editor, () => editor.commands.insertMathInline())}>
        ∑
      </ToolbarButton>
      <ToolbarButton title="Block Math" onClick={insertBlock(editor, () => editor.commands.insertMathBlock())}>
        ∫
      </ToolbarButton>
    </Group>
  );
}

function CitationButton({ editor }: { editor: Editor }) {
  const open = whenEditable(editor, () => {
    editor.commands.focus();
    referenceStore.getState().setPickerOpen(true);
  });
  return (
    <Group>
      <ToolbarButton title={withMod('Insert Citation ({mod}+Shift+C)')} onClick={open}>
        📚
      </ToolbarButton>
    </Group>
  );
}

function Inserts({ editor, state }: GroupProps) {
  return (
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
  );
}

function History({ editor }: { editor: Editor }) {
  return (
    <Group>
      <Cmd editor={editor} title={withMod('Undo ({mod}+Z)')} build={(c) => c.undo()}>
        ↩
      </Cmd>
      <Cmd editor={editor} title={withMod('Redo ({mod}+Shift+Z)')} build={(c) => c.redo()}>
        ↪
      </Cmd>
    </Group>
  );
}

/** A group after a separator, shown only when its feature is in the editor. */
function Optional(props: { shown: boolean; children: ReactNode }) {
  if (!props.shown) return null;
  return (
    <>
      <Separator />
      {props.children}
    </>
  );
}

export function FormattingButtons({ editor }: { editor: Editor }) {
  const state = useToolbarState(editor);
  return (
    <>
      <TextStyles editor={editor} state={state} />
      <Separator />
      <HeadingMenu editor={editor} level={state.headingLevel} />
      <Separator />
      <Lists editor={editor} state={state} />
      <Separator />
      <Blocks editor={editor} state={state} />
      <Optional shown={hasNode(editor, 'mathInline') && hasNode(editor, 'mathBlock')}>
        <MathButtons editor={editor} />
      </Optional>
      <Optional shown={hasNode(editor, 'mermaidBlock')}>
        <DiagramMenu editor={editor} />
      </Optional>
      <Optional shown={hasNode(editor, 'citation')}>
        <CitationButton editor={editor} />
      </Optional>
      <Separator />
      <Inserts editor={editor} state={state} />
      <Separator />
      <History editor={editor} />
    </>
  );
}

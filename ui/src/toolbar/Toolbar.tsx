// The toolbar row: formatting and insert commands on the left (rich editor only), export, and
// at the right edge the AI switch, the panels and the switch to the raw Markdown view.
import { useEffect } from 'react';
import { ViewSwitch } from '../editor';
import { useEditorStore } from '../stores/editorStore';
import { ExportMenu } from './ExportMenu';
import { FormattingButtons } from './FormattingButtons';
import { useMenuClosing } from './menuAreas';
import { menuStore, type MenuId } from './menus';
import { PanelButtons } from './PanelButtons';
import { TableContextMenu } from './TableContextMenu';

/** The menus of the formatting part, which the raw view takes away. */
const FORMATTING_MENUS: MenuId[] = ['color', 'heading', 'diagram', 'table', 'chars'];

export function Toolbar() {
  const editor = useEditorStore((s) => s.editor);
  const expert = useEditorStore((s) => s.expertMode);
  useMenuClosing();
  // A menu open when the view switches does not come back open with the rich editor.
  useEffect(() => {
    for (const id of FORMATTING_MENUS) menuStore.getState().close(id);
  }, [expert]);
  if (!editor) return null;
  return (
    <div className="toolbar" role="toolbar" aria-label="Formatting">
      {expert ? <span className="toolbar__source-label">Markdown Source</span> : <FormattingButtons editor={editor} />}
      <div className="toolbar__separator" role="separator" />
      <ExportMenu />
      <div className="toolbar__spacer" />
      <PanelButtons />
      <ViewSwitch />
      {!expert && <TableContextMenu editor={editor} />}
    </div>
  );
}

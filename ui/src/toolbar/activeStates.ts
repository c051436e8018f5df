// What the formatting buttons show for the selection: which marks and blocks are active, the
// heading level and the text colour. Computed from the editor after every transaction.
import type { Editor } from '@tiptap/core';

export interface ToolbarState {
  bold: boolean;
  italic: boolean;
  strike: boolean;
  code: boolean;
  /** A text style mark (a colour) is present. */
  textStyle: boolean;
  /** The selection's text colour, or null when it has none. */
  color: string | null;
  /** 1–6 inside a heading, else null. */
  headingLevel: number | null;
  bulletList: boolean;
  orderedList: boolean;
  taskList: boolean;
  blockquote: boolean;
  codeBlock: boolean;
  link: boolean;
  table: boolean;
}

export const EMPTY_TOOLBAR_STATE: ToolbarState = {
  bold: false,
  italic: false,
  strike: false,
  code: false,
  textStyle: false,
  color: null,
  headingLevel: null,
  bulletList: false,
  orderedList: false,
  taskList: false,
  blockquote: false,
  codeBlock: false,
  link: false,
  table: false,
};

function headingLevel(editor: Editor): number | null {
  for (let level = 1; level <= 6; level++) if (editor.isActive('heading', { level })) return level;
  return null;
}

function textColor(editor: Editor): string | null {
  const color: unknown = editor.getAttributes('textStyle').color;
  return typeof color === 'string' && color !== '' ? color : null;
}

/** The buttons' states for the editor's current selection. */
export function toolbarState(editor: Editor): ToolbarState {
  const on = (name: string) => editor.isActive(name);
  return {
    bold: on('bold'),
    italic: on('italic'),
    strike: on('strike'),
    code: on('code'),
    textStyle: on('textStyle'),
    color: textColor(editor),
    headingLevel: headingLevel(editor),
    bulletList: on('bulletList'),
    orderedList: on('orderedList'),
    taskList: on('taskList'),
    blockquote: on('blockquote'),
    codeBlock: on('codeBlock'),
    link: on('link'),
    table: on('table'),
  };
}

export function sameToolbarState(a: ToolbarState, b: ToolbarState): boolean {
  return (Object.keys(a) as Array<keyof ToolbarState>).every((k) => a[k] === b[k]);
}

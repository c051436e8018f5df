// Opening a search result: its file is shown (an open tab is activated, else a new one opens) and
// the matched text is selected and scrolled to the middle of the editor area. In the raw Markdown
// view the match is selected in the text itself.
import type { Editor } from '@tiptap/core';
import { invoke, type SearchMatch } from '../bridge';
import { centreOnPosition, completeDocument } from '../editor';
import { editorStore } from '../stores/editorStore';
import { workspaceStore } from '../stores/workspaceStore';
import { locateMatch } from './locateMatch';

/** The text the result's line numbers refer to: the file as it is on disk, if it can be read. */
async function sourceOf(path: string): Promise<string | null> {
  try {
    return await invoke('read_file', { path });
  } catch {
    return null;
  }
}

function selectInEditor(editor: Editor, source: string | null, match: SearchMatch, caseSensitive: boolean): boolean {
  const range = locateMatch(editor.state.doc, source, match, caseSensitive);
  if (!range) return false;
  editor.chain().setTextSelection(range).focus(undefined, { scrollIntoView: false }).run();
  centreOnPosition(editor, range.from);
  return true;
}

/** The start of line `n` (from 1) in `text`, or -1 when the text has fewer lines. */
function lineStart(text: string, n: number): number {
  let at = 0;
  for (let line = 1; line < n; line++) {
    const next = text.indexOf('\n', at);
    if (next < 0) return -1;
    at = next + 1;
  }
  return at;
}

/** Selects the match in the raw Markdown view's text, where lines are the file's own. */
function selectInRawView(match: SearchMatch): boolean {
  const area = document.querySelector<HTMLTextAreaElement>('textarea.editor__raw');
  if (!area) return false;
  const needle = match.line_text.slice(match.match_start, match.match_end);
  let start = lineStart(area.value, match.line_number);
  if (start < 0 || area.value.slice(start + match.match_start, start + match.match_end) !== needle) {
    const line = area.value.indexOf(match.line_text);
    if (line < 0) return false;
    start = line;
  }
  area.focus();
  area.setSelectionRange(start + match.match_start, start + match.match_end);
  const lineHeight = parseFloat(getComputedStyle(area).lineHeight) || 20;
  area.scrollTop = Math.max(0, (match.line_number - 1) * lineHeight - area.clientHeight / 2);
  return true;
}

/** Opens the result's file and selects the match; resolves whether the match was selected. */
export async function openMatch(match: SearchMatch, caseSensitive: boolean): Promise<boolean> {
  await workspaceStore.getState().openFile(match.file_path);
  if (workspaceStore.getState().currentFilePath !== match.file_path) return false;
  if (editorStore.getState().expertMode) return selectInRawView(match);
  const editor = editorStore.getState().editor;
  if (!editor || editor.isDestroyed) return false;
  // The result's line numbers are those of the file the search read.
  const source = await sourceOf(match.file_path);
  if (editorStore.getState().editor !== editor || workspaceStore.getState().currentFilePath !== match.file_path) return false;
  // The match may lie in the part of a long note that is still being read in.
  completeDocument(editor);
  return selectInEditor(editor, source, match, caseSensitive);
}

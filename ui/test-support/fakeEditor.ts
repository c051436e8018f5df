import type { Editor } from '@tiptap/core';

/** Just enough of an editor for the workspace: records what was put into it. */
export function fakeEditor(): { editor: Editor; contents: string[] } {
  const contents: string[] = [];
  const editor = {
    // Where the Markdown reader keeps what it needs between reads.
    storage: { markdown: {} },
    commands: {
      setContent: (content: string) => {
        contents.push(content);
        return true;
      },
      setTextSelection: () => true,
    },
  } as unknown as Editor;
  return { editor, contents };
}

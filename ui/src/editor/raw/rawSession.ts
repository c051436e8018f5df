// The raw Markdown view's text and how it stays with its document. The text is taken from the
// editor when the view opens and again whenever another document (or a reloaded one) is put
// into the editor; edits go back into the editor before the document leaves it or is written,
// so the text of one document never lands in another.
import type { Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import { getMarkdown, setMarkdown } from '../markdown/document';
import { registerPendingEdits } from '../../stores/pendingEdits';

export class RawSession {
  private current: string;
  /** The text holds edits the editor has not taken over yet. */
  private edited = false;
  /** The session itself is putting text into the editor. */
  private applying = false;
  private readonly unregister: () => void;
  private readonly onTransaction = ({ transaction }: { transaction: Transaction }) => {
    if (this.applying || !transaction.docChanged) return;
    this.current = getMarkdown(this.editor);
    this.edited = false;
    this.onText(this.current);
  };

  constructor(
    private readonly editor: Editor,
    private readonly onText: (text: string) => void,
  ) {
    this.current = getMarkdown(editor);
    editor.on('transaction', this.onTransaction);
    this.unregister = registerPendingEdits(() => this.flush());
  }

  get text(): string {
    return this.current;
  }

  /** A change typed into the text area. */
  edit(text: string): void {
    this.current = text;
    this.edited = true;
  }

  /** Puts unsaved edits into the editor (a change notification, so the document is dirty). */
  flush(): void {
    if (!this.edited) return;
    this.apply();
  }

  /**
   * Ends the session. With `takeOver` the editor's content is set from the text, edited or not,
   * which counts as a change of the document.
   */
  close(takeOver: boolean): void {
    this.editor.off('transaction', this.onTransaction);
    this.unregister();
    if (takeOver && !this.editor.isDestroyed) this.apply();
  }

  private apply(): void {
    this.edited = false;
    this.applying = true;
    try {
      setMarkdown(this.editor, this.current, { fromFile: false });
    } finally {
      this.applying = false;
    }
  }
}

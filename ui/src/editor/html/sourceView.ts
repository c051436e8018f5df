import type { NodeViewRenderer } from '@tiptap/core';

// The preserving nodes show their source muted, like code. A double click (or Enter while the
// node is selected) opens the source for editing; Enter (Ctrl+Enter in a block) or leaving the
// field keeps the change, Escape drops it. An emptied source removes the node.

function startEditing(
  dom: HTMLElement,
  shown: HTMLElement,
  block: boolean,
  source: () => string,
  commit: (text: string) => void,
): void {
  if (dom.querySelector('.html-source__field')) return;
  const field = document.createElement(block ? 'textarea' : 'input') as HTMLTextAreaElement | HTMLInputElement;
  field.className = 'html-source__field';
  field.value = source();
  field.spellcheck = false;
  if (field instanceof HTMLTextAreaElement) field.rows = Math.max(2, source().split('\n').length);
  let done = false;
  const finish = (keep: boolean) => {
    if (done) return;
    done = true;
    field.remove();
    shown.hidden = false;
    if (keep && field.value !== source()) commit(field.value);
  };
  field.addEventListener('keydown', (event: Event) => {
    if (!(event instanceof KeyboardEvent)) return;
    event.stopPropagation();
    if (event.key === 'Escape') finish(false);
    else if (event.key === 'Enter' && (!block || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      finish(true);
    }
  });
  field.addEventListener('blur', () => finish(true));
  shown.hidden = true;
  dom.appendChild(field);
  field.focus();
}

export function sourceNodeView(block: boolean): NodeViewRenderer {
  return ({ node, editor, getPos }) => {
    let current = node;
    const dom = document.createElement(block ? 'div' : 'span');
    dom.className = block ? 'html-source html-source--block' : 'html-source html-source--inline';
    dom.setAttribute('data-type', block ? 'htmlBlock' : 'htmlInline');
    dom.title = 'HTML kept as written (double-click to edit)';
    const shown = document.createElement(block ? 'pre' : 'code');
    shown.className = 'html-source__text';
    shown.textContent = String(node.attrs.source);
    dom.appendChild(shown);
    const commit = (text: string) => {
      const pos = typeof getPos === 'function' ? getPos() : undefined;
      if (pos === undefined || !editor.isEditable) return;
      const tr = editor.state.tr;
      if (text === '') tr.delete(pos, pos + current.nodeSize);
      else tr.setNodeMarkup(pos, undefined, { ...current.attrs, source: text });
      editor.view.dispatch(tr);
      editor.view.focus();
    };
    dom.addEventListener('dblclick', (event) => {
      if (!editor.isEditable) return;
      event.preventDefault();
      startEditing(dom, shown, block, () => String(current.attrs.source), commit);
    });
    return {
      dom,
      update: (updated) => {
        if (updated.type !== current.type) return false;
        current = updated;
        shown.textContent = String(updated.attrs.source);
        return true;
      },
      stopEvent: (event) => (event.target as HTMLElement | null)?.classList?.contains('html-source__field') ?? false,
      ignoreMutation: () => true,
    };
  };
}

import type MarkdownIt from 'markdown-it';
import type Token from 'markdown-it/lib/token.mjs';

/**
 * Marks each list as tight or loose as markdown-it decided it (its items' paragraphs hidden or
 * shown), rather than leaving the schema to guess from the rendered paragraphs, which would call
 * a tight list loose when a list nested in it is loose. A paragraph shown only to carry a note of
 * its own (meta.tight) counts as hidden.
 */
export function tightLists(md: MarkdownIt): void {
  md.core.ruler.push('tight_lists', (state) => {
    const open: { token: Token; tight: boolean }[] = [];
    for (const token of state.tokens) {
      if (token.type === 'bullet_list_open' || token.type === 'ordered_list_open') {
        open.push({ token, tight: true });
      } else if (token.type === 'bullet_list_close' || token.type === 'ordered_list_close') {
        const list = open.pop();
        list?.token.attrSet('data-tight', String(list.tight));
      } else if (token.type === 'paragraph_open' && !token.hidden && !token.meta?.tight) {
        const list = open[open.length - 1];
        if (list && token.level === list.token.level + 2) list.tight = false;
      }
    }
  });
}

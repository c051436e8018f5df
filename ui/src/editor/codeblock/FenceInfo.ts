import { Extension } from '@tiptap/core';
import MarkdownIt from 'markdown-it';
import type { MarkdownSpec } from '../markdown/markdownHooks';

// A fence's info string is more than a language: "js run", "{code-cell} ipython3",
// "python title="a.py"" are read by the tools that run or build the note. Code blocks keep the
// whole string as written (`info`); the language stays its first word.
//
// A code block read from lines indented by four (`form: 'indented'`) is written indented again
// where such a block can stand: other tools read those lines as more than code (the body of an
// admonition or a content tab under "!!! note" or "=== "Tab"").

/** The info string's first word, as markdown-it takes the language from it. */
export function fenceLanguage(info: string): string {
  return info.trim().split(/\s+/)[0] ?? '';
}

const { unescapeAll } = new MarkdownIt().utils;

/**
 * Marks fences whose info string is more than its first word, for the code block to keep it, and
 * code blocks read from indented lines.
 */
export function fenceInfoPlugin(md: MarkdownIt): void {
  md.core.ruler.after('block', 'fence_info', (state) => {
    for (const token of state.tokens) {
      if (token.type === 'code_block') token.attrSet('data-form', 'indented');
      if (token.type !== 'fence') continue;
      const info = token.info.trim();
      if (info && unescapeAll(info) !== fenceLanguage(unescapeAll(info))) token.attrSet('data-info', info);
    }
  });
}

/** The info string a code block is written with: the one read, while its language still leads it. */
export function fenceInfoOf(language: string, info: unknown): string {
  const kept = typeof info === 'string' ? info : '';
  return kept && fenceLanguage(unescapeAll(kept)) === language ? kept : language;
}

/**
 * Whether a code block can be written as lines indented by four: it was read that way, has no
 * language (one set since needs a fence), and its code neither is empty nor starts or ends with a
 * blank line (an indented block drops those). Where it stands is for the writer to judge.
 */
export function keepsIndentedForm(language: string, form: unknown, code: string): boolean {
  return form === 'indented' && !language && /\S/.test(code) && !/^[ \t]*(\n|$)|\n[ \t]*$/.test(code);
}

export const FenceInfo = Extension.create({
  name: 'fenceInfo',

  addGlobalAttributes() {
    return [
      {
        types: ['codeBlock'],
        attributes: {
          info: {
            default: null,
            parseHTML: (element: HTMLElement) =>
              element.getAttribute('data-info') ?? element.firstElementChild?.getAttribute('data-info') ?? null,
            renderHTML: (attributes: Record<string, unknown>) => (attributes.info ? { 'data-info': String(attributes.info) } : {}),
          },
          form: {
            default: null,
            parseHTML: (element: HTMLElement) => (element.closest('pre')?.getAttribute('data-form') === 'indented' ? 'indented' : null),
            renderHTML: (attributes: Record<string, unknown>) => (attributes.form === 'indented' ? { 'data-form': 'indented' } : {}),
          },
        },
      },
    ];
  },

  addStorage() {
    const markdown: MarkdownSpec = { parse: { setup: fenceInfoPlugin } };
    return { markdown };
  },
});

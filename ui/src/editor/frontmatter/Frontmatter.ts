import { Node } from '@tiptap/core';
import type MarkdownIt from 'markdown-it';
import type { MarkdownSpec } from '../markdown/markdownHooks';
import type { NodeWriter } from '../markdown/writer/state';

type BlockRule = Parameters<MarkdownIt['block']['ruler']['before']>[2];

function lineAt(state: { src: string; bMarks: number[]; eMarks: number[] }, line: number): string {
  return state.src.slice(state.bMarks[line], state.eMarks[line]);
}

/**
 * YAML front matter: a first line "---", then everything up to the next line
 * that is "---" or "...". The rule knows nothing of YAML, so a document that
 * opens with a horizontal rule and has another one later reads the text in
 * between as front matter.
 */
export const frontmatterRule: BlockRule = (state, startLine, endLine, silent) => {
  if (startLine !== 0 || state.parentType !== 'root' || lineAt(state, 0).trim() !== '---') return false;
  let close = 1;
  while (close < endLine && !['---', '...'].includes(lineAt(state, close).trim())) close++;
  if (close >= endLine) return false;
  if (silent) return true;
  const lines: string[] = [];
  for (let line = 1; line < close; line++) lines.push(lineAt(state, line));
  const token = state.push('frontmatter', 'pre', 0);
  token.block = true;
  token.content = lines.join('\n');
  token.map = [startLine, close + 1];
  state.line = close + 1;
  return true;
};

export function frontmatterPlugin(md: MarkdownIt): void {
  md.block.ruler.before('hr', 'frontmatter', frontmatterRule);
  md.renderer.rules.frontmatter = (tokens, idx) =>
    `<pre data-type="frontmatter">${md.utils.escapeHtml(tokens[idx].content)}</pre>`;
}

const escapeHTML = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/**
 * Written between "---" lines when it opens the document and its text cannot
 * close it early; anywhere else as its HTML form, which keeps it a front
 * matter node (a "---" block further down would read as rules and a heading).
 */
export const writeFrontmatter: NodeWriter = (state, node, parent, index) => {
  const text = node.textContent;
  const opensDocument = index === 0 && parent.type === parent.type.schema.topNodeType;
  const closesEarly = text.split('\n').some((line) => ['---', '...'].includes(line.trim()));
  if (opensDocument && !closesEarly) {
    state.write('---\n');
    state.text(text, false);
    state.text('\n', false);
    state.write('---');
  } else {
    // HTML readers drop a newline directly after <pre>; a reference survives them.
    state.write(`<pre data-type="frontmatter">${escapeHTML(text).replace(/^\n/, '&#10;')}</pre>`);
  }
  state.closeBlock(node);
};

export const Frontmatter = Node.create({
  name: 'frontmatter',
  group: 'block',
  content: 'text*',
  marks: '',
  code: true,
  defining: true,
  priority: 1000,

  parseHTML() {
    return [{ tag: 'pre[data-type="frontmatter"]', preserveWhitespace: 'full' }];
  },

  renderHTML() {
    return ['pre', { 'data-type': 'frontmatter', class: 'frontmatter' }, 0];
  },

  addStorage() {
    const markdown: MarkdownSpec = {
      serialize: writeFrontmatter,
      parse: {
        setup: (md) => frontmatterPlugin(md),
      },
    };
    return { markdown };
  },
});

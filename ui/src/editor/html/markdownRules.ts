import type { Schema } from '@tiptap/pm/model';
import type MarkdownIt from 'markdown-it';
import type StateInline from 'markdown-it/lib/rules_inline/state_inline.mjs';
import type Token from 'markdown-it/lib/token.mjs';
import { isRecognisedHTML, isRecognisedTag } from './recognise';

// markdown-it passes HTML through as raw text. What the schema does not model becomes a token of
// its own holding the exact source: an HTML block, or an inline element from its opening to its
// closing tag (or a lone tag, a comment), rendered as the HTML form of the preserving nodes.

export const HTML_BLOCK_TOKEN = 'html_preserved_block';
export const HTML_INLINE_TOKEN = 'html_preserved_inline';

/** Token types an inline element may hold and still be kept whole as its source. */
const PLAIN_INLINE = new Set([
  'text',
  'text_special',
  'softbreak',
  'hardbreak',
  'em_open',
  'em_close',
  'strong_open',
  'strong_close',
  's_open',
  's_close',
  'code_inline',
  'link_open',
  'link_close',
  'image',
  'html_inline',
]);

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);

interface Span {
  start: number;
  end: number;
}

/** Records where each inline HTML tag stands in the inline source. */
function recordPositions(md: MarkdownIt): void {
  const rules = (md.inline.ruler as unknown as { __rules__: { name: string; fn: (s: StateInline, silent: boolean) => boolean }[] }).__rules__;
  const rule = rules.find((r) => r.name === 'html_inline');
  if (!rule) return;
  const original = rule.fn;
  md.inline.ruler.at('html_inline', (state, silent) => {
    const start = state.pos;
    const count = state.tokens.length;
    if (!original(state, silent)) return false;
    if (!silent && state.tokens.length > count) {
      const token = state.tokens[state.tokens.length - 1];
      token.meta = { ...(token.meta ?? {}), html: { start, end: state.pos } satisfies Span };
    }
    return true;
  });
}

/** Inline HTML written in the text, as markdown-it's own rule found it. */
function fromSource(token: Token): boolean {
  return token.meta?.html !== undefined;
}

function tagOf(token: Token): { name: string; closing: boolean; single: boolean } | null {
  const match = /^<(\/?)([A-Za-z][A-Za-z0-9-]*)/.exec(token.content);
  if (!match) return null;
  const name = match[2].toLowerCase();
  return { name, closing: match[1] === '/', single: VOID.has(name) || /\/\s*>$/.test(token.content) };
}

/** Inner tokens that can be kept as source: plain Markdown, balanced. */
function keepable(children: Token[], from: number, to: number): boolean {
  let depth = 0;
  for (let i = from + 1; i < to; i++) {
    const child = children[i];
    if (!PLAIN_INLINE.has(child.type) || (child.type === 'html_inline' && !fromSource(child))) return false;
    depth += child.nesting;
    if (depth < 0) return false;
  }
  return depth === 0;
}

/** Ranges of children [from, to] to keep as source, outermost first, not overlapping. */
function preservedRanges(children: Token[], schema: Schema): [number, number][] {
  const ranges: [number, number][] = [];
  // An element the schema models is kept as source too when it holds HTML that is kept as source.
  const open: { name: string; index: number; recognised: boolean; holdsKept: boolean }[] = [];
  const kept = (range: [number, number]) => {
    ranges.push(range);
    for (const o of open) o.holdsKept = true;
  };
  const lone = (index: number) => kept([index, index]);
  for (let i = 0; i < children.length; i++) {
    const token = children[i];
    // HTML that another rule emitted (a feature's own node) is that rule's business.
    if (token.type !== 'html_inline' || !fromSource(token)) continue;
    const tag = tagOf(token);
    if (!tag) {
      lone(i);
      continue;
    }
    const recognised = isRecognisedTag(tag.closing ? `<${tag.name}>` : token.content, schema);
    if (tag.single) {
      if (!recognised) lone(i);
    } else if (!tag.closing) {
      open.push({ name: tag.name, index: i, recognised, holdsKept: false });
    } else {
      const at = open.map((o) => o.name).lastIndexOf(tag.name);
      if (at < 0) {
        lone(i);
        continue;
      }
      const [entry, ...unclosed] = open.splice(at);
      for (const u of unclosed) if (!u.recognised) lone(u.index);
      if (entry.recognised && !entry.holdsKept) continue;
      if (keepable(children, entry.index, i)) kept([entry.index, i]);
      else if (!entry.recognised) {
        lone(entry.index);
        lone(i);
      }
    }
  }
  // An element left open is kept as its tag: read as markup it would cover the rest of the block.
  for (const u of open) lone(u.index);
  ranges.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const outer: [number, number][] = [];
  for (const range of ranges) if (!outer.length || range[0] > outer[outer.length - 1][1]) outer.push(range);
  return outer;
}

function preserveInline(inline: Token, schema: Schema, TokenClass: typeof Token): void {
  const children = inline.children;
  if (!children?.some((c) => c.type === 'html_inline')) return;
  const ranges = preservedRanges(children, schema);
  if (!ranges.length) return;
  const out: Token[] = [];
  let next = 0;
  for (const [from, to] of ranges) {
    out.push(...children.slice(next, from));
    const start = (children[from].meta?.html as Span | undefined)?.start;
    const end = (children[to].meta?.html as Span | undefined)?.end;
    const token = new TokenClass(HTML_INLINE_TOKEN, '', 0);
    token.content =
      start !== undefined && end !== undefined ? inline.content.slice(start, end) : children.slice(from, to + 1).map((c) => c.content).join('');
    out.push(token);
    next = to + 1;
  }
  out.push(...children.slice(next));
  inline.children = out;
}

const escapeAttribute = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function htmlBlockHTML(source: string): string {
  return `<div data-type="htmlBlock" data-source="${escapeAttribute(source)}"></div>`;
}

export function htmlInlineHTML(source: string): string {
  return `<span data-type="htmlInline" data-source="${escapeAttribute(source)}"></span>`;
}

/** The markdown-it side of the preserving nodes; `schema` decides what is modelled. */
export function preserveHTML(md: MarkdownIt, schema: () => Schema): void {
  recordPositions(md);
  md.core.ruler.push('preserve_html', (state) => {
    const s = schema();
    for (const token of state.tokens) {
      if (token.type === 'html_block' && !isRecognisedHTML(token.content, s)) {
        token.type = HTML_BLOCK_TOKEN;
        token.content = token.content.replace(/\n$/, '');
      } else if (token.type === 'inline') {
        preserveInline(token, s, state.Token);
      }
    }
  });
  md.renderer.rules[HTML_BLOCK_TOKEN] = (tokens, idx) => htmlBlockHTML(tokens[idx].content);
  md.renderer.rules[HTML_INLINE_TOKEN] = (tokens, idx) => htmlInlineHTML(tokens[idx].content);
}

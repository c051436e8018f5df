import { DOMSerializer, Fragment, type Mark, type Node as PMNode, type Schema } from '@tiptap/pm/model';

// Content that has no Markdown form is written as HTML, which the reader turns
// back into the same nodes and marks.

const serializers = new WeakMap<Schema, DOMSerializer>();

function serializerFor(schema: Schema): DOMSerializer {
  let serializer = serializers.get(schema);
  if (!serializer) {
    serializer = DOMSerializer.fromSchema(schema);
    serializers.set(schema, serializer);
  }
  return serializer;
}

/**
 * A blank line would end an HTML block in Markdown; text inside the block
 * (a code block in a table cell, say) keeps its blank lines as character
 * references instead.
 */
function keepBlankLines(html: string): string {
  return html.replace(/(\n[ \t]*)\n/g, '$1&#10;');
}

/** The HTML form of a node; a top-level block gets its content on lines of its own, as Markdown HTML blocks expect. */
export function nodeToHTML(node: PMNode, topLevel: boolean): string {
  const dom = serializerFor(node.type.schema).serializeNode(node, { document });
  if (!(dom instanceof Element)) {
    const wrapper = document.createElement('div');
    wrapper.appendChild(dom);
    return keepBlankLines(wrapper.innerHTML);
  }
  let html = dom.outerHTML;
  if (node.isBlock && topLevel) {
    const inner = dom.innerHTML;
    const closeTag = `</${dom.localName}>`;
    if (html.endsWith(closeTag)) {
      const openTag = html.slice(0, html.length - closeTag.length - inner.length);
      html = `${openTag}${inner.trim() ? `\n${inner}\n` : '\n'}${closeTag}`;
    }
  }
  return keepBlankLines(html);
}

const markTagCache = new WeakMap<Mark, [string, string]>();

/** The opening and closing tags of a mark's HTML form. */
export function markTags(mark: Mark): [string, string] {
  const cached = markTagCache.get(mark);
  if (cached) return cached;
  const schema = mark.type.schema;
  const fragment = serializerFor(schema).serializeFragment(Fragment.from(schema.text(' ', [mark])), { document });
  const wrapper = document.createElement('div');
  wrapper.appendChild(fragment);
  const match = /^(<[^]*?>) (<\/[^]*?>)$/.exec(wrapper.innerHTML);
  const tags: [string, string] = match ? [match[1], match[2]] : ['', ''];
  markTagCache.set(mark, tags);
  return tags;
}

/**
 * The opening tag of a text-style mark as its span was written ("color:red;"), when what was
 * written still gives the style the mark now has; otherwise the mark's own form.
 */
export function styleTag(mark: Mark): string {
  const [open] = markTags(mark);
  const written = mark.attrs.writtenStyle;
  if (typeof written !== 'string' || !written) return open;
  const probe = document.createElement('span');
  probe.setAttribute('style', written);
  const now = /\sstyle="([^"]*)"/.exec(open)?.[1]?.replace(/&quot;/g, '"').replace(/&amp;/g, '&') ?? '';
  const current = document.createElement('span');
  current.setAttribute('style', now);
  if (!now || probe.style.cssText !== current.style.cssText || !/^<span style="[^"]*">$/.test(open)) return open;
  return `<span style="${written.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}">`;
}

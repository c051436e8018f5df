import type { Schema } from '@tiptap/pm/model';
import { elementFromHTML } from '../markdown/reader';

// HTML written in a note is read into nodes and marks only where the schema models it fully: the
// element and every attribute it carries become part of a node or mark and are written back with
// the same meaning. Anything else (comments, <sup>, <details>, <p align>, an <a> without an
// address or with a target, an image with a size) is kept verbatim as source.

type AttributeCheck = (name: string, value: string) => boolean;

const none: AttributeCheck = () => false;

/**
 * An address that reads the same written as a Markdown link: Markdown readers percent-encode
 * whatever else an address holds (letters beyond ASCII, blanks), where the HTML keeps it as written.
 */
function isPlainAddress(value: string): boolean {
  return /^(?:[A-Za-z0-9;/?:@&=+$,\-_.!~*'()#]|%[0-9A-Fa-f]{2})*$/.test(value);
}
const listClass: AttributeCheck = (name, value) => (name === 'class' && value === 'tight') || name === 'data-tight';

/** A cell's style that the table models: its alignment alone (any other style is kept as written). */
function isAlignmentStyle(value: string): boolean {
  return /^\s*(?:text-align\s*:\s*(?:left|right|center)\s*;?\s*)?$/i.test(value);
}

const ELEMENTS: Record<string, AttributeCheck> = {
  p: none,
  h1: none,
  h2: none,
  h3: none,
  h4: none,
  h5: none,
  h6: none,
  blockquote: none,
  pre: none,
  em: none,
  i: none,
  strong: none,
  b: none,
  s: none,
  del: none,
  strike: none,
  u: none,
  br: none,
  hr: none,
  thead: none,
  tbody: none,
  tr: none,
  colgroup: none,
  ul: (name, value) => listClass(name, value) || (name === 'data-type' && value === 'taskList'),
  ol: (name, value) => listClass(name, value) || (name === 'start' && /^\d+$/.test(value)),
  li: (name, value) => (name === 'data-type' && value === 'taskItem') || name === 'data-checked',
  code: (name, value) => name === 'class' && /^language-\S+$/.test(value),
  a: (name, value) => (name === 'href' && isPlainAddress(value)) || name === 'title',
  img: (name, value) => (name === 'src' && isPlainAddress(value)) || name === 'alt' || name === 'title',
  // The editor's own HTML tables (the writer's form for tables a pipe table cannot hold).
  table: (name, value) => (name === 'class' && value === 'editor-table') || name === 'style',
  col: (name) => name === 'style',
  th: (name, value) => ['colspan', 'rowspan', 'colwidth'].includes(name) || (name === 'style' && isAlignmentStyle(value)),
  td: (name, value) => ['colspan', 'rowspan', 'colwidth'].includes(name) || (name === 'style' && isAlignmentStyle(value)),
  span: (name, value) => name === 'style' && /^\s*color\s*:[^;]+;?\s*$/i.test(value),
};

/** Elements without which an element is not what the schema reads it as. */
const REQUIRED: Record<string, string[]> = { a: ['href'], img: ['src', 'alt'], table: ['class'], span: ['style'] };

const customSelectors = new WeakMap<Schema, string>();

/** The parse rules of the schema that name a `data-type`: the HTML forms of the editor's own nodes. */
function customSelector(schema: Schema): string {
  let selector = customSelectors.get(schema);
  if (selector === undefined) {
    const rules = [...Object.values(schema.nodes), ...Object.values(schema.marks)].flatMap((type) => type.spec.parseDOM ?? []);
    selector = rules
      .map((rule) => ('tag' in rule ? rule.tag : undefined))
      .filter((tag): tag is string => Boolean(tag?.includes('data-type')))
      .join(',');
    customSelectors.set(schema, selector);
  }
  return selector;
}

export function isRecognisedElement(element: Element, schema: Schema): boolean {
  const selector = customSelector(schema);
  if (selector && element.matches(selector)) return true;
  const check = ELEMENTS[element.localName];
  if (!check) return false;
  for (const required of REQUIRED[element.localName] ?? []) if (!element.hasAttribute(required)) return false;
  for (const attribute of Array.from(element.attributes)) {
    if (!check(attribute.name, attribute.value)) return false;
  }
  return true;
}

/** Whether every tag of `html` that opens an element is closed in it, in order. */
function isBalanced(html: string): boolean {
  const open: string[] = [];
  for (const match of html.matchAll(/<(\/?)([A-Za-z][A-Za-z0-9-]*)[^>]*?(\/?)>/g)) {
    const name = match[2].toLowerCase();
    if (VOID.has(name) || match[3]) continue;
    if (!match[1]) open.push(name);
    else if (open.pop() !== name) return false;
  }
  return open.length === 0;
}

const VOID = new Set(['br', 'hr', 'img', 'col', 'wbr']);
const BLOCK_ELEMENTS = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'ul', 'ol', 'hr', 'table']);

/**
 * Whether `html` (an HTML block) is modelled by the schema: balanced, made only of modelled
 * elements and text, and more than line breaks (a lone <br> between blocks would be dropped).
 */
export function isRecognisedHTML(html: string, schema: Schema): boolean {
  if (!isBalanced(html)) return false;
  const body = elementFromHTML(html);
  if (!/\S/.test(body.textContent ?? '') && !body.querySelector('img,hr,table,[data-type]')) return false;
  const custom = customSelector(schema);
  // Inline content standing as a block of its own (a linked logo, a lone image) is kept as written.
  for (const child of Array.from(body.childNodes)) {
    if (child.nodeType === 3 && /\S/.test(child.nodeValue ?? '')) return false;
    if (child.nodeType !== 1) continue;
    const element = child as Element;
    if (!BLOCK_ELEMENTS.has(element.localName) && !(custom && element.matches(custom))) return false;
    // A <pre> written as HTML keeps its entities and tags as written (as a code block they would be text).
    if (element.localName === 'pre' && !(custom && element.matches(custom))) return false;
  }
  const visit = (parent: Element): boolean => {
    for (const child of Array.from(parent.childNodes)) {
      if (child.nodeType === 3) continue;
      if (child.nodeType !== 1) return false;
      const element = child as Element;
      if (!isRecognisedElement(element, schema)) return false;
      if (custom && element.matches(custom)) continue;
      if (!visit(element)) return false;
    }
    return true;
  };
  return visit(body);
}

/**
 * Whether a single tag (as markdown-it gives inline HTML) opens or is an element the schema models.
 * Inline code is a mark without attributes: a class on it (which only a code block keeps) is not
 * modelled there.
 */
export function isRecognisedTag(tag: string, schema: Schema): boolean {
  const body = elementFromHTML(tag);
  const element = body.firstElementChild;
  if (element?.localName === 'code' && element.attributes.length > 0) return false;
  return element !== null && body.childNodes.length === 1 && isRecognisedElement(element, schema);
}

// A list item that starts with another block (`- - a`, `- > q`) renders as <li><ul>…; the schema
// wants a paragraph first and would otherwise lift the block out of the item. An empty paragraph
// goes first, which the writer leaves out again (the block is written on the marker's line).

const STARTS = new Set(['ul', 'ol', 'blockquote', 'pre', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'table', 'div']);

export function openListItems(root: HTMLElement): void {
  for (const item of Array.from(root.getElementsByTagName('li'))) {
    let first = item.firstChild;
    while (first && first.nodeType === 3 && !/\S/.test(first.nodeValue ?? '')) first = first.nextSibling;
    if (first?.nodeType === 1 && STARTS.has((first as Element).localName)) {
      item.insertBefore(item.ownerDocument.createElement('p'), first);
    }
  }
}

// Where images stand after markdown-it: an image that is a paragraph's only content (at the top
// level or in a quote) is a block image; every other image stays inline where it stands. Images
// directly in a list item or a table cell (tight lists and pipe tables render no paragraphs) get
// the paragraph the schema would have given their text, so that they stay beside it.

const INLINE = new Set(['a', 'span', 'strong', 'em', 'b', 'i', 's', 'del', 'strike', 'u', 'code', 'sup', 'sub', 'kbd', 'mark', 'small', 'abbr', 'img', 'br']);

function isAlone(image: Element, paragraph: Element): boolean {
  for (const child of Array.from(paragraph.childNodes)) {
    if (child !== image && !(child.nodeType === 3 && !/\S/.test(child.textContent ?? ''))) return false;
  }
  return true;
}

function isInline(node: ChildNode): boolean {
  return node.nodeType !== 1 || INLINE.has((node as Element).localName);
}

/** Wraps the run of inline content around `image` in a paragraph. */
function wrapInlineRun(image: Element): void {
  const parent = image.parentElement!;
  let first: ChildNode = image;
  while (first.previousSibling && isInline(first.previousSibling)) first = first.previousSibling;
  const paragraph = parent.ownerDocument.createElement('p');
  parent.insertBefore(paragraph, first);
  while (paragraph.nextSibling && isInline(paragraph.nextSibling)) paragraph.appendChild(paragraph.nextSibling);
}

export function placeImages(root: HTMLElement): void {
  for (const image of Array.from(root.getElementsByTagName('img'))) {
    // The image, or the inline element (a link, say) it stands in, and the block around it.
    let inline: Element = image;
    while (inline.parentElement && inline.parentElement !== root && isInline(inline.parentElement)) inline = inline.parentElement;
    const block = inline.parentElement;
    if (!block || block === root) continue;
    const name = block.localName;
    if (name === 'p' && inline === image) {
      const container = block.parentElement;
      if ((container === root || container?.localName === 'blockquote') && isAlone(image, block)) block.replaceWith(image);
    } else if (name === 'li' || name === 'td' || name === 'th') {
      wrapInlineRun(inline);
    }
  }
}

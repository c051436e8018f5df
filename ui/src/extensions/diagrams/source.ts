/**
 * A diagram's source as stored: blank lines before it and white space after
 * it go; the indentation of its first line stays, since Mermaid reads
 * indentation (mind maps) relative to the other lines.
 */
export function diagramSource(text: string): string {
  return text.replace(/^(?:[ \t]*\r?\n)+/, '').trimEnd();
}

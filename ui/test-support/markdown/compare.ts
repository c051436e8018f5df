// How a round trip is judged: markdown-it renders the original and the written text, and the two
// renderings must be the same HTML after white space is normalised. A few differences are the
// writer's specified normal forms, not changes of meaning, and are normalised away first.
import MarkdownIt from 'markdown-it';

const md = new MarkdownIt({ html: true });

/** A tag with its attributes sorted and "&amp;" in values read as "&", as a browser reads it. */
function normalizeTag(tag: string): string {
  const match = /^<([a-zA-Z][\w-]*)([^]*?)\s*\/?>$/.exec(tag);
  if (!match) return tag;
  const attributes = [...match[2].matchAll(/([^\s=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?/g)].map(
    (a) => `${a[1].toLowerCase()}="${(a[2] ?? a[3] ?? a[4] ?? '').replace(/&amp;/g, '&').replace(/&quot;/g, '"')}"`,
  );
  return `<${match[1].toLowerCase()}${attributes.length ? ' ' + attributes.sort().join(' ') : ''}>`;
}

export function normalizeHTML(html: string): string {
  return (
    html
      .replace(/<[a-zA-Z][^<>]*>/g, normalizeTag)
      // Task markers are written in lower case.
      .replace(/<li>(\s*(?:<p>)?\s*)\[X\]/g, '<li>$1[x]')
      // HTML bold, italic and strike are read as the marks and written as Markdown.
      .replace(/<(\/?)b>/g, '<$1strong>')
      .replace(/<(\/?)i>/g, '<$1em>')
      .replace(/<(\/?)(?:del|strike)>/g, '<$1s>')
      // HTML serialisation, not meaning: self-closing slashes, blanks before ">".
      .replace(/\s*\/?>/g, '>')
      // Links are written outside bold, italic and strike: the same marks, nested the other way.
      .replace(/<(strong|em|s)>(<a [^>]*>)((?:(?!<\/a>)[^])*)<\/a><\/\1>/g, '$2<$1>$3</$1></a>')
      .replace(/\s+/g, ' ')
      .replace(/\s*(<[^>]+>)\s*/g, '$1')
      .trim()
  );
}

/** The rendering both sides are compared by. */
export function renderedMeaning(markdown: string): string {
  return normalizeHTML(md.render(markdown));
}

export interface RoundTripReport {
  name: string;
  meaningKept: boolean;
  idempotent: boolean;
  byteIdentical: boolean;
  error: string | null;
}

export function judge(
  name: string,
  source: string,
  roundTrip: (text: string) => string,
  { twice: again = true }: { twice?: boolean } = {},
): RoundTripReport {
  try {
    const once = roundTrip(source);
    const twice = again ? roundTrip(once) : once;
    return {
      name,
      meaningKept: renderedMeaning(source) === renderedMeaning(once),
      idempotent: once === twice,
      byteIdentical: once === source,
      error: null,
    };
  } catch (error) {
    return { name, meaningKept: false, idempotent: false, byteIdentical: false, error: String(error) };
  }
}

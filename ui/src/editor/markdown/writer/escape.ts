import MarkdownIt from 'markdown-it';

const reader = new MarkdownIt();

/**
 * "<" as an entity only where it could start HTML or an autolink (before a letter, "/", "!" or
 * "?"); elsewhere "<" and ">" are written as typed ("a -> b", "x < 3"). "&" becomes "&amp;" where
 * it would start a character reference, and no-break and other Unicode spaces as references
 * ("&nbsp;", "&emsp;"): markdown-it trims them like blanks at the edges of lines and table cells.
 */
export function escapeHTMLText(text: string): string {
  return text
    .replace(/&(?=#[0-9]{1,7};|#[xX][0-9a-fA-F]{1,6};|[A-Za-z][A-Za-z0-9]{1,31};)/g, '&amp;')
    .replace(/<(?=[A-Za-z/!?])/g, '&lt;')
    .replace(/\u00a0/g, '&nbsp;')
    .replace(EDGE_SPACES, (run) => [...run].map((c) => SPACES[c] ?? `&#x${c.charCodeAt(0).toString(16)};`).join(''));
}

/** Unicode spaces where markdown-it would trim them (at the edges of a text, a line or a cell). */
const EDGE_SPACES = /^[\u2000-\u200a\u3000\u202f\u205f\ufeff]+|[\u2000-\u200a\u3000\u202f\u205f\ufeff]+$/gm;

const SPACES: Record<string, string> = { '\u2002': '&ensp;', '\u2003': '&emsp;', '\u2009': '&thinsp;' };

/**
 * Escapes what a link destination or title would otherwise lose on reading: a
 * backslash before punctuation, the start of a character reference, and the
 * characters given in `special`.
 */
export function escapeLinkPart(text: string, special: RegExp): string {
  return text
    .replace(/\\(?=[!-/:-@[-`{-~])/g, '\\\\')
    .replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&')
    .replace(special, '\\$&');
}

/**
 * Percent-encoded letters beyond ASCII as the letters (`#%E4%BB%8B` as `#介`), as a person writes
 * them: the reader encodes them again to the same address. Encoded blanks, controls and ASCII stay.
 */
function withLetters(href: string): string {
  return href.replace(/(?:%[89A-Fa-f][0-9A-Fa-f])+/g, (run) => {
    let text: string;
    try {
      text = decodeURIComponent(run);
    } catch {
      return run;
    }
    return /^[^\p{Z}\p{C}\uFFFD]+$/u.test(text) && reader.normalizeLink(text) === run ? text : run;
  });
}

/**
 * A link destination, percent-encoded as the reader would encode it (so an
 * address taken from HTML reads back unchanged); written plainly, or between
 * "<" and ">" when it still holds white space.
 */
export function linkDestination(address: string): string {
  const href = withLetters(reader.normalizeLink(address));
  if (/[\s<>]/.test(href)) return '<' + escapeLinkPart(href, /[<>]/g).replace(/\n/g, '%0A') + '>';
  return escapeLinkPart(href, /[()"]/g);
}

export function linkTitle(title: string | null | undefined): string {
  return title ? ` "${escapeLinkPart(title, /"/g)}"` : '';
}

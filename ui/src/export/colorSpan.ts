// Coloured text reaches the Markdown as an inline `<span style="color: …">text</span>`. For the
// Word export this is read into one text run with its colour and the emphasis written inside it.

export interface ColorSpan {
  /** The whole span as it stands. */
  raw: string;
  /** Six lower-case hex digits, or null when the value is not a colour Word can take. */
  color: string | null;
  text: string;
  bold: boolean;
  italics: boolean;
  strike: boolean;
}

const SPAN = /^<span\s+style="color:\s*([^";]*?)\s*;?\s*">([\s\S]*?)<\/span>/;
const RGB = /^rgb\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\)$/i;

/** `#f00` → "ff0000", `#A0b1C2` → "a0b1c2", `rgb(255, 0, 16)` → "ff0010"; anything else null. */
export function wordColor(value: string): string | null {
  const v = value.trim();
  if (/^#[0-9a-f]{3}$/i.test(v)) {
    return [...v.slice(1)].map((d) => d + d).join('').toLowerCase();
  }
  if (/^#[0-9a-f]{6}$/i.test(v)) return v.slice(1).toLowerCase();
  const rgb = RGB.exec(v);
  if (rgb) {
    const parts = rgb.slice(1, 4).map(Number);
    if (parts.some((n) => n > 255)) return null;
    return parts.map((n) => n.toString(16).padStart(2, '0')).join('');
  }
  return null;
}

function unwrap(text: string, marker: string): string | null {
  if (text.length <= marker.length * 2) return null;
  if (!text.startsWith(marker) || !text.endsWith(marker)) return null;
  return text.slice(marker.length, text.length - marker.length);
}

function unwrapSingle(text: string, marker: '*' | '_'): string | null {
  const inner = unwrap(text, marker);
  if (inner === null || inner.startsWith(marker) || inner.endsWith(marker)) return null;
  return inner;
}

/** The emphasis written inside the span's text, removed from it. */
export function spanEmphasis(text: string): Pick<ColorSpan, 'text' | 'bold' | 'italics' | 'strike'> {
  let inner: string | null = null;
  let bold = false;
  let italics = false;
  if ((inner = unwrap(text, '***') ?? unwrap(text, '___')) !== null) {
    bold = italics = true;
  } else if ((inner = unwrap(text, '**') ?? unwrap(text, '__')) !== null) {
    bold = true;
  } else if ((inner = unwrapSingle(text, '*') ?? unwrapSingle(text, '_')) !== null) {
    italics = true;
  }
  let rest = inner ?? text;
  const struck = unwrap(rest, '~~');
  if (struck !== null) rest = struck;
  return { text: rest, bold, italics, strike: struck !== null };
}

/** Reads a colour span at the very start of `src`, or returns null. */
export function readColorSpan(src: string): ColorSpan | null {
  const m = SPAN.exec(src);
  if (!m) return null;
  return { raw: m[0], color: wordColor(m[1]), ...spanEmphasis(m[2]) };
}

// Image addresses written with blanks (./assets/my photo.png) are not image
// addresses to a CommonMark reader; before a file is read, the blanks become
// "%20". Code is left as written: fenced blocks and code spans show Markdown,
// they do not hold images.

const IMAGE = /!\[([^\]]*)\]\(([^)]*)\)/g;
const TITLED = /^(.*?)(\s+(?:"[^"]*"|'[^']*'))(\s*)$/s;
const FENCE = /^[ \t]{0,3}(`{3,}|~{3,})/;
const CONTAINER = /^(?:[ \t]*(?:>|[-+*]|\d{1,9}[.)])(?=[ \t]|$))*[ \t]*/;

function encodeDestination(destination: string): string {
  // A quoted title after the address stays a title.
  const titled = TITLED.exec(destination);
  if (titled) return titled[1].replace(/ /g, '%20') + titled[2] + titled[3];
  return destination.replace(/ /g, '%20');
}

function encodeImages(text: string): string {
  return text.replace(IMAGE, (_m, alt: string, dest: string) => `![${alt}](${encodeDestination(dest)})`);
}

/** Encodes the images of one line, leaving its code spans (matching backtick runs) as they are. */
function encodeOutsideCodeSpans(line: string): string {
  const runs = [...line.matchAll(/`+/g)].map((m) => ({ at: m.index, length: m[0].length }));
  let out = '';
  let pos = 0;
  for (let i = 0; i < runs.length; i++) {
    const open = runs[i];
    const j = runs.findIndex((run, k) => k > i && run.length === open.length);
    if (j < 0) continue;
    const end = runs[j].at + runs[j].length;
    out += encodeImages(line.slice(pos, open.at)) + line.slice(open.at, end);
    pos = end;
    i = j;
  }
  return out + encodeImages(line.slice(pos));
}

/** Replaces the blanks in image addresses by "%20" (`encodeImageSpaces`). */
export function encodeImageSpaces(text: string): string {
  if (!/!\[[^\]]*\]\([^)]* /.test(text)) return text;
  const lines = text.split('\n');
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const body = lines[i].replace(CONTAINER, '');
    const marker = FENCE.exec(body)?.[1] ?? FENCE.exec(lines[i])?.[1];
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      continue;
    }
    if (marker) {
      fence = marker;
      continue;
    }
    if (lines[i].includes('![')) lines[i] = encodeOutsideCodeSpans(lines[i]);
  }
  return lines.join('\n');
}

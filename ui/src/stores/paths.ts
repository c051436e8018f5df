// Paths stay exactly as the shell and the dialogs hand them over. Windows paths use the
// backslash, everything else the slash, so the separator is taken from the path at hand.

export function separatorOf(path: string): '\\' | '/' {
  return path.includes('\\') ? '\\' : '/';
}

/** The last segment: a file's name with its extension, or a folder's name. */
export function baseName(path: string): string {
  const parts = path.split(separatorOf(path));
  return parts[parts.length - 1] ?? '';
}

/** The path without its last segment; empty when there is none. */
export function parentOf(path: string): string {
  const sep = separatorOf(path);
  const cut = path.lastIndexOf(sep);
  return cut < 0 ? '' : path.slice(0, cut);
}

/** Joins a child name to a folder path with the folder's own separator. */
export function joinPath(folder: string, name: string): string {
  return `${folder}${separatorOf(folder)}${name}`;
}

/** Replaces the last segment; nothing is added to or kept from the old name. */
export function withLastSegment(path: string, name: string): string {
  const sep = separatorOf(path);
  const parts = path.split(sep);
  parts[parts.length - 1] = name;
  return parts.join(sep);
}

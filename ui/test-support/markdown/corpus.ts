// A corpus of real-world Markdown: the README, CHANGELOG and documentation files that ship in the
// page's installed npm packages (installed from the lock file, so the same files everywhere), and
// optionally those of the Debian packages on this machine. Chosen deterministically: sorted paths,
// files of reasonable size, at most a few per package.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

export interface CorpusFile {
  name: string;
  text: string;
}

const MAX_BYTES = 150_000;

function walk(dir: string, out: string[], depth: number): void {
  if (depth > 8) return;
  let entries: string[];
  try {
    entries = readdirSync(dir).sort();
  } catch {
    return;
  }
  for (const entry of entries) {
    const path = join(dir, entry);
    let stat;
    try {
      stat = statSync(path);
    } catch {
      continue;
    }
    if (stat.isDirectory()) walk(path, out, depth + 1);
    else if (/\.(md|markdown)$/i.test(entry) && stat.size > 0 && stat.size <= MAX_BYTES) out.push(path);
  }
}

/** The package a file belongs to: the path up to its last "node_modules/NAME" (or "@scope/NAME"). */
function packageOf(root: string, path: string): string {
  const rel = relative(root, path).split(/[\\/]/);
  const at = rel.lastIndexOf('node_modules');
  const start = at + 1;
  return rel.slice(0, start + (rel[start]?.startsWith('@') ? 2 : 1)).join('/');
}

/** Markdown files under `root`, sorted, at most `perPackage` from each package. */
export function collectMarkdown(root: string, perPackage = 4): CorpusFile[] {
  const paths: string[] = [];
  walk(root, paths, 0);
  const taken = new Map<string, number>();
  const files: CorpusFile[] = [];
  for (const path of paths) {
    const pkg = packageOf(root, path);
    const count = taken.get(pkg) ?? 0;
    if (count >= perPackage) continue;
    taken.set(pkg, count + 1);
    files.push({ name: relative(root, path), text: readFileSync(path, 'utf8') });
  }
  return files;
}

/**
 * Notes gathered from public repositories of notes and docs: one folder per source under `root`,
 * every Markdown, R Markdown and Quarto file in it read as bytes decoded from UTF-8 (line endings
 * as the file has them). Sorted by path.
 */
export function collectNotes(root: string): CorpusFile[] {
  const files: CorpusFile[] = [];
  let sources: string[];
  try {
    sources = readdirSync(root).sort();
  } catch {
    return files;
  }
  for (const source of sources) {
    const dir = join(root, source);
    if (!statSync(dir).isDirectory()) continue;
    for (const entry of readdirSync(dir).sort()) {
      if (!/\.(md|markdown|rmd|qmd)$/i.test(entry)) continue;
      const path = join(dir, entry);
      if (statSync(path).size > MAX_BYTES) continue;
      files.push({ name: `${source}/${entry}`, text: readFileSync(path, 'utf8') });
    }
  }
  return files;
}

// The page's import rules (the README's "What is where" says the same): which room of ui/src may
// import which, the editor reached only through its index, and no test code in the product.
import { posix } from 'node:path';

/** What each room's product code may import besides itself. A room left out may import nothing. */
export const MAY_IMPORT: Record<string, readonly string[]> = {
  bridge: [],
  services: ['bridge'],
  stores: ['bridge', 'services'],
  updates: ['bridge', 'services', 'stores'],
  styles: ['bridge', 'services', 'stores'],
  editor: ['bridge', 'services', 'stores', 'styles'],
  extensions: ['bridge', 'services', 'stores', 'styles', 'editor'],
  citations: ['bridge', 'services', 'stores', 'styles', 'editor'],
  search: ['bridge', 'services', 'stores', 'styles', 'editor'],
  export: ['bridge', 'services', 'stores', 'styles', 'editor', 'extensions', 'citations'],
  toolbar: ['bridge', 'services', 'stores', 'styles', 'editor', 'extensions', 'citations', 'search', 'export', 'updates'],
  features: ['bridge', 'services', 'stores', 'editor', 'extensions', 'citations', 'updates'],
  // The frame composes the rooms.
  shell: ['bridge', 'services', 'stores', 'styles', 'editor', 'extensions', 'citations', 'search', 'export', 'updates', 'toolbar', 'features'],
  main: ['bridge', 'services', 'stores', 'styles', 'editor', 'features', 'shell', 'citations'],
};

/**
 * Imports past the editor's index that are allowed, with the reason. The export worker loads
 * `export/prepare.ts`: through the index it would load the whole editor.
 */
export const EDITOR_SIDE_DOORS: Record<string, string> = {
  'src/export/prepare.ts -> src/editor/image/addresses': 'the export worker must not load the editor',
};

export interface SourceFile {
  /** Relative to ui/, with forward slashes: `src/stores/session.ts`. */
  path: string;
  text: string;
}

const SPECIFIER = /(?:\bfrom|\bimport|\bimport\(|\bvi\.mock\()\s*['"]([^'"]+)['"]/g;
const isTest = (path: string) => /\.test(\.tsx?)?$/.test(path);

/** The room a path of ui/ belongs to: the folder under src/, a root file's name, or a place outside. */
export function roomOf(path: string): string {
  const parts = path.split('/');
  if (parts[0] === 'src') return parts.length > 2 ? parts[1] : parts[1].replace(/\.[^.]*$/, '');
  if (parts[0] === 'test-support') return 'test-support';
  return parts[0] === '..' ? parts[1] : parts[0];
}

/** Every import of `file` that breaks a rule, as "file: import 'specifier' …why". */
export function importViolations(file: SourceFile): string[] {
  const found: string[] = [];
  const product = file.path.startsWith('src/') && !isTest(file.path);
  const from = roomOf(file.path);
  for (const match of file.text.matchAll(SPECIFIER)) {
    const specifier = match[1];
    const say = (why: string) => found.push(`${file.path}: import '${specifier}' ${why}`);
    if (!specifier.startsWith('.')) {
      if (product && specifier.startsWith('node:')) say('uses Node, which the page does not have');
      continue;
    }
    const target = posix.normalize(posix.join(posix.dirname(file.path), specifier)).replace(/\.(tsx?|mjs|js)$/, '');
    const to = roomOf(target);
    if (to === 'editor' && from !== 'editor' && target !== 'src/editor' && target !== 'src/editor/index') {
      if (!(`${file.path} -> ${target}` in EDITOR_SIDE_DOORS)) say('reaches into the editor past its index (src/editor/index.ts)');
    }
    if (!product) continue;
    if (to === 'test-support' || to === 'bench' || isTest(target)) say('brings test or benchmark code into the page');
    else if (to !== from && target.startsWith('src/') && !(MAY_IMPORT[from] ?? []).includes(to) && !target.endsWith('.css')) {
      say(`breaks the room rule: ${from} may import ${(MAY_IMPORT[from] ?? []).join(', ') || 'no other room'}`);
    }
  }
  return found;
}

import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { importViolations } from '../test-support/importRules';

const ui = join(import.meta.dirname, '..');

function sources(folder: string): string[] {
  return readdirSync(join(ui, folder), { recursive: true, encoding: 'utf8' })
    .filter((name) => /\.tsx?$/.test(name) && !name.endsWith('.d.ts'))
    .map((name) => relative(ui, join(ui, folder, name)).split('\\').join('/'));
}

describe('import rules', () => {
  it('hold in the page, its tests and the test helpers', () => {
    // This file's cases are text, not imports.
    const files = [...sources('src'), ...sources('test-support')].filter((path) => path !== 'src/importRules.test.ts');
    expect(files.length).toBeGreaterThan(300);
    const broken = files.flatMap((path) => importViolations({ path, text: readFileSync(join(ui, path), 'utf8') }));
    expect(broken, `imports that break the rules in the README's "What is where":\n${broken.join('\n')}`).toEqual([]);
  });

  it.each([
    { path: 'src/stores/session.ts', text: "import { EditorView } from '../editor';", broken: 'stores may import bridge, services' },
    { path: 'src/bridge/events.ts', text: "import { x } from '../services/keys';", broken: 'bridge may import no other room' },
    { path: 'src/toolbar/Toolbar.tsx', text: "import { ViewSwitch } from '../editor/ViewSwitch';", broken: 'past its index' },
    { path: 'src/toolbar/Toolbar.test.tsx', text: "vi.mock('../editor/markdown/document', () => ({}));", broken: 'past its index' },
    { path: 'src/export/htmlPage.ts', text: "export { a } from '../editor/image/addresses';", broken: 'past its index' },
    { path: 'src/search/x.ts', text: "import { render } from '../../test-support/render';", broken: 'test or benchmark code' },
    { path: 'src/search/x.ts', text: "import { block } from '../../../bench/editor/blocks.mjs';", broken: 'test or benchmark code' },
    { path: 'src/shell/x.ts', text: "import {\n  a,\n} from './App.test';", broken: 'test or benchmark code' },
    { path: 'src/stores/x.ts', text: "import { readFileSync } from 'node:fs';", broken: 'uses Node' },
  ])('$path: $text breaks a rule', ({ path, text, broken }) => {
    const found = importViolations({ path, text });
    expect(found).toHaveLength(1);
    expect(found[0]).toContain(path);
    expect(found[0]).toContain(broken);
  });

  it.each([
    { path: 'src/shell/EditingLayout.tsx', text: "import { EditorView } from '../editor';" },
    { path: 'src/editor/EditorView.tsx', text: "import { documentText } from './markdown/document';" },
    { path: 'src/export/prepare.ts', text: "import { vaultRelativePath } from '../editor/image/addresses';" },
    { path: 'src/stores/session.test.ts', text: "import { readFileSync } from 'node:fs';\nimport { f } from '../../test-support/fakeShell';" },
    { path: 'src/citations/register.ts', text: "import './citations.css';\nimport { registerEditorFeature } from '../editor';" },
  ])('$path: $text is allowed', ({ path, text }) => {
    expect(importViolations({ path, text })).toEqual([]);
  });
});

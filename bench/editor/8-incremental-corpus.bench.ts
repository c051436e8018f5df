// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
// Options (environment): ROUNDTRIP_DOCS=0 leaves out /usr/share/doc.
// The reusing writer against the full writer on the real-world files of bench/roundtrip, after
// a few seeded random edits of each.
import { join } from 'node:path';
import { collectMarkdown } from '../../ui/test-support/markdown/corpus';
import { checkEqualityOver } from './incremental';

test('incremental write equals a full write on real-world Markdown', () => {
  checkEqualityOver('npm packages (ui/node_modules)', collectMarkdown(join(process.cwd(), 'node_modules')), 4);
  if (process.env.ROUNDTRIP_DOCS !== '0') checkEqualityOver('Debian docs (/usr/share/doc)', collectMarkdown('/usr/share/doc', 2), 4);
});

// Part of the editor benchmark; see 1-note-250k.bench.ts for how to run it.
// tiptap-markdown's own writer on the same notes, once each: the cost ours replaces. Kept to
// small notes: it is quadratic, and 1 MB would take many minutes here.
import { realisticNote } from './corpus';
import { STOCK, stockWrite } from './measure';

test.skipIf(!STOCK)('stock tiptap-markdown writer', () => {
  for (const kb of [125, 250]) stockWrite(realisticNote(kb * 1024));
});

// The reference library's hooks at the root: each opened vault's bibliographies are loaded and
// `bib-changed` is followed from start-up on, before the editor and its citation node are loaded.
import { setReferenceHooks } from '../services/referenceHooks';
import { workspaceStore } from '../stores/workspaceStore';
import { referenceHooksFor } from './bibChanged';
import { referenceStore } from './referenceStore';

setReferenceHooks(referenceHooksFor(referenceStore, () => workspaceStore.getState().vaultPath));

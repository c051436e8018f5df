// Citations as an editor feature: the `citation` node with its Markdown rules and the "@" list;
// and the reference library's hooks at the root (load each opened vault, follow `bib-changed`).
import './citations.css';
import { registerEditorFeature } from '../editor';
import { setReferenceHooks } from '../services/referenceHooks';
import { workspaceStore } from '../stores/workspaceStore';
import { referenceHooksFor } from './bibChanged';
import { Citation } from './Citation';
import { CitationSuggestion } from './citationSuggestion';
import { referenceStore } from './referenceStore';

export function registerCitations(): void {
  registerEditorFeature({ citations: [Citation, CitationSuggestion] });
  setReferenceHooks(referenceHooksFor(referenceStore, () => workspaceStore.getState().vaultPath));
}

// Citations as an editor feature: the `citation` node with its Markdown rules and the "@" list.
// The reference library's hooks are set at the root (libraryHooks.ts).
import './citations.css';
import { registerEditorFeature } from '../editor';
import { Citation } from './Citation';
import { CitationSuggestion } from './citationSuggestion';
import './libraryHooks';

export function registerCitations(): void {
  registerEditorFeature({ citations: [Citation, CitationSuggestion] });
}

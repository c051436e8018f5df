// The citation API of the page. The RIS and CSL-JSON readers are not imported here: the page
// fetches them only when an import needs them, so from this module they are asynchronous. Code
// that already holds them (tests, tools) can import the synchronous readers from './ris' and
// './cslJson' directly.
export type { BibEntry } from './bibEntry';
export { parseBibtex } from './bibtexReader';
export { entryToBibtex } from './bibtexWriter';
export {
  detectReferenceFormat,
  parseCslJson,
  parseReferenceFile,
  parseRis,
  type ReferenceFormat,
} from './referenceFile';
export { citationLabel, formatReference } from './labels';
export { numberCitations } from './numbering';

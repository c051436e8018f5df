/** One reference of the library, whatever file format it came from. */
export interface BibEntry {
  /** The key citations name; compared case-sensitively. */
  citekey: string;
  /** Entry type in lower case (`article`, `book`, `misc` …). */
  type: string;
  title: string;
  /** Names joined by " and ", as BibTeX writes them. */
  author: string;
  year: string;
  journal?: string;
  publisher?: string;
  doi?: string;
  url?: string;
  abstract?: string;
  /** Every field of the entry in the order it was first seen. */
  fields: Map<string, string>;
  /** BibTeX text the entry is written back from: exact source text, or the writer's output for imports. */
  raw: string;
}

/** The optional display properties, in the order the readers fill them. */
export const OPTIONAL_PROPERTIES = ['journal', 'publisher', 'doi', 'url', 'abstract'] as const;
export type OptionalProperty = (typeof OPTIONAL_PROPERTIES)[number];

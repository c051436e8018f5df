// The release notes of each version, newest first. The what's-new toast shows the record of the
// running version once.

export interface ReleaseNotes {
  version: string;
  title: string;
  highlights: readonly string[];
}

export const RELEASE_NOTES: readonly ReleaseNotes[] = [
  {
    version: "0.3.1",
    title: "What's new in Dravo 0.3.1",
    highlights: [
      "Math pasted from ChatGPT now renders the instant you paste it — equations copied as plain text (with bare [ … ] brackets instead of $$) are recognised automatically, so there's no need to toggle the source-code view to make them appear",
      "Multi-line equations no longer break: a stray = line that ChatGPT emits as a row of === is repaired instead of being turned into a heading",
    ],
  },
  {
    version: "0.3.0",
    title: "What's new in Dravo 0.3.0",
    highlights: [
      "Opening a folder with many deep subfolders is much faster — each directory is now scanned only once, and node_modules is skipped, so large vaults no longer hang on load",
      "Double-clicking a .md file now opens the file directly instead of just opening its folder and leaving you to click the file again",
    ],
  },
  {
    version: "0.2.9",
    title: "What's new in Dravo 0.2.9",
    highlights: [
      "YAML frontmatter at the top of a document is now preserved — the --- metadata block survives editing and saving instead of being stripped",
      "Citations now keep Pandoc-style prefixes and locators (e.g. [see @smith2020, pp. 10-15]) when you edit, save, and export",
    ],
  },
  {
    version: "0.2.8",
    title: "What's new in Dravo 0.2.8",
    highlights: [
      "Find (Ctrl+F) and Find & Replace (Ctrl+H) now float over the document instead of pushing your text down",
      "Greek letters added to the special characters picker (Ω) — full lowercase alphabet (α–ω) plus distinct uppercase letters",
    ],
  },
  {
    version: "0.2.7",
    title: "What's new in Dravo 0.2.7",
    highlights: [
      "Special characters picker (Ω) in the toolbar — superscript/subscript digits (¹₂), typography, quotes, arrows, symbols, and currency",
      "Word and character counts in the status bar now update live as you type",
      "Empty folders appear immediately in the sidebar so you can see them right after creation",
    ],
  },
  {
    version: "0.2.6",
    title: "What's new in Dravo 0.2.6",
    highlights: [
      "External edits to a .md file (from another editor, git pull, cloud sync) now hot-reload into any open tab automatically — no restart needed. Tabs with unsaved changes are left alone so your edits aren't clobbered",
      "Text-formatting toolbar buttons preview their own effect: B is bold, I is italic, S is struck-through, and <> is monospace",
      "Slightly narrower sidebar to give the editor a bit more breathing room",
    ],
  },
  {
    version: "0.2.5",
    title: "What's new in Dravo 0.2.5",
    highlights: [
      "Type @ anywhere in a paragraph to get inline citation autocomplete — searches citekey, title, author, and year",
      "Multiple .bib files per vault are now loaded and merged in the References sidebar; the first-discovered file is the primary (where new entries are saved)",
      "Hot-reload: edits to any .bib file (from Zotero's Better BibTeX, vim, or another editor) appear in the sidebar within ~1s without restarting Dravo",
      "Renamed or deleted .bib files no longer leave ghost entries behind",
    ],
  },
  {
    version: "0.2.4",
    title: "What's new in Dravo 0.2.4",
    highlights: [
      "Ghost-writer now supports Anthropic Claude, Google Gemini, and xAI Grok in addition to OpenAI and any OpenAI-compatible endpoint",
      "Provider picker in Settings auto-fills the right endpoint and default model for each provider",
      "Defaults refreshed to the latest models: GPT-5.4 Mini, Claude Haiku 4.5, Gemini 3.5 Flash, Grok 4.3",
      "Your key still goes directly to the provider — Dravo never proxies your prompts",
    ],
  },
  {
    version: "0.2.3",
    title: "What's new in Dravo 0.2.3",
    highlights: [
      "Click-and-edit equation editor: cursor walks into fractions, roots, sub/superscripts, matrices",
      "Built-in math virtual keyboard with symbols, Greek, and calculus templates",
      "Type LaTeX shortcuts (\\frac, \\sqrt, ^, _) and they auto-build into visual templates",
      "Markdown round-trip is unchanged — equations still save as $…$ and $$…$$",
    ],
  },
  {
    version: "0.1.9",
    title: "What's new in Dravo 0.1.9",
    highlights: [
      "Automatic updates now arrive from Dravo's own update server, delivered through a global content-delivery network for faster, more reliable downloads",
      "Status bar shows the running app version",
      "First launch on a new version shows release highlights",
    ],
  },
];

#pragma once
// Searching a file as stored, before anything is known about it: the text is first looked at
// for what every match must leave in it (the query's bytes; ignoring case, a run of its ASCII
// letters in either case, or one of the characters that lower to one of its characters). Only a
// text that has it is checked as UTF-8, and ignoring case only the lines that have it are
// lowered, with the same full Unicode rules as find_matches, so the matches are the same.
// Portable; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/fs_search_text.hpp"

namespace dravo::fs {

/// Bytes that every match puts in its line: looked for in the stored text, or with `folded`,
/// in the stored text with its ASCII letters lowered.
struct Probe {
  std::string bytes;
  bool folded;
};

/// Every character whose lowered form holds the character `c` (UTF-8), each as UTF-8.
[[nodiscard]] std::vector<std::string> lowering_sources(std::string_view c);

class StoredSearch {
 public:
  StoredSearch(std::string_view query, bool case_sensitive);

  /// Appends to `out` every match in `text` exactly as find_matches would; `text` need not be
  /// valid UTF-8: one that is not gives no match.
  void search(std::string_view text, Scratch& scratch, std::vector<TextMatch>& out) const;

  [[nodiscard]] const std::vector<Probe>& probes() const { return m_probes; }

 private:
  void search_lines(std::string_view text, std::size_t first, class Hits& hits, Scratch& scratch,
                    std::vector<TextMatch>& out) const;

  Needle m_needle;
  std::vector<Probe> m_probes;
  // Probes from this index on are characters outside ASCII that lower to ASCII letters of the
  // needle: where one is found, the ASCII-folded text no longer shows every match as it is.
  std::size_t m_first_special = 0;
  bool m_uses_folded = false;
};

}  // namespace dravo::fs

#pragma once
// Vault-wide walks over file contents and names: search_vault and find_bib_files.
// Portable POSIX; may run on any thread (the bridge runs them on the worker pool); no state
// between calls.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::fs {

struct SearchMatch {
  std::size_t line_number;
  std::string line_text;
  std::size_t match_start, match_end;  // UTF-16 code units in line_text
};

struct SearchFileResult {
  std::string file_path;
  std::string file_name;
  std::vector<SearchMatch> matches;
};

/// Every occurrence of `query` in the vault's Markdown files, grouped by file in walk order.
/// Folders named ".*", "assets" and "node_modules" are skipped, links to folders are followed
/// (a folder already open higher up the walk is not entered again), unreadable files and files
/// that are not valid UTF-8 are passed over. An empty query answers no results without looking
/// at the folder. Fails with "Not a directory: {}" when `vault` is not a folder.
[[nodiscard]] std::expected<std::vector<SearchFileResult>, std::string> search_vault(
    const std::string& vault, std::string_view query, bool case_sensitive);

/// The same search answered as the bridge's JSON array of SearchFileResult records, written
/// directly as the files are searched (a common word in a large vault gives hundreds of MB).
[[nodiscard]] std::expected<std::string, std::string> search_vault_json(const std::string& vault,
                                                                      std::string_view query,
                                                                      bool case_sensitive);

/// Paths of every regular file (links to files count) with the extension "bib" below `vault`,
/// depth first in listing order; no folder is skipped by name, links to folders are not entered.
/// Fails with "Not a directory: {}" when `vault` is not a folder.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> find_bib_files(
    const std::string& vault);

}  // namespace dravo::fs

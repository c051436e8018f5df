#pragma once
// The answer of search_vault as the bridge's JSON text, written straight from the matches of
// each file. Portable (the memory hint is Linux's, skipped elsewhere); one writer per search,
// used from one thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/fs_search_text.hpp"

namespace dravo::fs {

class SearchJsonWriter {
 public:
  /// Memory is taken `piece` bytes at a time; only the bytes written are ever touched, so a
  /// piece is room reserved, not memory used.
  explicit SearchJsonWriter(std::size_t piece = kPiece) : m_piece(piece) {}

  /// Adds the SearchFileResult of one file: its path and name (as text), its content and its
  /// matches (at least one). The path, the name and each line are escaped once however many
  /// matches repeat them.
  void add(const std::string& path, const std::string& name, std::string_view text,
           const std::vector<TextMatch>& matches);

  /// The whole JSON array.
  [[nodiscard]] std::string finish();

  // A common word in a large vault answers a few hundred MB.
  static constexpr std::size_t kPiece = std::size_t{256} << 20;

 private:
  void write(std::string_view s);

  std::size_t m_piece;
  bool m_any = false;
  std::vector<std::string> m_pieces;
  std::string m_file, m_head, m_line;
};

}  // namespace dravo::fs

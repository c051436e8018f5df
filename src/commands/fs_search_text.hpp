#pragma once
// Finding a query in the text of one file: line splitting, case folding with the full Unicode
// lower-case mapping, non-overlapping matches, and positions in UTF-16 code units of the stored
// line. The whole buffer is searched at once (find_bytes); line numbers and UTF-16 positions are
// worked out only around the matches. Portable; any thread; no state between calls except the
// caller's Scratch.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::fs {

/// A byte buffer that grows without clearing what it hands out (resizing a std::string would
/// zero every byte of every file before it is overwritten).
class Buffer {
 public:
  char* reserve(std::size_t n) {
    if (n > m_capacity) {
      m_capacity = std::max(n, m_capacity * 2);
      m_data = std::make_unique_for_overwrite<char[]>(m_capacity);
    }
    return m_data.get();
  }
  /// Grows to `n` keeping the first `keep` bytes.
  char* grow(std::size_t n, std::size_t keep) {
    if (n <= m_capacity) return m_data.get();
    auto bigger = std::make_unique_for_overwrite<char[]>(std::max(n, m_capacity * 2));
    std::copy_n(m_data.get(), keep, bigger.get());
    m_capacity = std::max(n, m_capacity * 2);
    m_data = std::move(bigger);
    return m_data.get();
  }
  [[nodiscard]] std::size_t capacity() const { return m_capacity; }

 private:
  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
};

/// Where a change of length happened while lower-casing: the character at `src` (`src_len`
/// bytes) became `dst_len` bytes at `dst`.
struct LengthChange {
  std::size_t dst, dst_len, src, src_len;
};

/// Lower-cases valid UTF-8 `text` with the full Unicode mapping (including the final-sigma rule)
/// into `out`. Records in `changes`, when given, every character whose lowered form has another
/// byte length; when none is recorded, byte offsets in `out` equal those in `text`.
void lower_full(std::string_view text, std::string& out, std::vector<LengthChange>* changes);
/// The same into `out`, answering the lowered text (valid until `out` is used again).
std::string_view lower_full(std::string_view text, Buffer& out, std::vector<LengthChange>* changes);

/// One match: byte range of its line in the text, the line's number, and the match's position
/// in the line in UTF-16 code units.
struct TextMatch {
  std::size_t line_number;
  std::size_t line_begin, line_end;
  std::size_t start16, end16;
};

/// The prepared query: folded once per search.
class Needle {
 public:
  Needle(std::string_view query, bool case_sensitive);
  [[nodiscard]] const std::string& text() const { return m_text; }
  [[nodiscard]] bool case_sensitive() const { return m_case_sensitive; }
  [[nodiscard]] bool ascii() const { return m_ascii; }

 private:
  std::string m_text;
  bool m_case_sensitive;
  bool m_ascii;
};

/// Buffers reused from file to file.
struct Scratch {
  Buffer folded;
  Buffer ascii_folded;
  std::vector<LengthChange> changes;
};

/// The first non-ASCII byte of `s`, or s.size().
[[nodiscard]] std::size_t ascii_prefix(std::string_view s);
/// The first place at or after `from` where the bytes `nd` stand in `hay`, or npos.
[[nodiscard]] std::size_t find_bytes(std::string_view hay, std::size_t from, std::string_view nd);
/// `text` with only the ASCII letters lowered, into `out`: every other byte (valid UTF-8 or not)
/// stays where it was. Answers the folded text (valid until `out` is used again).
std::string_view ascii_fold(std::string_view text, Buffer& out);

/// Appends to `out` every match of `needle` in `text`, which must be valid UTF-8; `ascii` tells
/// that it holds no byte above 0x7F.
void find_matches(std::string_view text, bool ascii, const Needle& needle, Scratch& scratch,
                  std::vector<TextMatch>& out);
/// Appends to `out` every match of the prepared needle text `nd` in `hay`, the searched form of
/// valid UTF-8 `text`; `changes`, when given, maps positions in `hay` back to `text`.
void find_in(std::string_view hay, std::string_view text, bool ascii, const std::vector<LengthChange>* changes,
             const std::string& nd, std::vector<TextMatch>& out);

}  // namespace dravo::fs

#include "commands/fs_search_text.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "commands/unicode_case.hpp"

namespace dravo::fs {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

/// Lower-cases eight ASCII bytes at once: adds 0x20 to every byte in 'A'..'Z'.
std::uint64_t fold8(std::uint64_t w) {
  std::uint64_t at_least_a = w + 0x3f3f3f3f3f3f3f3fULL;
  std::uint64_t above_z = w + 0x2525252525252525ULL;
  return w | (((at_least_a & ~above_z) & kHighBits) >> 2);
}

char fold1(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string_view ascii_lower(std::string_view text, Buffer& out) {
  const char* s = text.data();
  char* d = out.reserve(text.size());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w = fold8(load8(s + i));
    std::memcpy(d + i, &w, 8);
  }
  for (; i < text.size(); ++i) d[i] = fold1(s[i]);
  return {d, text.size()};
}

using unicode::is_case_ignorable;
using unicode::is_cased;

/// The Final_Sigma condition for the capital sigma at [at, after): a cased letter before it
/// (case-ignorable characters between allowed) and none after it in the same way.
bool is_final_sigma(const std::uint8_t* s, std::int32_t length, std::int32_t at, std::int32_t after) {
  bool cased_before = false;
  for (std::int32_t i = at; i > 0;) {
    const char32_t c = unicode::prev_utf8(s, i);
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::int32_t i = after; i < length;) {
    const char32_t c = unicode::next_utf8(s, i);
    if (is_case_ignorable(c)) continue;
    return !is_cased(c);
  }
  return true;
}

/// Appends the lowered form of `c` at `d`; returns the number of bytes written.
std::size_t lower_char(char32_t c, const std::uint8_t* s, std::int32_t length, std::int32_t at,
                       std::int32_t after, std::uint8_t* d) {
  // The only character whose full lower-case mapping is longer than one character.
  if (c == 0x0130) {
    d[0] = 'i';
    d[1] = 0xCC;
    d[2] = 0x87;
    return 3;
  }
  const char32_t lowered = c == 0x03A3 ? (is_final_sigma(s, length, at, after) ? 0x03C2 : 0x03C3)
                                       : unicode::to_lower(c);
  std::int32_t n = 0;
  unicode::append_utf8(d, n, lowered);
  return static_cast<std::size_t>(n);
}

std::size_t utf16_length(const char* p, std::size_t n) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(p[i]);
    units += (b & 0xC0) != 0x80;  // one per character...
    units += b >= 0xF0;           // ...and a second for a surrogate pair
  }
  return units;
}

/// Maps a position in the lowered text back to the stored text. A position inside the expansion
/// of one character widens to that whole character.
std::size_t map_back(const std::vector<LengthChange>& changes, std::size_t d, bool is_end) {
  auto it = std::upper_bound(changes.begin(), changes.end(), d,
                             [](std::size_t v, const LengthChange& c) { return v < c.dst; });
  if (it == changes.begin()) return d;
  const LengthChange& c = *(it - 1);
  if (d < c.dst + c.dst_len) return (d == c.dst || !is_end) ? c.src : c.src + c.src_len;
  return c.src + c.src_len + (d - c.dst - c.dst_len);
}

}  // namespace

std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 32 <= s.size(); i += 32) {
    const char* p = s.data() + i;
    if ((load8(p) | load8(p + 8) | load8(p + 16) | load8(p + 24)) & kHighBits) break;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<std::uint8_t>(s[i]) >= 0x80) return i;
  }
  return s.size();
}

std::size_t find_bytes(std::string_view hay, std::size_t from, std::string_view nd) {
  if (from > hay.size() || nd.size() > hay.size() - from) return std::string_view::npos;
  if (nd.empty()) return from;
  const char* h = hay.data();
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen places at a time: where both the needle's first and last byte are, compare the rest.
  // A pair is rarer than either byte, above all in scripts whose letters share a lead byte.
  if (nd.size() >= 2) {
    const __m128i first = _mm_set1_epi8(nd.front()), last = _mm_set1_epi8(nd.back());
    const std::size_t span = nd.size() - 1;
    for (; i + span + 16 <= hay.size(); i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + span));
      auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      for (; bits; bits &= bits - 1) {
        const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(bits));
        if (std::memcmp(h + k + 1, nd.data() + 1, span - 1) == 0) return k;
      }
    }
  }
#endif
#if defined(_WIN32)
  return hay.find(nd, i);  // the Windows C library has no memmem
#else
  const void* hit = ::memmem(h + i, hay.size() - i, nd.data(), nd.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - h) : std::string_view::npos;
#endif
}

std::string_view ascii_fold(std::string_view text, Buffer& out) {
  const char* s = text.data();
  char* d = out.reserve(text.size());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    // Bytes above 0x7F are masked out first so that no sum carries into the next byte.
    std::uint64_t w = load8(s + i);
    std::uint64_t low = w & ~kHighBits;
    std::uint64_t upper = (low + 0x3f3f3f3f3f3f3f3fULL) & ~(low + 0x2525252525252525ULL) & ~w & kHighBits;
    w |= upper >> 2;
    std::memcpy(d + i, &w, 8);
  }
  for (; i < text.size(); ++i) d[i] = fold1(s[i]);
  return {d, text.size()};
}

std::string_view lower_full(std::string_view text, Buffer& out, std::vector<LengthChange>* changes) {
  if (changes) changes->clear();
  // A lowered character is at most one and a half times as long as the original.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto* d = reinterpret_cast<std::uint8_t*>(out.reserve(text.size() + text.size() / 2 + 4));
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::size_t o = 0;
  while (i < length) {
    while (i + 8 <= length && !(load8(text.data() + i) & kHighBits)) {
      std::uint64_t w = fold8(load8(text.data() + i));
      std::memcpy(d + o, &w, 8);
      i += 8;
      o += 8;
    }
    if (i >= length) break;
    if (s[i] < 0x80) {
      d[o++] = static_cast<std::uint8_t>(fold1(static_cast<char>(s[i++])));
      continue;
    }
    std::int32_t at = i;
    const char32_t c = unicode::next_utf8(s, i);
    std::size_t written = lower_char(c, s, length, at, i, d + o);
    auto src_len = static_cast<std::size_t>(i - at);
    if (changes && written != src_len) changes->push_back({o, written, static_cast<std::size_t>(at), src_len});
    o += written;
  }
  return {reinterpret_cast<const char*>(d), o};
}

void lower_full(std::string_view text, std::string& out, std::vector<LengthChange>* changes) {
  Buffer buf;
  out.assign(lower_full(text, buf, changes));
}

Needle::Needle(std::string_view query, bool case_sensitive) : m_case_sensitive(case_sensitive) {
  if (case_sensitive) {
    m_text.assign(query);
  } else {
    lower_full(query, m_text, nullptr);
  }
  m_ascii = ascii_prefix(m_text) == m_text.size();
}

namespace {

/// Walks the lines of the searched text forwards, finding each line's end only when a match
/// lands on it.
class Lines {
 public:
  explicit Lines(std::string_view hay) : m_hay(hay), m_newline(newline_from(0)) {}

  /// Moves to the line that holds position `at` (never backwards).
  void advance_to(std::size_t at) {
    while (m_newline < at) {
      ++m_number;
      m_start = m_newline + 1;
      m_newline = newline_from(m_start);
    }
  }
  [[nodiscard]] std::size_t number() const { return m_number; }
  [[nodiscard]] std::size_t start() const { return m_start; }
  /// The end of the line's text: a CR right before its LF belongs to the terminator.
  [[nodiscard]] std::size_t content_end() const {
    bool crlf = m_newline < m_hay.size() && m_newline > m_start && m_hay[m_newline - 1] == '\r';
    return crlf ? m_newline - 1 : m_newline;
  }
  [[nodiscard]] bool is_last() const { return m_newline >= m_hay.size(); }
  [[nodiscard]] std::size_t next_start() const { return m_newline + 1; }

 private:
  std::size_t newline_from(std::size_t from) const {
    const void* p = from < m_hay.size() ? std::memchr(m_hay.data() + from, '\n', m_hay.size() - from) : nullptr;
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - m_hay.data()) : m_hay.size();
  }

  std::string_view m_hay;
  std::size_t m_number = 1, m_start = 0, m_newline;
};

/// UTF-16 positions of byte ranges in the stored text, counted on from the previous match of
/// the same line so that a line with many matches is counted once.
class Utf16Positions {
 public:
  Utf16Positions(std::string_view text, bool ascii) : m_text(text), m_ascii(ascii) {}

  std::pair<std::size_t, std::size_t> of(std::size_t line, std::size_t line_start, std::size_t begin,
                                         std::size_t end) {
    if (m_ascii) return {begin - line_start, end - line_start};
    std::size_t start16 = (m_line == line && begin >= m_at)
                              ? m_units + count(m_at, begin)
                              : count(line_start, begin);
    std::size_t end16 = start16 + count(begin, end);
    m_line = line;
    m_at = end;
    m_units = end16;
    return {start16, end16};
  }

 private:
  std::size_t count(std::size_t from, std::size_t to) const { return utf16_length(m_text.data() + from, to - from); }

  std::string_view m_text;
  bool m_ascii;
  std::size_t m_line = 0, m_at = 0, m_units = 0;
};

}  // namespace

void find_in(std::string_view hay, std::string_view text, bool ascii, const std::vector<LengthChange>* changes,
             const std::string& nd, std::vector<TextMatch>& out) {
  auto to_text = [&](std::size_t d, bool is_end) { return changes ? map_back(*changes, d, is_end) : d; };
  Lines lines(hay);
  Utf16Positions positions(text, ascii);
  for (std::size_t pos = 0; pos + nd.size() <= hay.size();) {
    const std::size_t begin = find_bytes(hay, pos, nd);
    if (begin == std::string_view::npos) break;
    const std::size_t end = begin + nd.size();
    lines.advance_to(begin);
    if (end > lines.content_end()) {  // runs into the line terminator: nothing more on this line
      if (lines.is_last()) break;
      pos = lines.next_start();
      continue;
    }
    const std::size_t line_start = to_text(lines.start(), false);
    auto [start16, end16] = positions.of(lines.number(), line_start, to_text(begin, false), to_text(end, true));
    out.push_back({lines.number(), line_start, to_text(lines.content_end(), true), start16, end16});
    pos = end;
  }
}

void find_matches(std::string_view text, bool ascii, const Needle& needle, Scratch& scratch,
                  std::vector<TextMatch>& out) {
  std::string_view hay = text;
  const std::vector<LengthChange>* changes = nullptr;
  if (!needle.case_sensitive()) {
    if (ascii) {
      if (!needle.ascii()) return;  // lowered ASCII text holds no other byte
      hay = ascii_lower(text, scratch.folded);
    } else {
      hay = lower_full(text, scratch.folded, &scratch.changes);
      if (!scratch.changes.empty()) changes = &scratch.changes;
    }
  }
  find_in(hay, text, ascii, changes, needle.text(), out);
}

}  // namespace dravo::fs

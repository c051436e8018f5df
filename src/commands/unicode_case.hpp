#pragma once
// Letter case and UTF-8 for the vault search, without ICU: the simple lower-case mapping and the
// Cased and Case_Ignorable properties of Unicode from a generated table
// (src/tools/case_table_gen.cpp), so that every system folds letter case alike. Portable; pure
// functions, any thread.

#include <cstddef>
#include <cstdint>

namespace dravo::unicode {

/// The simple lower-case mapping of `c` (itself when it has none).
[[nodiscard]] char32_t to_lower(char32_t c);
/// Whether `c` has the Cased property (a letter with case, or one that acts as one).
[[nodiscard]] bool is_cased(char32_t c);
/// Whether `c` has the Case_Ignorable property (marks, modifiers, some punctuation).
[[nodiscard]] bool is_case_ignorable(char32_t c);

/// The code point that starts at s[i] in valid UTF-8; moves i past it.
[[nodiscard]] inline char32_t next_utf8(const std::uint8_t* s, std::int32_t& i) {
  const std::uint8_t b = s[i++];
  if (b < 0x80) return b;
  if (b < 0xE0) return (static_cast<char32_t>(b & 0x1F) << 6) | (s[i++] & 0x3F);
  if (b < 0xF0) {
    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(s[i] & 0x3F) << 6) | (s[i + 1] & 0x3F);
    i += 2;
    return c;
  }
  char32_t c = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(s[i] & 0x3F) << 12) |
               (static_cast<char32_t>(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
  i += 3;
  return c;
}

/// The code point that ends right before s[i] in valid UTF-8 (i > 0); moves i to its start.
[[nodiscard]] inline char32_t prev_utf8(const std::uint8_t* s, std::int32_t& i) {
  do {
    --i;
  } while (i > 0 && (s[i] & 0xC0) == 0x80);
  std::int32_t at = i;
  return next_utf8(s, at);
}

/// Writes `c` as UTF-8 at d[n]; moves n past it.
inline void append_utf8(std::uint8_t* d, std::int32_t& n, char32_t c) {
  if (c < 0x80) {
    d[n++] = static_cast<std::uint8_t>(c);
  } else if (c < 0x800) {
    d[n++] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    d[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    d[n++] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    d[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    d[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else {
    d[n++] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
    d[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
    d[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    d[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
}

}  // namespace dravo::unicode

// The search's letter-case table against ICU, code point by code point: a table generated from
// another Unicode version, or a fault in the generator or the lookup, shows here.

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "commands/unicode_case.hpp"

namespace {

using dravo::unicode::is_case_ignorable;
using dravo::unicode::is_cased;
using dravo::unicode::to_lower;

TEST(UnicodeCase, AgreesWithIcuOnEveryCodePoint) {
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    const auto cp = static_cast<char32_t>(c);
    const bool ok = static_cast<UChar32>(to_lower(cp)) == u_tolower(c) &&
                    is_cased(cp) == static_cast<bool>(u_hasBinaryProperty(c, UCHAR_CASED)) &&
                    is_case_ignorable(cp) == static_cast<bool>(u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE));
    // The search takes the characters that change when lowered to be those whose mapping moves
    // them, plus the dotted capital I (whose full mapping differs from its simple one).
    const bool changes = to_lower(cp) != cp || c == 0x0130;
    const bool same_set = changes == static_cast<bool>(u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED));
    if (!ok || !same_set) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << c << (ok ? " changes-when-lowercased" : " mapping or property");
    }
  }
  EXPECT_EQ(mismatches, 0) << "regenerate src/commands/unicode_case_data.inc with case_table_gen";
}

TEST(UnicodeCase, Utf8StepsAgreeWithIcu) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    std::uint8_t ours[8] = {'x'}, icu[8] = {'x'};
    std::int32_t n = 1, m = 1;
    dravo::unicode::append_utf8(ours, n, static_cast<char32_t>(c));
    U8_APPEND_UNSAFE(icu, m, c);
    ASSERT_EQ(n, m) << std::hex << c;
    ASSERT_EQ(std::memcmp(ours, icu, static_cast<std::size_t>(n)), 0) << std::hex << c;
    std::int32_t i = 1;
    ASSERT_EQ(dravo::unicode::next_utf8(ours, i), static_cast<char32_t>(c)) << std::hex << c;
    ASSERT_EQ(i, n);
    ASSERT_EQ(dravo::unicode::prev_utf8(ours, i), static_cast<char32_t>(c)) << std::hex << c;
    ASSERT_EQ(i, 1);
  }
}

}  // namespace

#include "commands/unicode_case.hpp"

#include <algorithm>
#include <iterator>

namespace dravo::unicode {
namespace {

struct CodeRange {
  char32_t first, last;
};

#include "commands/unicode_case_data.inc"

bool in_ranges(const CodeRange* begin, const CodeRange* end, char32_t c) {
  const CodeRange* it = std::upper_bound(begin, end, c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != begin && c <= (it - 1)->last;
}

}  // namespace

char32_t to_lower(char32_t c) {
  const std::size_t block = c / kLowerBlock;
  if (block >= std::size(kLowerStage1)) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + kLowerDelta[kLowerStage1[block]][c % kLowerBlock]);
}

bool is_cased(char32_t c) { return in_ranges(std::begin(kCased), std::end(kCased), c); }

bool is_case_ignorable(char32_t c) {
  return in_ranges(std::begin(kCaseIgnorable), std::end(kCaseIgnorable), c);
}

}  // namespace dravo::unicode

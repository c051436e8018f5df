#include "commands/fs_search_probe.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "bridge/json.hpp"
#include "commands/unicode_case.hpp"

namespace dravo::fs {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::string utf8_of(char32_t c) {
  std::uint8_t bytes[4];
  std::int32_t n = 0;
  unicode::append_utf8(bytes, n, c);
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)};
}

/// A character that changes when lowered, with every form it can take.
struct Casing {
  std::string source;
  std::vector<std::string> lowered;
};

/// Every character that changes when lowered. Capital sigma lowers to either sigma, depending
/// on what stands around it.
const std::vector<Casing>& casings() {
  static const std::vector<Casing> table = [] {
    std::vector<Casing> out;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      // The dotted capital I is the one character whose simple mapping (to i) is not its full one.
      if ((c >= 0xD800 && c <= 0xDFFF) || (unicode::to_lower(c) == c && c != 0x0130)) continue;
      Casing casing{utf8_of(c), {}};
      std::string lowered;
      lower_full(casing.source, lowered, nullptr);
      casing.lowered.push_back(std::move(lowered));
      if (c == 0x03A3) casing.lowered.push_back(utf8_of(0x03C2));
      out.push_back(std::move(casing));
    }
    return out;
  }();
  return table;
}

/// The ASCII letters that characters outside ASCII lower to, with those characters.
std::vector<std::string> ascii_specials(std::string_view key) {
  std::vector<std::string> out;
  for (const Casing& c : casings()) {
    if (static_cast<unsigned char>(c.source[0]) < 0x80) continue;
    for (const std::string& l : c.lowered) {
      auto in_key = [&](char b) { return static_cast<unsigned char>(b) < 0x80 && key.find(b) != key.npos; };
      if (std::any_of(l.begin(), l.end(), in_key)) {
        out.push_back(c.source);
        break;
      }
    }
  }
  return out;
}

/// The longest run of ASCII bytes in `s`.
std::string_view longest_ascii_run(std::string_view s) {
  std::string_view best;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    if (j - i > best.size()) best = s.substr(i, j - i);
    i = j == i ? i + 1 : j;
  }
  return best;
}

/// The characters of valid UTF-8 `s`, each as UTF-8.
std::vector<std::string> characters(std::string_view s) {
  std::vector<std::string> out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t at = i;
    (void)unicode::next_utf8(p, i);
    out.emplace_back(s.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(i - at)));
  }
  return out;
}

/// Whether every source of a character lowers to that one character alone (all but the
/// dotted capital I): then consecutive characters of the lowered text come from consecutive
/// stored characters.
bool one_to_one(const std::vector<std::string>& sources) {
  return std::all_of(sources.begin(), sources.end(), [](const std::string& source) {
    std::string lowered;
    lower_full(source, lowered, nullptr);
    return characters(lowered).size() == 1;
  });
}

/// The stored forms of a few consecutive characters of the lowered needle `s`: the window
/// whose shortest form is longest, with at most kMaxForms forms.
std::vector<std::string> window_forms(std::string_view s) {
  constexpr std::size_t kMaxForms = 4, kMaxWidth = 3;
  const std::vector<std::string> chars = characters(s);
  std::vector<std::vector<std::string>> sources;
  for (const std::string& c : chars) sources.push_back(lowering_sources(c));
  std::vector<std::string> best;
  std::size_t best_shortest = 0;
  for (std::size_t at = 0; at < chars.size(); ++at) {
    std::vector<std::string> forms{""};
    for (std::size_t k = at; k < std::min(chars.size(), at + kMaxWidth); ++k) {
      if (k > at && !(one_to_one(sources[k - 1]) && one_to_one(sources[k]))) break;
      if (forms.size() * sources[k].size() > kMaxForms) break;
      std::vector<std::string> longer;
      for (const std::string& f : forms) {
        for (const std::string& c : sources[k]) longer.push_back(f + c);
      }
      forms = std::move(longer);
      std::size_t shortest = s.size() + 1;
      for (const std::string& f : forms) shortest = std::min(shortest, f.size());
      if (shortest > best_shortest || (shortest == best_shortest && forms.size() < best.size())) {
        best = forms;
        best_shortest = shortest;
      }
    }
  }
  return best;
}

bool is_valid(std::string_view text, bool& ascii) {
  std::size_t ascii_end = ascii_prefix(text);
  ascii = ascii_end == text.size();
  return ascii || json::is_valid_utf8(text.substr(ascii_end));
}

/// Where the first character of `p` ends (a lead byte counts its own length, a stray byte one).
std::size_t first_char_end(const std::string& p) {
  auto b = static_cast<unsigned char>(p[0]);
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, p.size());
}

/// Patterns looked for together. Each is first checked at two bytes (the last byte of its
/// first character, rather than its lead byte that a whole script shares, and its last byte);
/// patterns that share such a byte share its comparison.
class Patterns {
 public:
  void add(const std::string* p) {
    m_patterns.push_back(p);
    if (p->empty()) return;
    m_longest = std::max(m_longest, p->size());
    m_checks.push_back({lane(first_char_end(*p) - 1, (*p)[first_char_end(*p) - 1]), lane(p->size() - 1, p->back())});
  }
  [[nodiscard]] bool empty() const { return m_patterns.empty(); }

  /// The first place at or after `from` where any pattern is found in `hay`, or kNone.
  [[nodiscard]] std::size_t find(std::string_view hay, std::size_t from) const {
    auto at = [&](std::size_t i, const std::string& p) {
      return i + p.size() <= hay.size() && std::memcmp(hay.data() + i, p.data(), p.size()) == 0;
    };
    if (m_checks.size() != m_patterns.size()) return from;  // an empty pattern is found at once
    std::size_t i = from;
#if defined(__SSE2__)
    __m128i eq[kMaxLanes];
    for (; m_lanes.size() <= kMaxLanes && i + m_longest + 15 <= hay.size(); i += 16) {
      for (std::size_t l = 0; l < m_lanes.size(); ++l) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + m_lanes[l].offset));
        eq[l] = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(m_lanes[l].byte));
      }
      __m128i any = _mm_setzero_si128();
      for (const auto& [x, y] : m_checks) any = _mm_or_si128(any, _mm_and_si128(eq[x], eq[y]));
      if (_mm_movemask_epi8(any) == 0) continue;
      std::size_t best = kNone;
      for (std::size_t p = 0; p < m_patterns.size(); ++p) {
        auto [x, y] = m_checks[p];
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(eq[x], eq[y]))); bits; bits &= bits - 1) {
          std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(bits));
          if (k >= best) break;
          if (at(k, *m_patterns[p])) best = k;
        }
      }
      if (best != kNone) return best;
    }
#endif
    for (; i < hay.size(); ++i) {
      for (const std::string* p : m_patterns) {
        if (at(i, *p)) return i;
      }
    }
    return kNone;
  }

 private:
  static constexpr std::size_t kMaxLanes = 16;  // more are looked for one place at a time
  struct Lane {
    std::size_t offset;
    char byte;
  };
  std::uint8_t lane(std::size_t offset, char byte) {
    for (std::size_t l = 0; l < m_lanes.size(); ++l) {
      if (m_lanes[l].offset == offset && m_lanes[l].byte == byte) return static_cast<std::uint8_t>(l);
    }
    m_lanes.push_back({offset, byte});
    return static_cast<std::uint8_t>(m_lanes.size() - 1);
  }

  std::vector<const std::string*> m_patterns;
  std::vector<Lane> m_lanes;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> m_checks;
  std::size_t m_longest = 0;
};

}  // namespace

std::vector<std::string> lowering_sources(std::string_view c) {
  std::vector<std::string> out;
  std::string self;
  lower_full(c, self, nullptr);
  if (self.find(c) != self.npos) out.emplace_back(c);
  for (const Casing& casing : casings()) {
    bool yields = std::any_of(casing.lowered.begin(), casing.lowered.end(),
                              [&](const std::string& l) { return l.find(c) != l.npos; });
    if (yields && casing.source != c) out.push_back(casing.source);
  }
  return out;
}

/// The next place at or after a position where any probe is found. Each group of probes (the
/// one looked for in the folded text, then the stored-text probes before and from the first
/// special one) remembers its next place, so that no part of the text is looked at twice.
class Hits {
 public:
  Hits(const std::vector<Probe>& probes, std::size_t first_special, std::string_view text, std::string_view folded)
      : m_text(text), m_folded(folded) {
    for (std::size_t p = 0; p < probes.size(); ++p) {
      Group& g = probes[p].folded ? m_groups[0] : m_groups[p < first_special ? 1 : 2];
      g.patterns.add(&probes[p].bytes);
    }
  }

  /// The first place at or after `from` where any probe is found, or kNone.
  std::size_t next(std::size_t from) { return std::min({next_in(0, from), next_in(1, from), next_in(2, from)}); }
  /// Whether a special probe is found anywhere.
  bool any_special() { return next_in(2, 0) != kNone; }

 private:
  struct Group {
    Patterns patterns;
    std::size_t next = 0;
    bool known = false;
  };

  std::size_t next_in(std::size_t group, std::size_t from) {
    Group& g = m_groups[group];
    if (g.patterns.empty()) return kNone;
    if (!g.known || g.next < from) {
      std::string_view hay = group == 0 ? m_folded : m_text;
      g.next = from >= hay.size() ? kNone : g.patterns.find(hay, from);
      g.known = true;
    }
    return g.next;
  }

  std::string_view m_text, m_folded;
  Group m_groups[3];
};

StoredSearch::StoredSearch(std::string_view query, bool case_sensitive) : m_needle(query, case_sensitive) {
  const std::string& n = m_needle.text();
  if (case_sensitive) {
    m_probes.push_back({n, false});
    m_first_special = m_probes.size();
    return;
  }
  std::string_view key = longest_ascii_run(n);
  if (m_needle.ascii() || key.size() >= 3) {
    m_uses_folded = true;
    m_probes.push_back({std::string(key), true});
    m_first_special = m_probes.size();
    for (std::string& source : ascii_specials(key)) m_probes.push_back({std::move(source), false});
    return;
  }
  for (std::string& form : window_forms(n)) m_probes.push_back({std::move(form), false});
  m_first_special = m_probes.size();
}

void StoredSearch::search(std::string_view text, Scratch& scratch, std::vector<TextMatch>& out) const {
  std::string_view folded = m_uses_folded ? ascii_fold(text, scratch.ascii_folded) : text;
  Hits hits(m_probes, m_first_special, text, folded);
  const std::size_t first = hits.next(0);
  if (first == kNone) return;
  bool ascii = false;
  if (!is_valid(text, ascii)) return;
  if (m_needle.case_sensitive()) {
    find_matches(text, ascii, m_needle, scratch, out);
  } else if (ascii) {
    // Lowered ASCII text holds no other byte, and the folded text is its lowered form.
    if (m_needle.ascii()) find_in(folded, text, true, nullptr, m_needle.text(), out);
  } else if (m_needle.ascii() && !hits.any_special()) {
    // An ASCII needle is made only of ASCII letters as stored: the folded text shows every match
    // at the same bytes.
    find_in(folded, text, false, nullptr, m_needle.text(), out);
  } else {
    search_lines(text, first, hits, scratch, out);
  }
}

/// Lowers and searches each line that holds a probe, from the one at `first` on.
void StoredSearch::search_lines(std::string_view text, std::size_t first, Hits& hits, Scratch& scratch,
                                std::vector<TextMatch>& out) const {
  std::size_t number = 1, start = 0;
  for (std::size_t at = first; at != kNone;) {
    for (const char* p; (p = static_cast<const char*>(std::memchr(text.data() + start, '\n', at - start)));) {
      ++number;
      start = static_cast<std::size_t>(p - text.data()) + 1;
    }
    const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
    const std::size_t newline = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    const bool crlf = newline < text.size() && newline > start && text[newline - 1] == '\r';
    const std::string_view line = text.substr(start, (crlf ? newline - 1 : newline) - start);
    std::string_view hay = lower_full(line, scratch.folded, &scratch.changes);
    const std::size_t before = out.size();
    find_in(hay, line, false, scratch.changes.empty() ? nullptr : &scratch.changes, m_needle.text(), out);
    for (std::size_t k = before; k < out.size(); ++k) {
      out[k].line_number = number;
      out[k].line_begin += start;
      out[k].line_end += start;
    }
    if (newline >= text.size()) break;
    at = hits.next(newline + 1);
    if (at == kNone) break;
    ++number;
    start = newline + 1;
  }
}

}  // namespace dravo::fs

// Vault search and bibliography discovery, one table of cases for both systems: the same
// fixture vault gives the same matches on Linux and on Windows (under Wine), path separators
// aside. Letter case is folded from the same table on both.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "commands/fs_names.hpp"
#include "commands/fs_search.hpp"
#include "commands/fs_search_json.hpp"
#include "commands/fs_search_probe.hpp"
#include "commands/fs_search_text.hpp"

namespace {

namespace stdfs = std::filesystem;

stdfs::path from_utf8(std::string_view s) { return stdfs::path(std::u8string(s.begin(), s.end())); }
std::string utf8(const stdfs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The system's own separator: what the search joins with below a vault given in its spelling.
constexpr char kSep = dravo::fs::path_separators.back();

class Vault {
 public:
  Vault() {
    std::mt19937_64 rng{std::random_device{}()};
    m_root = stdfs::temp_directory_path() / ("dravo-search-" + std::to_string(rng() % 1000000000));
    stdfs::create_directories(m_root);
  }
  ~Vault() {
    std::error_code ec;
    stdfs::remove_all(m_root, ec);
  }
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  void file(std::string_view rel, std::string_view text) const {
    stdfs::path p = m_root / from_utf8(rel);
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  [[nodiscard]] std::string root() const { return utf8(m_root); }
  /// `rel` ("a/b.md") below the root, joined as the search joins it.
  [[nodiscard]] std::string path(std::string rel) const {
    for (char& c : rel) c = c == '/' ? kSep : c;
    return root() + kSep + rel;
  }

 private:
  stdfs::path m_root;
};

// (line number, line text, start, end) of every match.
using Found = std::vector<std::tuple<std::size_t, std::string, std::size_t, std::size_t>>;

Found search_text(const std::string& text, const std::string& query, bool case_sensitive) {
  Vault v;
  v.file("n.md", text);
  auto results = dravo::fs::search_vault(v.root(), query, case_sensitive);
  EXPECT_TRUE(results) << results.error();
  Found found;
  if (!results || results->empty()) return found;
  EXPECT_EQ(results->size(), 1u);
  for (const auto& m : results->front().matches) found.emplace_back(m.line_number, m.line_text, m.match_start, m.match_end);
  return found;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct TextCase {
  const char* what;
  std::string text, query;
  bool case_sensitive;
  Found expected;
};

TEST(SearchVault, FindsMatchesPerLineInUtf16Units) {
  const TextCase cases[] = {
      {"ignoring case, every letter", "AaA", "a", false, {{1, "AaA", 0, 1}, {1, "AaA", 1, 2}, {1, "AaA", 2, 3}}},
      {"case-sensitive", "aAa", "A", true, {{1, "aAa", 1, 2}}},
      {"non-overlapping", "aaaa", "aa", true, {{1, "aaaa", 0, 2}, {1, "aaaa", 2, 4}}},
      {"accent counts one unit", "caf\xC3\xA9 x", "x", true, {{1, "caf\xC3\xA9 x", 5, 6}}},
      {"astral counts two units", "\xF0\x9F\x98\x80x", "x", true, {{1, "\xF0\x9F\x98\x80x", 2, 3}}},
      {"upper-case accent folded", "\xC3\x89t\xC3\xA9", "\xC3\xA9", false,
       {{1, "\xC3\x89t\xC3\xA9", 0, 1}, {1, "\xC3\x89t\xC3\xA9", 2, 3}}},
      {"CRLF ends are not in the line", "ab\r\ncd\r\n", "b", true, {{1, "ab", 1, 2}}},
      {"a CR of a CRLF never matches", "ab\r\ncd", "b\r", true, {}},
      {"a lone CR stays in the line", "a\rb\n", "\rb", true, {{1, "a\rb", 1, 3}}},
      {"no match across lines", "ab\ncd", "b\nc", true, {}},
      {"line numbers and last line", "x\n\ny\nzy", "y", true, {{3, "y", 0, 1}, {4, "zy", 1, 2}}},
      {"dotted I grows when lowered", "\xC4\xB0x I", "x", false, {{1, "\xC4\xB0x I", 1, 2}}},
      {"a match inside an expansion covers the character", "a\xC4\xB0", "i", false, {{1, "a\xC4\xB0", 1, 2}}},
      {"Kelvin sign folds to k", "\xE2\x84\xAA!", "k!", false, {{1, "\xE2\x84\xAA!", 0, 2}}},
      {"final sigma", "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", "\xCF\x82", false, {{1, "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", 1, 2}}},
      {"non-final sigma", "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", "\xCF\x83", false, {{1, "\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", 3, 4}}},
      {"spaces are searched", "a  b", "  ", true, {{1, "a  b", 1, 3}}},
      {"non-ASCII query on ASCII text", "abc", "\xC3\xA9", false, {}},
  };
  for (const TextCase& c : cases) EXPECT_EQ(search_text(c.text, c.query, c.case_sensitive), c.expected) << c.what;
}

// Texts where looking for a query before lowering could go wrong: characters whose lowered form
// has another length or another number of characters, context-dependent sigma, combining marks,
// characters outside ASCII that lower to ASCII letters.
const std::vector<std::string> kTricky = {
    "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\n"  // ΟΔΟΣ σοφία
    "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\xCE\x91.\n\xCE\xA3",
    "\xC4\xB0stanbul ist\nISTANBUL \xC4\xB0\n\xC4\xB0\xC4\xB0x \xC4\xB0x i\xCC\x87x\n",
    "Stra\xC3\x9F" "e STRASSE \xE1\xBA\x9E gro\xC3\x9F\r\nGRO\xE1\xBA\x9E\r\n",
    "5 \xE2\x84\xAA (\xE2\x84\xAA" "elvin) and Kk\nkelvin KELVIN\n",
    "e\xCC\x81" "cole \xC3\x89" "cole \xC3\xA9" "cole E\xCC\x81" "COLE\n",
    "a \xCE\xA3\r\nb\r\n\xCE\xA3\xCE\xA3 x\xCE\xA3",
    "System system SYSTEM\nsystems\n",
    "\xF0\x9F\x98\x80 system \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC7\x84 \xC7\x85 \xC7\x86 SYSTEM\n",
};
const std::vector<std::string> kQueries = {
    "system", "SYSTEM", "\xCF\x83", "\xCF\x82", "\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
    "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "i", "I", "\xC4\xB0",
    "i\xCC\x87", "\xCC\x87x", "ist", "istanbul", "\xC4\xB0stanbul", "k", "K", "kelvin", "\xE2\x84\xAA" "elvin",
    "\xC3\x9F", "\xE1\xBA\x9E", "ss", "stra\xC3\x9F" "e", "GRO\xE1\xBA\x9E", "\xC3\xA9", "e", "\xCC\x81",
    "\xC3\xA9" "cole", "E\xCC\x81" "cole", "\xC7\x86", "\xC7\x85", " ", "x\r", "a \xCF\x83", "\xF0\x9F\x98\x80 s",
};

using Spans = std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, std::size_t>>;

Spans spans(const std::vector<dravo::fs::TextMatch>& found) {
  Spans out;
  for (const auto& m : found) out.emplace_back(m.line_number, m.line_begin, m.line_end, m.start16, m.end16);
  return out;
}

TEST(StoredSearch, LooksAheadWithoutChangingAnyMatch) {
  std::vector<std::string> texts = kTricky;
  std::string all;
  for (const std::string& t : kTricky) all += t + "\n";
  texts.push_back(all);
  for (const std::string& text : texts) {
    for (const std::string& query : kQueries) {
      for (bool cs : {true, false}) {
        dravo::fs::Scratch a, b;
        std::vector<dravo::fs::TextMatch> expected, got;
        dravo::fs::find_matches(text, dravo::fs::ascii_prefix(text) == text.size(), dravo::fs::Needle(query, cs), a,
                                expected);
        dravo::fs::StoredSearch(query, cs).search(text, b, got);
        EXPECT_EQ(spans(got), spans(expected)) << "query '" << query << "' cs=" << cs << " in:\n" << text;
      }
    }
  }
}

TEST(StoredSearch, KeepsTheFullLowerCaseRules) {
  const std::string sigma = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", sigma_a = sigma + "\xCE\x91";  // ΟΔΟΣ, ΟΔΟΣΑ
  const TextCase cases[] = {
      {"final capital sigma lowers to final sigma", sigma, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", false, {{1, sigma, 0, 4}}},
      {"capital sigma before a letter is not final", sigma_a, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", false, {}},
      {"and lowers to sigma", sigma_a, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false, {{1, sigma_a, 0, 4}}},
      {"dotted I keeps its dot", "\xC4\xB0stanbul", "istanbul", false, {}},
      {"after the dotted I", "\xC4\xB0stanbul", "STANBUL", false, {{1, "\xC4\xB0stanbul", 1, 8}}},
      {"dotted I lowered covers the character", "\xC4\xB0x", "i\xCC\x87X", false, {{1, "\xC4\xB0x", 0, 2}}},
      {"lengths change before the match", "\xC4\xB0\xC4\xB0x \xE2\x84\xAAx", "X",
       false, {{1, "\xC4\xB0\xC4\xB0x \xE2\x84\xAAx", 2, 3}, {1, "\xC4\xB0\xC4\xB0x \xE2\x84\xAAx", 5, 6}}},
      {"Kelvin sign in a word", "\xE2\x84\xAA" "elvin", "KELVIN", false, {{1, "\xE2\x84\xAA" "elvin", 0, 6}}},
      {"sharp s is not ss", "Stra\xC3\x9F" "e", "STRASSE", false, {}},
      {"capital sharp s lowers to sharp s", "Stra\xC3\x9F" "e", "STRA\xE1\xBA\x9E" "E", false,
       {{1, "Stra\xC3\x9F" "e", 0, 6}}},
      {"combining accent is not the composed letter", "e\xCC\x81" "cole", "\xC3\xA9" "cole", false, {}},
      {"combining accent matched as written", "E\xCC\x81" "COLE", "e\xCC\x81" "cole", false,
       {{1, "E\xCC\x81" "COLE", 0, 6}}},
  };
  for (const TextCase& c : cases) EXPECT_EQ(search_text(c.text, c.query, c.case_sensitive), c.expected) << c.what;
}

TEST(StoredSearch, SkipsInvalidUtf8WhereverItIs) {
  Vault v;
  const std::string line = "needle \xCF\x83\n";
  v.file("valid.md", line);
  v.file("far.md", line + std::string(5000, 'x') + "\xFF\n");
  v.file("near.md", "\xC3" + line);
  v.file("truncated.md", "needle \xCF\x83\xCE");
  v.file("surrogate.md", line + "\xED\xA0\x80\n");
  for (auto [query, cs] : {std::pair{"needle", true}, {"NEEDLE", false}, {"\xCE\xA3", false}, {"E \xCF\x83", false}}) {
    auto results = dravo::fs::search_vault(v.root(), query, cs);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u) << query;
    EXPECT_EQ(results->front().file_name, "valid.md") << query;
  }
}

TEST(SearchVault, WalksMarkdownSkippingHiddenAssetsAndPackages) {
  Vault v;
  for (const char* f : {"top.md", "sub/deep/d.md", ".private.md", "Notes.MD", "x.txt", ".git/g.md", "assets/a.md",
                        "node_modules/n.md", "sub/assets/s.md", "sub/.obsidian/o.md", "\xC3\x9C" "ber/\xE6\x97\xA5.md"}) {
    v.file(f, "needle\n");
  }
  v.file("bad.md", "needle \xff\n");
  v.file("crlf.md", "x\r\nNeedle\r\n");
  v.file("none.md", "nothing here\n");

  auto results = dravo::fs::search_vault(v.root(), "NEEDLE", false);
  ASSERT_TRUE(results);
  std::vector<std::string> paths;
  for (const auto& r : *results) {
    paths.push_back(r.file_path);
    EXPECT_EQ(r.file_name, utf8(from_utf8(r.file_path).filename()));
  }
  EXPECT_EQ(sorted(paths), sorted({v.path(".private.md"), v.path("crlf.md"), v.path("sub/deep/d.md"),
                                   v.path("top.md"), v.path("\xC3\x9C" "ber/\xE6\x97\xA5.md")}));
  auto crlf = std::find_if(results->begin(), results->end(), [](const auto& r) { return r.file_name == "crlf.md"; });
  ASSERT_NE(crlf, results->end());
  ASSERT_EQ(crlf->matches.size(), 1u);
  EXPECT_EQ(crlf->matches[0].line_number, 2u);
  EXPECT_EQ(crlf->matches[0].line_text, "Needle");
}

TEST(SearchVault, EmptyQueryAndMissingFolder) {
  Vault v;
  v.file("f.md", "x");
  auto empty = dravo::fs::search_vault(v.path("missing"), "", true);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(dravo::fs::search_vault(v.path("missing"), "x", true).error(), "Not a directory: " + v.path("missing"));
  EXPECT_EQ(dravo::fs::search_vault(v.path("f.md"), "x", true).error(), "Not a directory: " + v.path("f.md"));
}

TEST(SearchVault, AnswersJsonRecords) {
  Vault v;
  v.file("sub/a 'q'.md", "x\ty x\nno\nx");
  std::string path;
  for (char c : v.path("sub/a 'q'.md")) {
    if (c == '\\') path.push_back('\\');
    path.push_back(c);
  }
  const std::string head = R"({"file_path":")" + path + R"(","file_name":"a 'q'.md")";
  auto json = dravo::fs::search_vault_json(v.root(), "x", true);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, "[" + head + ",\"matches\":[" +
                       head + R"(,"line_number":1,"line_text":"x\ty x","match_start":0,"match_end":1},)" +
                       head + R"(,"line_number":1,"line_text":"x\ty x","match_start":4,"match_end":5},)" +
                       head + R"(,"line_number":3,"line_text":"x","match_start":0,"match_end":1}]}])");
  EXPECT_EQ(*dravo::fs::search_vault_json(v.root(), "absent", true), "[]");
  EXPECT_EQ(*dravo::fs::search_vault_json(v.path("missing"), "", true), "[]");
  EXPECT_EQ(dravo::fs::search_vault_json(v.path("missing"), "x", true).error(), "Not a directory: " + v.path("missing"));
}

TEST(FindBibFiles, WalksEveryFolderForBibFiles) {
  Vault v;
  for (const char* f : {"refs.bib", ".hidden/sub/refs.bib", "assets/a.bib", "node_modules/n.bib", "refs.BIB",
                        ".bib", "x.md", "other/z.bib", "\xC3\xA9/\xC3\xA9.bib"}) {
    v.file(f, "@misc{k,}");
  }
  auto found = dravo::fs::find_bib_files(v.root());
  ASSERT_TRUE(found);
  EXPECT_EQ(sorted(*found), sorted({v.path(".hidden/sub/refs.bib"), v.path("assets/a.bib"), v.path("node_modules/n.bib"),
                                    v.path("other/z.bib"), v.path("refs.bib"), v.path("\xC3\xA9/\xC3\xA9.bib")}));
  EXPECT_EQ(dravo::fs::find_bib_files(v.path("x.md")).error(), "Not a directory: " + v.path("x.md"));
  EXPECT_EQ(dravo::fs::find_bib_files(v.path("missing")).error(), "Not a directory: " + v.path("missing"));
}

// The answer is written in pieces of reserved memory: whatever the piece size, where a piece
// ends (inside a record, an escape or a file) nothing is lost or repeated, and an answer of one
// piece, small or over a MB, comes out the same.
TEST(SearchJsonWriter, GivesTheSameAnswerWhateverThePieceSize) {
  const std::string long_line = std::string(1'500'000, 'y') + "x";
  struct File {
    std::string path, name, text;
    std::vector<dravo::fs::TextMatch> matches;
  };
  const std::vector<std::vector<File>> answers = {
      {{"/v/a \"q\".md", "a \"q\".md", "x\ty x\nno", {{1, 0, 5, 0, 1}, {1, 0, 5, 4, 5}}},
       {"/v/b.md", "b.md", "\xC3\xA9x\r\n", {{1, 0, 3, 1, 2}}}},
      {{"/v/long.md", "long.md", long_line, {{1, 0, long_line.size(), 1'500'000, 1'500'001}}}},
  };
  for (const auto& files : answers) {
    auto write = [&](std::size_t piece) {
      dravo::fs::SearchJsonWriter writer(piece);
      for (const File& f : files) writer.add(f.path, f.name, f.text, f.matches);
      return writer.finish();
    };
    const std::string whole = write(dravo::fs::SearchJsonWriter::kPiece);
    EXPECT_TRUE(whole.starts_with(R"([{"file_path":"/v/)") && whole.ends_with("}]}]")) << whole.substr(0, 100);
    for (std::size_t piece : {1, 2, 7, 64, 4096}) EXPECT_TRUE(write(piece) == whole) << "piece " << piece;
  }
  EXPECT_EQ(dravo::fs::SearchJsonWriter(1).finish(), "[]");
}

// The byte search behind every match, against the standard one: needles of one, two and more
// bytes, at the start, at the end, across the sixteen-byte steps, near misses that share only
// the first or the last byte, and from every starting place.
TEST(FindBytes, FindsWhatStringViewFinds) {
  std::string hay;
  for (int i = 0; i < 7; ++i) hay += "\xCE\x9F\xCE\xA3 sys\xC4\xB0 systxm system\xCE\xA3";
  hay += "abcabcabd";
  const std::vector<std::string> needles = {"s", "\xCE\xA3", "\xC4\xB0", "system", "systxm", "abd", "abc",
                                            "m\xCE", "\xCE\x9F\xCE\xA3 sys\xC4\xB0 systxm", "zz", hay, hay + "x"};
  for (const std::string& nd : needles) {
    for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
      const std::size_t want = from > hay.size() ? std::string_view::npos : std::string_view(hay).find(nd, from);
      ASSERT_EQ(dravo::fs::find_bytes(hay, from, nd), want) << "'" << nd << "' from " << from;
    }
  }
}

TEST(LowerFull, RecordsOnlyLengthChanges) {
  std::string out;
  std::vector<dravo::fs::LengthChange> changes;
  dravo::fs::lower_full("A\xC3\x89\xC4\xB0\xE2\x84\xAA" "B", out, &changes);
  EXPECT_EQ(out, "a\xC3\xA9i\xCC\x87kb");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].src, 3u);  // İ: 2 bytes became 3
  EXPECT_EQ(changes[0].dst_len, 3u);
  EXPECT_EQ(changes[1].src, 5u);  // K: 3 bytes became 1
  EXPECT_EQ(changes[1].dst_len, 1u);
}

}  // namespace

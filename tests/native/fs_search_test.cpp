// Vault text search and bibliography discovery on Linux: links, and the lowering checked against
// ICU. The cases both systems share are in tests/shared/fs_search_cases_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "commands/fs_search.hpp"
#include "commands/fs_search_probe.hpp"
#include "commands/fs_search_text.hpp"
#include "test_support.hpp"

namespace {

using dravo::test::TempDir;
using dravo::test::write_text;
namespace stdfs = std::filesystem;

TEST(StoredSearch, FindsEveryCharacterThatLowersToAnother) {
  auto sources = [](const char* c) {
    auto s = dravo::fs::lowering_sources(c);
    std::sort(s.begin(), s.end());
    return s;
  };
  EXPECT_EQ(sources("k"), (std::vector<std::string>{"K", "k", "\xE2\x84\xAA"}));
  EXPECT_EQ(sources("\xCC\x87"), (std::vector<std::string>{"\xC4\xB0", "\xCC\x87"}));
  EXPECT_EQ(sources("\xCF\x82"), (std::vector<std::string>{"\xCE\xA3", "\xCF\x82"}));
  EXPECT_EQ(sources("\xC3\x9F"), (std::vector<std::string>{"\xC3\x9F", "\xE1\xBA\x9E"}));
  // The table of sources is built from the characters ICU says change when lowered: every
  // character the search lowers to something else must be among them.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    char bytes[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, c);
    std::string self(bytes, static_cast<std::size_t>(n)), lowered;
    dravo::fs::lower_full(self, lowered, nullptr);
    if (lowered != self) {
      EXPECT_TRUE(u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) << std::hex << c;
    }
  }
}

TEST(SearchVaultOnLinux, FollowsLinkedFoldersAndEndsCycles) {
  TempDir v;
  for (const char* f : {"top.md", "sub/deep/d.md", ".private.md", "Notes.MD", "x.txt", ".git/g.md", "assets/a.md",
                        "node_modules/n.md", "sub/assets/s.md"}) {
    write_text(v / f, "needle\n");
  }
  write_text(v / "bad.md", "needle \xff\n");
  stdfs::create_directory_symlink(v / "sub/deep", v / "linked");
  stdfs::create_directory_symlink(v.path(), v / "sub/deep/loop");  // a cycle of links ends

  auto results = dravo::fs::search_vault(v.path(), "NEEDLE", false);
  ASSERT_TRUE(results);
  std::vector<std::string> paths;
  for (const auto& r : *results) {
    paths.push_back(r.file_path);
    EXPECT_EQ(r.file_path, v.path() + "/" + (r.file_path.substr(v.path().size() + 1)));
    EXPECT_EQ(r.file_name, stdfs::path(r.file_path).filename().string());
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{v / ".private.md", v / "linked/d.md", v / "sub/deep/d.md", v / "top.md"}));
}

TEST(FindBibFilesOnLinux, CountsLinkedFilesButNotLinkedFolders) {
  TempDir v;
  for (const char* f : {"refs.bib", ".hidden/sub/refs.bib", "assets/a.bib", "node_modules/n.bib", "refs.BIB",
                        ".bib", "x.md", "other/z.bib"}) {
    write_text(v / f, "@misc{k,}");
  }
  stdfs::create_directory_symlink(v / "other", v / "linked");
  stdfs::create_symlink(v / "refs.bib", v / "alias.bib");
  auto found = dravo::fs::find_bib_files(v.path());
  ASSERT_TRUE(found);
  std::vector<std::string> paths = *found;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{v / ".hidden/sub/refs.bib", v / "alias.bib", v / "assets/a.bib",
                                             v / "node_modules/n.bib", v / "other/z.bib", v / "refs.bib"}));
  EXPECT_EQ(dravo::fs::find_bib_files(v / "x.md").error(), "Not a directory: " + v / "x.md");
}

}  // namespace

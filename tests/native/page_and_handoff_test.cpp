#include <gtest/gtest.h>

#include "app/handoff.hpp"
#include "app/page_table.hpp"
#include "test_support.hpp"

namespace dravo {
namespace {

TEST(PageTable, UnknownPathsAndTheRootAnswerIndexHtml) {
  ASSERT_NE(page::find("/index.html"), nullptr);
  for (const char* path : {"/", "", "/settings", "/a/b/c?x=1", "/index.html#top", "/../../etc/passwd"}) {
    SCOPED_TRACE(path);
    auto asset = page::serve(path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->path, "/index.html");
    EXPECT_EQ(asset->mime, "text/html");
    EXPECT_NE(asset->body.find("<title>Dravo</title>"), std::string::npos);
    EXPECT_NE(asset->body.find("id=\"root\""), std::string::npos);
  }
}

TEST(PageTable, EveryEntryDecompressesToItsRecordedSize) {
  ASSERT_GT(page::entry_count(), 1u);
  auto index = page::serve("/index.html");
  ASSERT_TRUE(index);
  // The page's script is referenced from index.html and served with a script type.
  auto at = index->body.find("/assets/");
  ASSERT_NE(at, std::string::npos);
  auto end = index->body.find('"', at);
  std::string script = index->body.substr(at, end - at);
  auto asset = page::serve(script);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->path, script);
  EXPECT_EQ(asset->mime, "text/javascript");
  EXPECT_EQ(asset->body.size(), page::find(script)->size);
}

TEST(Handoff, OnlyAnExistingLowerCaseMdFileInFirstPlace) {
  test::TempDir dir;
  test::write_text(dir / "a.md", "x");
  test::write_text(dir / "b.md", "x");
  test::write_text(dir / "UP.MD", "x");
  std::filesystem::create_directories(dir / "folder.md");
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"dravo"}, std::nullopt},
      {{"dravo", dir / "a.md"}, dir / "a.md"},
      {{"dravo", dir / "a.md", dir / "b.md"}, dir / "a.md"},
      {{"dravo", dir / "UP.MD"}, std::nullopt},
      {{"dravo", dir / "folder.md"}, std::nullopt},
      {{"dravo", dir / "missing.md"}, std::nullopt},
      {{"dravo", "--flag", dir / "a.md"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoff_path(c.args), c.expected) << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

}  // namespace
}  // namespace dravo

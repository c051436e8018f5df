// Folder walks over trees deeper than the limit of open files allows descriptors for.

#include "commands/fs_walk.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge/json.hpp"
#include "commands/fs_list.hpp"
#include "commands/fs_search.hpp"
#include "test_support.hpp"

namespace dravo::fs {
namespace {

using test::TempDir;
namespace stdfs = std::filesystem;

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(stdfs::directory_iterator("/proc/self/fd"), stdfs::directory_iterator()));
}

// 1,100 levels under a limit of 1,024 open files; and a tree whose paths are longer than
// PATH_MAX, which only descriptors can reach.
TEST(DeepTree, EveryWalkFindsTheDeepestFilesUnderALowLimitOfOpenFiles) {
  struct Case {
    std::size_t levels;
    const char* name;
  };
  for (const Case& c : {Case{1100, "d"}, Case{180, "a-folder-with-a-long-name"}}) {
    SCOPED_TRACE(c.levels);
    TempDir t;
    const std::string vault = t / "vault";
    stdfs::create_directories(vault);
    const std::string deepest = test::make_deep_tree(vault, c.levels, c.name,
                                                     {{"note.md", "a needle in the deep"}, {"refs.bib", "@misc{k,}"}});
    test::OpenFileLimit limit(1024);

    auto listed = list_vault(vault);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_NE(listed->find(R"("name":"note.md","path":)" + json::quote(deepest + "/note.md")), std::string::npos);

    auto found = search_vault(vault, "needle", true);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].file_path, deepest + "/note.md");

    auto bibs = find_bib_files(vault);
    ASSERT_TRUE(bibs) << bibs.error();
    EXPECT_EQ(*bibs, std::vector<std::string>{deepest + "/refs.bib"});

    auto copied = copy_directory(vault, t / "copy");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(test::read_deep(t / "copy", c.levels, c.name, "note.md"), "a needle in the deep");
  }
}

TEST(FolderChain, HoldsFewDescriptorsAndReopensOnlyTheSameFolder) {
  TempDir t;
  const std::size_t levels = FolderChain::kMaxOpen * 3;
  test::make_deep_tree(t.path(), levels, "d", {});
  const std::size_t before = open_descriptors();
  FolderChain chain(t.path(), true);
  ASSERT_EQ(chain.root_error(), 0);
  std::vector<FolderId> ids{chain.id()};
  for (std::size_t i = 0; i < levels; ++i) {
    ASSERT_EQ(chain.enter("d", false), 0) << i;
    ids.push_back(chain.id());
    EXPECT_LE(open_descriptors(), before + FolderChain::kMaxOpen);
  }
  EXPECT_EQ(chain.enter("missing", false), ENOENT);
  EXPECT_EQ(chain.depth(), levels);

  // Back up to a level whose descriptor was closed: it is opened again from the root.
  while (chain.depth() > 2) chain.leave();
  ASSERT_GE(chain.fd(), 0);
  EXPECT_EQ(chain.id(), ids[2]);
  std::vector<Entry> entries;
  ASSERT_EQ(read_folder(chain.fd(), entries), 0);
  ASSERT_EQ(entries.size(), 1u);

  // A folder replaced meanwhile is gone for the walk, never read in the other one's place.
  ASSERT_EQ(chain.enter("d", false), 0);
  for (std::size_t i = 0; i < FolderChain::kMaxOpen + 2; ++i) ASSERT_EQ(chain.enter("d", false), 0);
  while (chain.depth() > 3) chain.leave();
  stdfs::rename(t / "d/d", t / "d/moved");
  test::make_deep_tree(t / "d", 2, "d", {});
  EXPECT_EQ(chain.fd(), -1);
  EXPECT_NE(chain.enter("d", false), 0);
}

TEST(FolderChain, NoticesALinkLeadingBackUp) {
  TempDir t;
  stdfs::create_directories(t / "a/b");
  stdfs::create_directory_symlink(t / "a", t / "a/b/up");
  FolderChain chain(t.path(), true);
  ASSERT_EQ(chain.enter("a", false), 0);
  ASSERT_EQ(chain.enter("b", false), 0);
  EXPECT_FALSE(chain.loops());
  EXPECT_NE(chain.enter("up", false), 0) << "a link is refused unless followed";
  ASSERT_EQ(chain.enter("up", true), 0);
  EXPECT_TRUE(chain.loops());
}

}  // namespace
}  // namespace dravo::fs

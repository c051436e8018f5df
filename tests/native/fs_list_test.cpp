// Listing the vault tree, listing subfolders and copying a folder tree, on real folders.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "commands/fs_list.hpp"
#include "test_support.hpp"

namespace {

using dravo::test::TempDir;
using dravo::test::write_text;
namespace stdfs = std::filesystem;

// Builds the JSON expected for a file: name, joined path, is_dir false and null children. Names
// are pasted in unescaped, so only names that need no JSON escaping fit.
std::string file_entry(const std::string& dir, const std::string& name) {
  return R"({"name":")" + name + R"(","path":")" + dir + "/" + name + R"(","is_dir":false,"children":null})";
}

// Same shape for a folder, with children given as already joined entries.
std::string dir_entry(const std::string& dir, const std::string& name, const std::string& children) {
  return R"({"name":")" + name + R"(","path":")" + dir + "/" + name + R"(","is_dir":true,"children":[)" +
         children + "]}";
}

TEST(ListVault, OrdersByBytesAndKeepsOnlyMarkdownAndEmptyFolders) {
  TempDir v;
  // Only lowercase ".md" files count, and hidden entries and node_modules are skipped at any
  // depth. In the expected list assets and pkg are absent, while empty and keep, which hold no
  // visible entries, appear with no children.
  for (const char* f : {"Notes.md", "a.md", "readme.txt", "B/c.md", ".git/HEAD.md", "assets/x.png",
                        "Upper.MD", ".md", "keep/.gitkeep", "pkg/node_modules/lib/x.md", "node_modules/y.md",
                        "deep/1/2/z.md", "deep/1/img.png", "10.md", "9.md"}) {
    write_text(v / f, "x");
  }
  stdfs::create_directory(v / "empty");
  stdfs::create_directory_symlink(v / "B", v / "linked");       // a link to a folder is not entered
  stdfs::create_directory_symlink(v / "B", v / "linked.md");    // ...and counts as a file by its name

  auto listed = dravo::fs::list_vault(v.path());
  ASSERT_TRUE(listed) << listed.error();
  const std::string& p = v.path();
  // The order is by raw bytes: digits before uppercase before lowercase, so "10.md" comes before
  // "9.md".
  std::string expected =
      "[" + file_entry(p, "10.md") + "," + file_entry(p, "9.md") + "," +
      dir_entry(p, "B", file_entry(p + "/B", "c.md")) + "," + file_entry(p, "Notes.md") + "," +
      file_entry(p, "a.md") + "," +
      dir_entry(p, "deep", dir_entry(p + "/deep", "1", dir_entry(p + "/deep/1", "2", file_entry(p + "/deep/1/2", "z.md")))) +
      "," + dir_entry(p, "empty", "") + "," + dir_entry(p, "keep", "") + "," + file_entry(p, "linked.md") + "]";
  EXPECT_EQ(*listed, expected);
}

TEST(ListVault, TrailingSeparatorIsNotDoubledAndBadNamesAreReplaced) {
  TempDir v;
  write_text(v / "bad\xff.md", "x");
  auto listed = dravo::fs::list_vault(v.path() + "/");
  ASSERT_TRUE(listed);
  // The vault was passed with a trailing slash, yet paths hold a single separator, and the invalid
  // byte in the name becomes a fixed valid sequence.
  EXPECT_EQ(*listed, "[" + file_entry(v.path(), "bad\xEF\xBF\xBD.md") + "]");
}

TEST(ListVault, AnUnreadableVaultIsAMessage) {
  TempDir v;
  write_text(v / "file.md", "x");
  // A missing path and a regular file are both refused with the same prefix.
  for (const std::string& path : {v / "missing", v / "file.md"}) {
    auto listed = dravo::fs::list_vault(path);
    ASSERT_FALSE(listed) << path;
    EXPECT_TRUE(listed.error().starts_with("Cannot read directory '" + path + "': ")) << listed.error();
  }
}

TEST(ListSubdirs, ListsFoldersOnlyIncludingHiddenOnesByName) {
  TempDir v;
  for (const char* f : {"b/x", ".cloud/x", "A/x", "file.txt"}) write_text(v / f, "x");
  stdfs::create_directory_symlink(v / "b", v / "link");
  auto listed = dravo::fs::list_subdirs(v.path());
  ASSERT_TRUE(listed);
  const std::string& p = v.path();
  // Pairs of name and path in byte order, hidden ".cloud" included; the file and the link to b are
  // left out.
  EXPECT_EQ(*listed, R"([[".cloud",")" + p + R"(/.cloud"],["A",")" + p + R"(/A"],["b",")" + p + R"(/b"]])");

  EXPECT_EQ(*dravo::fs::list_subdirs(v / "A"), "[]");
  EXPECT_EQ(*dravo::fs::list_subdirs(v / "link"), R"([])");  // a link to a folder is a folder
  EXPECT_EQ(dravo::fs::list_subdirs(v / "file.txt").error(), "Not a directory: " + v / "file.txt");
  EXPECT_EQ(dravo::fs::list_subdirs(v / "none").error(), "Not a directory: " + v / "none");
}

TEST(CopyDirectory, CopiesEverythingAndCreatesTheParent) {
  TempDir src, out;
  // Unlike list_vault, copying keeps hidden folders, node_modules and non-markdown files.
  for (const char* f : {"a.md", ".hidden/h.txt", "node_modules/m/i.js", "assets/p.png", "deep/er/f.bin"}) {
    write_text(src / f, std::string("content of ") + f);
  }
  // dest already holds a.md, which is overwritten, and other.md, which is not in the source and
  // must survive.
  write_text(out / "parent/dest/a.md", "old");
  write_text(out / "parent/dest/other.md", "mine");
  std::string dest = out / "parent/dest";
  ASSERT_TRUE(dravo::fs::copy_directory(src.path(), dest));
  for (const char* f : {"a.md", ".hidden/h.txt", "node_modules/m/i.js", "assets/p.png", "deep/er/f.bin"}) {
    EXPECT_EQ(dravo::test::read_text(dest + "/" + f), std::string("content of ") + f) << f;
  }
  EXPECT_EQ(dravo::test::read_text(dest + "/other.md"), "mine");

  // Every missing ancestor of the destination is created.
  std::string fresh = out / "new/parent/copy";
  ASSERT_TRUE(dravo::fs::copy_directory(src.path(), fresh));
  EXPECT_TRUE(stdfs::exists(fresh + "/deep/er/f.bin"));
}

TEST(CopyDirectory, StopsAtTheFirstFailureKeepingWhatWasCopied) {
  TempDir src, out;
  write_text(src / "sub/a.md", "a");
  // A link leading nowhere cannot be read.
  stdfs::create_symlink(src / "missing.md", src / "sub/zlink");
  auto copied = dravo::fs::copy_directory(src.path(), out / "d");
  ASSERT_FALSE(copied);
  // The message names both the source and the destination path of the entry that failed.
  EXPECT_TRUE(copied.error().starts_with("Failed to copy '" + src / "sub/zlink" + "' -> '" + out / "d/sub/zlink" + "': "))
      << copied.error();
  EXPECT_TRUE(stdfs::is_directory(out / "d/sub"));  // made before the failure, and kept
}

TEST(CopyDirectory, Messages) {
  TempDir t;
  write_text(t / "file", "x");
  write_text(t / "src/a.md", "x");
  // A file and a missing path are both refused as sources; a parent that would sit below a file
  // cannot be made; a destination that is a file cannot become a folder.
  EXPECT_EQ(dravo::fs::copy_directory(t / "file", t / "d").error(), "Source is not a directory: " + t / "file");
  EXPECT_EQ(dravo::fs::copy_directory(t / "missing", t / "d").error(), "Source is not a directory: " + t / "missing");
  auto parent = dravo::fs::copy_directory(t / "src", t / "file/sub/d");
  ASSERT_FALSE(parent);
  EXPECT_TRUE(parent.error().starts_with("Failed to create parent directory '" + t / "file/sub" + "': ")) << parent.error();
  auto dest = dravo::fs::copy_directory(t / "src", t / "file");
  ASSERT_FALSE(dest);
  EXPECT_TRUE(dest.error().starts_with("Failed to create directory '" + t / "file" + "': ")) << dest.error();
}

TEST(ParentFolder, FollowsPathComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", ""}, {"b", ""}, {"a//b", "a"}};
  for (auto [path, parent] : cases) EXPECT_EQ(dravo::fs::parent_folder(path), parent) << path;
}

}  // namespace

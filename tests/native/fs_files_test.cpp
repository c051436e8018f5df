/*
 * Exercises the file commands on a fresh temporary folder per test: reading text and bytes,
 * writing, creating, renaming and deleting files, and creating folders. Each test builds its files
 * with the helpers, calls one command per case, and checks both the returned value or error text
 * and what is left on disk afterwards. Error texts are pinned either exactly or as a prefix, where
 * rfind(prefix, 0) == 0 means the text starts with it.
 */
#include "commands/fs_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.hpp"

namespace dravo::fs {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;
namespace stdfs = std::filesystem;

// Counts only the direct entries of dir, hidden ones included.
std::size_t entries_in(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

TEST(ReadFile, KeepsBytesExactlyAndRefusesInvalidUtf8) {
  TempDir dir;
  const std::string text = "\xEF\xBB\xBFline one\r\nline two\rthree\n";
  write_text(dir / "bom.md", text);
  write_text(dir / "utf16.md", std::string("\xFF\xFEh\0i\0", 6));

  // The leading prefix bytes and all three kinds of line ending come back unchanged, so read_file
  // does no newline conversion.
  auto read = read_file(dir / "bom.md");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);

  // read_file refuses this content as text, while read_file_bytes returns all six bytes.
  auto utf16 = read_file(dir / "utf16.md");
  ASSERT_FALSE(utf16);
  EXPECT_EQ(utf16.error().rfind("Failed to read file '" + (dir / "utf16.md") + "': ", 0), 0u) << utf16.error();
  auto bytes = read_file_bytes(dir / "utf16.md");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 6u);

  // A missing path and a folder fail for both readers.
  for (const std::string& path : {dir / "missing.md", dir.path()}) {
    auto missing = read_file(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Failed to read file '" + path + "': ", 0), 0u);
    EXPECT_FALSE(read_file_bytes(path));
  }
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("pipe.md", (dir / "to-pipe.md").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "device.md").c_str()), 0);
  write_text(dir / "real.md", "text");
  ASSERT_EQ(::symlink("real.md", (dir / "to-real.md").c_str()), 0);

  test::HangGuard guard(60);  // opening a FIFO for reading waits for a writer that never comes
  // All three are refused with the same exact text, links judged by their targets, while a link to
  // a regular file still reads through.
  for (const char* name : {"pipe.md", "to-pipe.md", "device.md"}) {
    SCOPED_TRACE(name);
    const std::string expected = "Failed to read file '" + (dir / name) + "': Not a regular file";
    auto text = read_file(dir / name);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), expected);
    auto bytes = read_file_bytes(dir / name);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), expected);
  }
  auto linked = read_file(dir / "to-real.md");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(*linked, "text");
}

TEST(WriteFile, APathThatCanOnlyNameAFolderFailsBeforeCreatingAnything) {
  TempDir dir;
  stdfs::create_directories(dir / "folder");
  // Each path ends in a separator, "." or "..", so it can only name a folder; the call must fail
  // before the missing folder "new" is made.
  const std::string cases[] = {dir / "new/", dir / "new/sub/", dir / "new//", dir / "new/.", dir / "new/..",
                               dir / "folder/"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    for (bool create : {false, true}) {
      auto r = create ? create_file(path) : write_file(path, "text");
      ASSERT_FALSE(r);
      // For an existing folder, create_file answers with its existing-file message instead.
      if (create && path == dir / "folder/") {
        EXPECT_EQ(r.error(), "File already exists: " + path);
      } else {
        EXPECT_EQ(r.error(), "Failed to write file '" + path + "': " + error_text(EISDIR));
      }
      EXPECT_FALSE(stdfs::exists(dir / "new")) << "no stray folder";
    }
  }
  EXPECT_EQ(entries_in(dir / "folder"), 0u);
}

TEST(WriteFile, CreatesFoldersReplacesAndEmpties) {
  TempDir dir;
  const std::string deep = dir / "a/b/c/note.md";
  ASSERT_TRUE(write_file(deep, "hello"));
  EXPECT_EQ(read_text(deep), "hello");
  ASSERT_TRUE(write_file(deep, "second, longer content"));
  EXPECT_EQ(read_text(deep), "second, longer content");
  // The empty write after a longer one must leave zero bytes, so no earlier content survives.
  ASSERT_TRUE(write_file(deep, ""));
  EXPECT_EQ(stdfs::file_size(deep), 0u);
  EXPECT_EQ(entries_in(dir / "a/b/c"), 1u) << "no temporary file may be left behind";
}

TEST(WriteFile, KeepsModeAndWritesThroughLinks) {
  TempDir dir;
  const std::string real = dir / "real.md";
  write_text(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.md", (dir / "link.md").c_str()), 0);

  // Writing through the link changes the target's text, keeps the link a link, and keeps the
  // target's 0640 mode.
  ASSERT_TRUE(write_file(dir / "link.md", "new"));
  EXPECT_EQ(read_text(real), "new");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link must stay a link";
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriteFile, Failures) {
  TempDir dir;
  write_text(dir / "file", "x");
  stdfs::create_directories(dir / "folder");
  struct Case {
    std::string path;
    std::string prefix;
  };
  // A path below a regular file fails while making its folders; a folder as the target fails at
  // the write itself.
  const Case cases[] = {
      {dir / "file/child.md", "Failed to create directory: "},
      {dir / "folder", "Failed to write file '" + (dir / "folder") + "': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = write_file(c.path, "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
  }
  EXPECT_EQ(read_text(dir / "file"), "x");
}

TEST(WriteFile, RespectsReadOnlyFilesWhenNotPrivileged) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  TempDir dir;
  write_text(dir / "ro.md", "keep");
  // 0444 forbids writing even for the owner, so the write must fail and leave the old text.
  ASSERT_EQ(::chmod((dir / "ro.md").c_str(), 0444), 0);
  EXPECT_FALSE(write_file(dir / "ro.md", "lost"));
  EXPECT_EQ(read_text(dir / "ro.md"), "keep");
}

TEST(CreateFile, RefusesAnythingExistingAndCreatesFolders) {
  TempDir dir;
  write_text(dir / "exists.md", "content");
  stdfs::create_directories(dir / "folder");
  // A folder counts as existing too, with the same message.
  for (const std::string& path : {dir / "exists.md", dir / "folder"}) {
    auto r = create_file(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "File already exists: " + path);
  }
  EXPECT_EQ(read_text(dir / "exists.md"), "content");

  // Missing ancestors are created and the new file is empty.
  ASSERT_TRUE(create_file(dir / "new/sub/empty.md"));
  EXPECT_EQ(stdfs::file_size(dir / "new/sub/empty.md"), 0u);

  // A dangling link is not "something that exists": the file is created at its target.
  ASSERT_EQ(::symlink("target.md", (dir / "dangling.md").c_str()), 0);
  ASSERT_TRUE(create_file(dir / "dangling.md"));
  EXPECT_TRUE(stdfs::exists(dir / "target.md"));
}

TEST(RenameFile, ReplacesFilesAndReportsFailures) {
  TempDir dir;
  write_text(dir / "a.md", "A");
  write_text(dir / "b.md", "B");
  ASSERT_TRUE(rename_file(dir / "a.md", dir / "b.md"));
  EXPECT_EQ(read_text(dir / "b.md"), "A");
  EXPECT_FALSE(stdfs::exists(dir / "a.md"));

  stdfs::create_directories(dir / "full/inner");
  stdfs::create_directories(dir / "src");
  // The failures are a missing source, a target in a missing folder, and a folder renamed onto a
  // folder that is not empty; each message quotes both paths.
  const std::pair<std::string, std::string> failing[] = {
      {dir / "missing.md", dir / "x.md"},
      {dir / "b.md", dir / "no/such/folder/b.md"},
      {dir / "src", dir / "full"},
  };
  for (const auto& [from, to] : failing) {
    auto r = rename_file(from, to);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Failed to rename '" + from + "' to '" + to + "': ", 0), 0u) << r.error();
  }
}

TEST(DeleteFile, RemovesTreesFilesAndLinksButNotLinkTargets) {
  TempDir dir;
  write_text(dir / "tree/a/b.md", "x");
  write_text(dir / "keep/inside.md", "y");
  write_text(dir / "single.md", "z");
  // link points at keep, so deleting it must remove only the link.
  ASSERT_EQ(::symlink((dir / "keep").c_str(), (dir / "link").c_str()), 0);

  ASSERT_TRUE(delete_file(dir / "tree"));
  EXPECT_FALSE(stdfs::exists(dir / "tree"));
  ASSERT_TRUE(delete_file(dir / "single.md"));
  EXPECT_FALSE(stdfs::exists(dir / "single.md"));
  ASSERT_TRUE(delete_file(dir / "link"));
  EXPECT_FALSE(stdfs::is_symlink(dir / "link"));
  EXPECT_EQ(read_text(dir / "keep/inside.md"), "y");

  auto missing = delete_file(dir / "nothing.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to delete file '" + (dir / "nothing.md") + "': No such file or directory");
}

TEST(CreateFolder, CreatesAncestorsAcceptsExistingRefusesFiles) {
  TempDir dir;
  ASSERT_TRUE(create_folder(dir / "x/y/z"));
  EXPECT_TRUE(stdfs::is_directory(dir / "x/y/z"));
  // Creating a folder that already exists is accepted.
  EXPECT_TRUE(create_folder(dir / "x/y/z"));
  write_text(dir / "plain", "f");
  // A regular file, and a path below one, both fail with the folder message.
  for (const std::string& path : {dir / "plain", dir / "plain/below"}) {
    auto r = create_folder(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().rfind("Failed to create folder '" + path + "': ", 0), 0u) << r.error();
  }
}

}  // namespace
}  // namespace dravo::fs

// How write_file decides between replacing a file by rename and rewriting it in place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "commands/fs_files.hpp"
#include "test_support.hpp"

namespace dravo::fs {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;
namespace stdfs = std::filesystem;

struct stat stat_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

std::size_t entries_in(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

TEST(WriteFile, ASingleLinkedFileIsReplacedByRename) {
  TempDir dir;
  write_text(dir / "a.md", "old");
  ino_t before = stat_of(dir / "a.md").st_ino;
  ASSERT_TRUE(write_file(dir / "a.md", "new"));
  EXPECT_EQ(read_text(dir / "a.md"), "new");
  EXPECT_NE(stat_of(dir / "a.md").st_ino, before) << "a file of its own is replaced atomically";
}

TEST(WriteFile, AHardLinkedFileIsRewrittenInPlaceSoEveryNameSeesTheText) {
  TempDir dir;
  write_text(dir / "a.md", "the old text, rather long");
  ASSERT_EQ(::link((dir / "a.md").c_str(), (dir / "b.md").c_str()), 0);
  ino_t before = stat_of(dir / "a.md").st_ino;
  for (const char* text : {"new", "a longer text than the old one was", ""}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(write_file(dir / "a.md", text));
    EXPECT_EQ(read_text(dir / "a.md"), text);
    EXPECT_EQ(read_text(dir / "b.md"), text);
    EXPECT_EQ(stat_of(dir / "a.md").st_ino, before);
    EXPECT_EQ(stat_of(dir / "a.md").st_nlink, 2u);
  }
  EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file may be left behind";
}

// Each case is a file an ordinary user may write but could not replace by rename without
// changing it: the folder refuses new files, or the owner or group could not be given back.
TEST(WriteFile, WritesInPlaceWhereARenameWouldChangeTheFile) {
  const bool root = ::geteuid() == 0;
  const uid_t me = root ? test::kNobody : ::geteuid();
  const gid_t my_group = root ? test::kNobody : ::getegid();
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t file_owner;
    gid_t file_group;
    bool needs_root;  // only root can give a file to someone else
  };
  const Case cases[] = {
      {"folder not writable", 0555, me, my_group, false},
      {"owner cannot be kept", 0777, 0, 0, true},
      {"group cannot be kept", 0777, me, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "vault", file = dir / "vault/note.md";
    write_text(file, "old text");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    if (root) ASSERT_EQ(::chown(file.c_str(), c.file_owner, c.file_group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    struct stat before = stat_of(file);

    std::string error = test::run_unprivileged([&] {
      auto written = write_file(file, "new text");
      return written ? std::string() : written.error();
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(read_text(file), "new text");
    struct stat after = stat_of(file);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(entries_in(folder), 1u) << "no temporary file may be left behind";
  }
}

TEST(WriteFile, ALinkLoopOrSomethingThatIsNotAFileIsNeverReplaced) {
  TempDir dir;
  ASSERT_EQ(::symlink("b.md", (dir / "a.md").c_str()), 0);
  ASSERT_EQ(::symlink("a.md", (dir / "b.md").c_str()), 0);
  ASSERT_EQ(::symlink("self.md", (dir / "self.md").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string error;
    mode_t type;
  };
  const Case cases[] = {
      {dir / "a.md", std::strerror(ELOOP), S_IFLNK},
      {dir / "self.md", std::strerror(ELOOP), S_IFLNK},
      {dir / "pipe.md", "Not a regular file", S_IFIFO},
  };
  test::HangGuard guard(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (bool bytes : {false, true}) {
      auto written = write_file(c.path, bytes ? std::string_view("\x01\x02", 2) : "text");
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), "Failed to write file '" + c.path + "': " + c.error);
      EXPECT_EQ(stat_of(c.path).st_mode & S_IFMT, c.type) << "left as it was";
    }
  }
  EXPECT_EQ(entries_in(dir.path()), 4u) << "no temporary file may be left behind";
}

}  // namespace
}  // namespace dravo::fs

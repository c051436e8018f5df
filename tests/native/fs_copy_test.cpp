// copy_directory where the copy could destroy its own source or wait for ever.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "commands/fs_list.hpp"
#include "test_support.hpp"

namespace dravo::fs {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;
namespace stdfs = std::filesystem;

// Collects every path below root; the default iterator does not descend through links to folders.
std::set<std::string> tree_of(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) out.insert(e.path().string());
  return out;
}

TEST(CopyDirectory, RefusesToCopyAFolderOntoOrIntoItself) {
  TempDir t;
  const std::string src = t / "vault";
  write_text(src + "/a.md", "text of a");
  write_text(src + "/sub/b.md", "text of b");
  stdfs::create_directory_symlink(src, t / "alias");
  const std::set<std::string> before = tree_of(src);
  // Each destination names the source or a place inside it, through trailing or doubled
  // separators, a "./" step, a link to the source, a not-yet-existing subfolder, or a ".." that
  // leads back in.
  const std::string cases[] = {
      src,           src + "/",         src + "//",          t / "./vault",        t / "alias",
      src + "/sub",  src + "/new/copy", t / "alias/new",     src + "/sub/../copy", src + "/sub/",
  };
  for (const std::string& dest : cases) {
    SCOPED_TRACE(dest);
    auto copied = copy_directory(src, dest);
    ASSERT_FALSE(copied);
    // The message quotes the destination as passed, not its resolved form.
    EXPECT_EQ(copied.error(), "Cannot copy folder '" + src + "' into itself: '" + dest + "'");
    EXPECT_EQ(read_text(src + "/a.md"), "text of a");
    EXPECT_EQ(read_text(src + "/sub/b.md"), "text of b");
    EXPECT_EQ(tree_of(src), before) << "nothing is created inside the source";
  }
  // A sibling whose name merely begins with the source's is not inside it.
  ASSERT_TRUE(copy_directory(src, src + "-copy"));
  EXPECT_EQ(read_text(src + "-copy/sub/b.md"), "text of b");
}

// A target that is the source file under another name must not be emptied before it is read.
TEST(CopyDirectory, ATargetThatIsItsOwnSourceKeepsItsContent) {
  TempDir t;
  write_text(t / "src/hard.md", "hard-linked text");
  write_text(t / "src/soft.md", "symlinked text");
  write_text(t / "src/plain.md", "plain text");
  stdfs::create_directories(t / "dest");
  // dest/hard.md is a second name for the source file and dest/soft.md a link to it, so emptying
  // either target before reading would empty the source too.
  ASSERT_EQ(::link((t / "src/hard.md").c_str(), (t / "dest/hard.md").c_str()), 0);
  stdfs::create_symlink(t / "src/soft.md", t / "dest/soft.md");
  ASSERT_TRUE(copy_directory(t / "src", t / "dest"));
  EXPECT_EQ(read_text(t / "src/hard.md"), "hard-linked text");
  EXPECT_EQ(read_text(t / "src/soft.md"), "symlinked text");
  EXPECT_EQ(read_text(t / "dest/plain.md"), "plain text");
}

TEST(CopyDirectory, SkipsWhatIsNotARegularFileWithoutWaiting) {
  TempDir t;
  const std::string src = t / "src";
  write_text(src + "/a.md", "a");
  write_text(src + "/folder/b.md", "b");
  ASSERT_EQ(::mkfifo((src + "/pipe.md").c_str(), 0644), 0);
  stdfs::create_symlink(src + "/pipe.md", src + "/to-pipe.md");
  stdfs::create_directory_symlink(src + "/folder", src + "/to-folder");
  stdfs::create_symlink(src + "/a.md", src + "/to-a.md");
  // The socket is bound only to put a socket file in the source; addr is zeroed and the length
  // checked, so the copied path stays NUL-terminated.
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = src + "/socket";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  // The guard stays alive across the copy, which must pass over the FIFO, the link to it and the
  // socket instead of opening them.
  test::HangGuard guard(60);
  auto copied = copy_directory(src, t / "dest");
  ::close(sock);
  ASSERT_TRUE(copied) << copied.error();
  // The link to a.md arrives as a file holding a.md's text; the link to a folder, the FIFO, its
  // link and the socket are all absent.
  EXPECT_EQ(tree_of(t / "dest"), (std::set<std::string>{t / "dest/a.md", t / "dest/folder", t / "dest/folder/b.md",
                                                         t / "dest/to-a.md"}));
  EXPECT_EQ(read_text(t / "dest/to-a.md"), "a");
}

}  // namespace
}  // namespace dravo::fs

// The file commands on Windows, run under Wine: UTF-8 names over the wide API, bytes kept as
// written (CRLF, BOM), the atomic replace and its in-place fallback, names Windows reserves,
// long paths, drive-root paths, a rename that changes only letter case and files another program
// holds open.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "commands/fs_files.hpp"
#include "commands/fs_images.hpp"
#include "platform/win/paths.hpp"
#include "windows/win_test_support.hpp"

namespace dravo {
namespace {

using test::WinTempDir;

// Our temporary files are ".NAME.RANDOM.tmp". (Wine's own ReplaceFileW leaves "rfXXXX.tmp"
// files behind when it fails; Windows does not, and they are not ours to remove.)
bool has_temp_leftover(const std::string& dir) {
  auto names = test::names_in(dir);
  return std::ranges::any_of(names, [](const std::string& n) { return n.starts_with(".") && n.ends_with(".tmp"); });
}

TEST(WinPaths, SystemPathIsAbsoluteLongAndNormalised) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  const Case cases[] = {
      {"C:\\vault\\note.md", L"\\\\?\\C:\\vault\\note.md"},
      {"C:/vault/./sub/../note.md", L"\\\\?\\C:\\vault\\note.md"},
      {"C:\\", L"\\\\?\\C:\\"},
      {"\\\\server\\share\\vault\\a.md", L"\\\\?\\UNC\\server\\share\\vault\\a.md"},
      {"//server/share/vault/a.md", L"\\\\?\\UNC\\server\\share\\vault\\a.md"},
      {"\\\\?\\C:\\already\\long.md", L"\\\\?\\C:\\already\\long.md"},
      {"C:\\v\\\xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC.md", L"\\\\?\\C:\\v\\\u00DCber \u65E5\u672C.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(win::system_path(c.in), c.out) << c.in;
  EXPECT_FALSE(win::system_path("C:\\v\\bad\xFF.md")) << "invalid UTF-8 is refused, not repaired";
  EXPECT_FALSE(win::system_path(std::string("C:\\v\\a\0b.md", 12)));
  EXPECT_FALSE(win::system_path(""));
}

TEST(WinPaths, ContainingFolderKeepsDriveAndShareRoots) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\note.md", "C:\\"},
      {"C:/note.md", "C:/"},
      {"C:\\vault\\note.md", "C:\\vault"},
      {"C:/vault/sub/note.md", "C:/vault/sub"},
      {"\\\\server\\share\\note.md", "\\\\server\\share"},
      {"note.md", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(fs::containing_folder(path), folder) << path;
}

// A synced folder keeps a cloud placeholder reparse point on every note and folder in it; those
// are the notes themselves. Only name surrogates (links, junctions) point elsewhere.
TEST(WinPaths, OnlyNameSurrogatesAreLinks) {
  constexpr DWORD dir = FILE_ATTRIBUTE_DIRECTORY, rp = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* what;
    DWORD attributes, tag;
    bool link, own_folder;
  };
  const Case cases[] = {
      {"plain file", FILE_ATTRIBUTE_NORMAL, 0, false, false},
      {"plain folder", dir, 0, false, true},
      {"symbolic link to a file", rp, IO_REPARSE_TAG_SYMLINK, true, false},
      {"symbolic link to a folder", dir | rp, IO_REPARSE_TAG_SYMLINK, true, false},
      {"junction", dir | rp, IO_REPARSE_TAG_MOUNT_POINT, true, false},
      {"synced note (cloud placeholder)", rp, 0x9000301A /* IO_REPARSE_TAG_CLOUD_3 */, false, false},
      {"synced folder (cloud placeholder)", dir | rp, 0x9000701A /* IO_REPARSE_TAG_CLOUD_7 */, false, true},
      {"deduplicated file", rp, IO_REPARSE_TAG_DEDUP, false, false},
      {"tag without the reparse attribute", dir, IO_REPARSE_TAG_SYMLINK, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::is_link(c.attributes, c.tag), c.link) << c.what;
    EXPECT_EQ(win::is_own_folder(c.attributes, c.tag), c.own_folder) << c.what;
  }
}

TEST(WinPaths, PlainEntriesHaveNoReparseTag) {
  WinTempDir dir;
  ASSERT_TRUE(fs::write_file(dir.path() + "\\n.md", "x"));
  for (const std::string& path : {dir.path(), dir.path() + "\\n.md"}) {
    auto w = win::system_path(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(win::reparse_tag_of(*w), 0u) << path;
  }
  EXPECT_EQ(win::reparse_tag_of(*win::system_path(dir.path() + "\\missing.md")), 0u);
}

TEST(WinFiles, BytesRoundTripUnchanged) {
  WinTempDir dir;
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"crlf.md", "# Title\r\n\r\nline one\r\nline two\r\n"},
      {"mixed.md", "unix\nwindows\r\nold mac\rend"},
      {"bom.md", "\xEF\xBB\xBF# With BOM\r\n"},
      {"\xC3\x9C" "berlegungen \xE2\x80\x93 \xE6\x97\xA5\xE8\xA8\x98.md", "caf\xC3\xA9 \xF0\x9F\x93\x9D\n"},
      {"empty.md", ""},
  };
  for (const Case& c : cases) {
    std::string path = dir / c.name;
    ASSERT_TRUE(fs::write_file(path, c.content)) << c.name;
    EXPECT_EQ(test::read_raw(path), c.content) << c.name;
    auto text = fs::read_file(path);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.content) << c.name;
  }
  // The non-ASCII name is stored as the same characters, not as mojibake.
  auto names = test::names_in(dir.path());
  EXPECT_NE(std::ranges::find(names, "\xC3\x9C" "berlegungen \xE2\x80\x93 \xE6\x97\xA5\xE8\xA8\x98.md"), names.end());
}

TEST(WinFiles, ReadRefusesInvalidUtf8ButReadsItsBytes) {
  WinTempDir dir;
  std::string path = dir / "utf16.md";
  const std::string utf16("\xFF\xFE#\0 \0h\0i\0", 10);
  test::write_raw(path, utf16);
  auto text = fs::read_file(path);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Failed to read file '" + path + "': stream did not contain valid UTF-8");
  auto bytes = fs::read_file_bytes(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), utf16);
}

TEST(WinFiles, ReplaceLeavesOnlyTheNewContentAndNoTemporaryFile) {
  WinTempDir dir;
  std::string path = dir / "note.md";
  test::write_raw(path, std::string(100000, 'o'));
  ASSERT_TRUE(fs::write_file(path, "short\r\n"));
  EXPECT_EQ(test::read_raw(path), "short\r\n");
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"note.md"});
}

TEST(WinFiles, WriteCreatesMissingFolders) {
  WinTempDir dir;
  std::string path = dir / "a\\b/c\\note.md";  // both separators, as the page may mix them
  ASSERT_TRUE(fs::write_file(path, "x"));
  EXPECT_EQ(test::read_raw(dir / "a\\b\\c\\note.md"), "x");
}

TEST(WinFiles, ReadOnlyFileKeepsItsProtection) {
  WinTempDir dir;
  std::string path = dir / "locked.md";
  test::write_raw(path, "keep");
  ::SetFileAttributesW(test::sys(path).c_str(), FILE_ATTRIBUTE_READONLY);
  auto written = fs::write_file(path, "changed");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write file '" + path + "': ")) << written.error();
  EXPECT_EQ(test::read_raw(path), "keep");
  EXPECT_FALSE(has_temp_leftover(dir.path()));
  ::SetFileAttributesW(test::sys(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WinFiles, HardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt) {
  WinTempDir dir;
  std::string first = dir / "first.md", second = dir / "second.md";
  test::write_raw(first, "old text that is longer");
  ASSERT_TRUE(::CreateHardLinkW(test::sys(second).c_str(), test::sys(first).c_str(), nullptr));
  ASSERT_TRUE(fs::write_file(first, "new"));
  EXPECT_EQ(test::read_raw(first), "new");
  EXPECT_EQ(test::read_raw(second), "new") << "a rename would have split the two names";
}

TEST(WinFiles, ReservedNamesAreRefusedNamingTheFile) {
  WinTempDir dir;
  const char* refused[] = {"CON", "con.md", "NUL.txt", "Aux", "PRN.md", "COM1", "lpt9.md", "COM0.md",
                           "trailing.", "trailing ", "a<b.md", "what?.md", "x:y.md", "pipe|.md", "star*.md"};
  for (const char* name : refused) {
    std::string path = dir / name;
    for (const auto& [what, result] : {std::pair{"write", fs::write_file(path, "x")},
                                       std::pair{"create", fs::create_file(path)},
                                       std::pair{"folder", fs::create_folder(path)}}) {
      ASSERT_FALSE(result) << what << " " << name;
      EXPECT_NE(result.error().find("'" + std::string(name) + "'"), std::string::npos)
          << what << ": the message names the file: " << result.error();
    }
    test::write_raw(dir / "source.md", "s");
    auto renamed = fs::rename_file(dir / "source.md", path);
    ASSERT_FALSE(renamed) << name;
    EXPECT_NE(renamed.error().find("'" + std::string(name) + "' "), std::string::npos) << renamed.error();
  }
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"source.md"}) << "nothing else was made";

  // A reserved folder on the way is refused before any folder is made.
  auto deep = fs::write_file(dir / "new\\AUX\\note.md", "x");
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("'AUX'"), std::string::npos) << deep.error();
  EXPECT_FALSE(test::exists(dir / "new"));

  // Names that only resemble them are ordinary.
  for (const char* name : {"CONSOLE.md", "COM10.md", "nul-notes.md", ".hidden", "con a.md", "a.b.md"}) {
    EXPECT_TRUE(fs::write_file(dir / name, "ok")) << name;
    EXPECT_EQ(test::read_raw(dir / name), "ok") << name;
  }
}

TEST(WinFiles, ReadingADeviceNameNeverReadsTheDevice) {
  WinTempDir dir;
  for (const char* name : {"NUL", "CON.md", "aux"}) {
    auto text = fs::read_file(dir / name);
    EXPECT_FALSE(text) << name << " read as " << (text ? *text : "");
  }
}

TEST(WinFiles, LongPathsWorkForEveryCommand) {
  WinTempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 320) deep += "\\a-rather-long-folder-name-" + std::to_string(deep.size());
  std::string note = deep + "\\note.md";
  ASSERT_GT(note.size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_TRUE(fs::write_file(note, "deep\r\n"));
  EXPECT_EQ(fs::read_file(note).value_or("<failed>"), "deep\r\n");
  ASSERT_TRUE(fs::write_file(note, "deeper\r\n"));
  EXPECT_EQ(test::read_raw(note), "deeper\r\n");
  ASSERT_TRUE(fs::rename_file(note, deep + "\\renamed.md"));
  EXPECT_EQ(test::read_raw(deep + "\\renamed.md"), "deeper\r\n");
  ASSERT_TRUE(fs::create_file(deep + "\\new.md"));
  ASSERT_TRUE(fs::create_folder(deep + "\\sub\\sub"));
  std::string top = dir / "a-rather-long-folder-name-" + std::to_string(dir.path().size());
  ASSERT_TRUE(fs::delete_file(top));
  EXPECT_FALSE(test::exists(top));
}

TEST(WinFiles, DriveRootPathsWork) {
  // A vault at the root of a drive: "C:\note.md" lies in "C:\".
  std::string path = "C:\\dravo-root-test-" + std::to_string(::GetCurrentProcessId()) + ".md";
  ASSERT_TRUE(fs::create_file(path));
  ASSERT_TRUE(fs::write_file(path, "at the root\r\n"));
  EXPECT_EQ(fs::read_file(path).value_or("<failed>"), "at the root\r\n");
  ASSERT_TRUE(fs::delete_file(path));
  EXPECT_FALSE(test::exists(path));
}

TEST(WinFiles, RenameChangingOnlyLetterCase) {
  WinTempDir dir;
  test::write_raw(dir / "note.md", "text");
  ASSERT_TRUE(fs::rename_file(dir / "note.md", dir / "Note.md"));
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"Note.md"});
  EXPECT_EQ(test::read_raw(dir / "Note.md"), "text");

  ASSERT_TRUE(fs::create_folder(dir / "folder"));
  test::write_raw(dir / "folder\\inside.md", "in");
  ASSERT_TRUE(fs::rename_file(dir / "folder", dir / "FOLDER"));
  auto names = test::names_in(dir.path());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"FOLDER", "Note.md"}));
  EXPECT_EQ(test::read_raw(dir / "FOLDER\\inside.md"), "in");
}

TEST(WinFiles, RenameReplacesAnExistingFileAndReportsFailures) {
  WinTempDir dir;
  test::write_raw(dir / "a.md", "a");
  test::write_raw(dir / "b.md", "b");
  ASSERT_TRUE(fs::rename_file(dir / "a.md", dir / "b.md"));
  EXPECT_EQ(test::read_raw(dir / "b.md"), "a");
  EXPECT_FALSE(test::exists(dir / "a.md"));

  auto missing = fs::rename_file(dir / "gone.md", dir / "c.md");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to rename '" + dir / "gone.md" + "' to '" + dir / "c.md" + "': "));
}

TEST(WinFiles, CreateFileRefusesWhatExists) {
  WinTempDir dir;
  test::write_raw(dir / "there.md", "keep");
  ASSERT_TRUE(fs::create_folder(dir / "folder"));
  for (const char* name : {"there.md", "folder", "THERE.md"}) {
    auto made = fs::create_file(dir / name);
    ASSERT_FALSE(made) << name;
    EXPECT_EQ(made.error(), "File already exists: " + dir / name);
  }
  EXPECT_EQ(test::read_raw(dir / "there.md"), "keep");
  ASSERT_TRUE(fs::create_file(dir / "new\\folder\\empty.md"));
  EXPECT_EQ(test::read_raw(dir / "new\\folder\\empty.md"), "");
}

TEST(WinFiles, DeleteRemovesTreesWithReadOnlyFilesAndReportsMissingPaths) {
  WinTempDir dir;
  ASSERT_TRUE(fs::write_file(dir / "tree\\a\\b\\deep.md", "x"));
  ASSERT_TRUE(fs::write_file(dir / "tree\\ro.md", "x"));
  ::SetFileAttributesW(test::sys(dir / "tree\\ro.md").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(fs::delete_file(dir / "tree"));
  EXPECT_FALSE(test::exists(dir / "tree"));

  auto missing = fs::delete_file(dir / "nothing.md");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to delete file '" + dir / "nothing.md" + "': ")) << missing.error();
}

// Another program holds the file open without sharing it (an editor, a sync client).
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : m_h(::CreateFileW(test::sys(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { release(); }
  [[nodiscard]] bool ok() const { return m_h != INVALID_HANDLE_VALUE; }
  void release() {
    if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_h;
};

TEST(WinFiles, FileHeldOpenIsNeverHalfWritten) {
  WinTempDir dir;
  std::string path = dir / "held.md";
  test::write_raw(path, "the old text\r\n");
  HeldOpen other(path);
  ASSERT_TRUE(other.ok());
  auto written = fs::write_file(path, "the new text\r\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write file '" + path +
                                 "': The file is open in another program that does not let it be changed; "
                                 "close it there and try again");
  other.release();
  EXPECT_EQ(test::read_raw(path), "the old text\r\n");
  EXPECT_FALSE(has_temp_leftover(dir.path()));
}

TEST(WinFiles, FileReleasedWhileRetryingIsWritten) {
  WinTempDir dir;
  std::string path = dir / "brief.md";
  test::write_raw(path, "old");
  auto other = std::make_unique<HeldOpen>(path);
  ASSERT_TRUE(other->ok());
  // Released shortly after the write began, as a virus scanner lets go of a file.
  std::thread release([&] {
    ::Sleep(150);
    other->release();
  });
  auto written = fs::write_file(path, "new");
  release.join();
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(test::read_raw(path), "new");
}

TEST(WinFiles, PathNamingOnlyAFolderIsRefusedBeforeAnythingIsMade) {
  WinTempDir dir;
  for (const std::string& path : {dir / "made\\", dir / "made\\.", dir / "made/.."}) {
    auto written = fs::write_file(path, "x");
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error(), "Failed to write file '" + path + "': Is a directory");
  }
  EXPECT_FALSE(test::exists(dir / "made"));
}

TEST(WinImages, NamesFromThePageStayInsideAssetsAndAreWindowsNames) {
  WinTempDir vault;
  const std::vector<std::uint8_t> data{'p', 'n', 'g'};
  // A backslash separates on Windows: the last component is kept.
  EXPECT_EQ(fs::save_image_bytes(data, "..\\..\\up.png", vault.path()).value_or("<failed>"), "./assets/up.png");
  EXPECT_EQ(fs::save_image_bytes(data, "C:\\Users\\x\\shot.png", vault.path()).value_or("<failed>"),
            "./assets/shot.png");
  // Names differing only in case are the same file to Windows: the next number is taken.
  EXPECT_EQ(fs::save_image_bytes(data, "SHOT.png", vault.path()).value_or("<failed>"), "./assets/SHOT-1.png");
  for (const char* name : {"con.png", "a.png:stream", "nul", "dot.png."}) {
    auto refused = fs::save_image_bytes(data, name, vault.path());
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(refused.error().find("'" + std::string(name) + "'"), std::string::npos) << refused.error();
  }
  auto names = test::names_in(vault / "assets");
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"SHOT-1.png", "shot.png", "up.png"}));
}

}  // namespace
}  // namespace dravo

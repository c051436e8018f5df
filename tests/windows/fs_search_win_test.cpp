// The vault search on Windows, run under Wine: what only Windows has — long paths, vaults given
// with either separator, files another program holds open, and links (symbolic links and
// junctions), which are followed only inside the vault.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/fs_files.hpp"
#include "commands/fs_search.hpp"
#include "platform/win/paths.hpp"
#include "windows/win_test_support.hpp"

namespace dravo {
namespace {

using test::WinTempDir;

std::vector<std::string> found_paths(const std::string& vault, const std::string& query) {
  auto results = fs::search_vault(vault, query, false);
  EXPECT_TRUE(results) << results.error();
  std::vector<std::string> out;
  if (results) {
    for (const auto& r : *results) out.push_back(r.file_path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WinPaths, IsWithinComparesWholeNamesIgnoringCase) {
  struct Case {
    std::wstring folder, path;
    bool within;
  };
  const Case cases[] = {
      {L"\\\\?\\C:\\vault", L"\\\\?\\C:\\vault", true},
      {L"\\\\?\\C:\\vault", L"\\\\?\\C:\\vault\\sub\\a.md", true},
      {L"\\\\?\\C:\\vault\\", L"\\\\?\\C:\\vault\\a.md", true},
      {L"\\\\?\\C:\\Vault", L"\\\\?\\c:\\VAULT\\a.md", true},
      {L"\\\\?\\C:\\\u00DCber", L"\\\\?\\C:\\\u00FCber\\a.md", true},
      {L"\\\\?\\C:\\vault", L"\\\\?\\C:\\vault2\\a.md", false},
      {L"\\\\?\\C:\\vault", L"\\\\?\\C:\\vaul", false},
      {L"\\\\?\\C:\\vault", L"\\\\?\\D:\\vault\\a.md", false},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\anything\\a.md", true},
      {L"\\\\?\\UNC\\server\\share\\v", L"\\\\?\\UNC\\server\\share\\v\\a.md", true},
      {L"\\\\?\\UNC\\server\\share\\v", L"\\\\?\\UNC\\server\\share\\other\\a.md", false},
      {L"", L"\\\\?\\C:\\a.md", false},
      {L"\\\\?\\C:\\vault", L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::is_within(c.folder, c.path), c.within) << win::narrow(c.folder) << " / " << win::narrow(c.path);
  }
}

TEST(WinSearch, FindsNotesBeyondMaxPathAndKeepsTheVaultsSeparator) {
  WinTempDir v;
  std::string deep = v.path();
  for (int i = 0; i < 12; ++i) deep += "\\folder-with-a-rather-long-name-" + std::to_string(i);
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(fs::write_file(deep + "\\far \xE6\x97\xA5.md", "the needle\r\n"));
  ASSERT_TRUE(fs::write_file(v / "near.md", "NEEDLE"));

  EXPECT_EQ(found_paths(v.path(), "needle"), (std::vector<std::string>{deep + "\\far \xE6\x97\xA5.md", v / "near.md"}));
  std::string forward = v.path();
  std::replace(forward.begin(), forward.end(), '\\', '/');
  for (const std::string& vault : {forward, forward + "/"}) {
    auto slashed = found_paths(vault, "needle");
    ASSERT_EQ(slashed.size(), 2u) << vault;
    EXPECT_EQ(slashed[1], forward + "/near.md");
    for (const std::string& p : slashed) {
      EXPECT_EQ(p.find('\\'), std::string::npos) << p;
      EXPECT_EQ(p.find("//"), std::string::npos) << p;
    }
  }
  auto bib = fs::find_bib_files(v.path());
  ASSERT_TRUE(bib);
  EXPECT_TRUE(bib->empty());
}

TEST(WinSearch, AFileHeldOpenWithoutSharingIsPassedOver) {
  WinTempDir v;
  ASSERT_TRUE(fs::write_file(v / "held.md", "needle"));
  ASSERT_TRUE(fs::write_file(v / "free.md", "needle"));
  HANDLE held = ::CreateFileW(test::sys(v / "held.md").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found_paths(v.path(), "needle"), (std::vector<std::string>{v / "free.md"}));
  ::CloseHandle(held);
  EXPECT_EQ(found_paths(v.path(), "needle"), (std::vector<std::string>{v / "free.md", v / "held.md"}));
}

// Symbolic links to folders and files, inside and outside the vault. Where the system cannot
// make links that lead anywhere (Wine 8 makes them, but neither lists nor opens them), the test
// says so and stops; the rule itself is WinPaths.IsWithinComparesWholeNamesIgnoringCase.
TEST(WinSearch, LinksAreFollowedOnlyInsideTheVault) {
  WinTempDir v, outside;
  ASSERT_TRUE(fs::write_file(v / "notes\\in.md", "needle"));
  ASSERT_TRUE(fs::write_file(v / "refs\\in.bib", "@misc{a,}"));
  ASSERT_TRUE(fs::write_file(outside / "secret.md", "needle"));
  ASSERT_TRUE(fs::write_file(outside / "secret.bib", "@misc{b,}"));
  const DWORD dir = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  const DWORD file = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW(test::sys(v / "out").c_str(), test::sys(outside.path()).c_str(), dir)) {
    GTEST_SKIP() << "this system makes no symbolic links (error " << ::GetLastError() << ")";
  }
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "inside").c_str(), test::sys(v / "notes").c_str(), dir));
  if (!test::exists(v / "inside\\in.md")) GTEST_SKIP() << "this system makes links it cannot follow";
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "notes\\up").c_str(), test::sys(v.path()).c_str(), dir));
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "leak.md").c_str(), test::sys(outside / "secret.md").c_str(), file));
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "alias.md").c_str(), test::sys(v / "notes\\in.md").c_str(), file));
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "leak.bib").c_str(), test::sys(outside / "secret.bib").c_str(), file));
  ASSERT_TRUE(::CreateSymbolicLinkW(test::sys(v / "alias.bib").c_str(), test::sys(v / "refs\\in.bib").c_str(), file));

  EXPECT_EQ(found_paths(v.path(), "needle"),
            (std::vector<std::string>{v / "alias.md", v / "inside\\in.md", v / "notes\\in.md"}));
  auto bib = fs::find_bib_files(v.path());
  ASSERT_TRUE(bib);
  std::sort(bib->begin(), bib->end());
  EXPECT_EQ(*bib, (std::vector<std::string>{v / "alias.bib", v / "refs\\in.bib"}));
}

}  // namespace
}  // namespace dravo

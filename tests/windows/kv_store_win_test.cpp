// The key-value store (the session file) on Windows, run under Wine: the data folder, store
// names Windows cannot hold or would read as streams or devices, and a store kept through the
// Windows file layer.

#include <gtest/gtest.h>

#include "platform/kv_store.hpp"
#include "platform/win/paths.hpp"
#include "windows/win_test_support.hpp"

namespace dravo {
namespace {

using test::WinTempDir;

TEST(WinKvStore, LivesInTheRoamingApplicationDataFolder) {
  wchar_t appdata[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(data_folder(), win::narrow(std::wstring_view(appdata, n)) + "\\Dravo");
}

TEST(WinKvStore, StoreNamesAreOnePlainWindowsName) {
  for (const char* bad : {"", ".", "..", "a\\b.json", "..\\x.json", "a/b.json", "C:x.json", "session.json:hidden",
                          "CON", "nul.json", "COM1.json", "session.json.", "session ", "a?.json", "a|b"}) {
    EXPECT_FALSE(valid_store_name(bad)) << bad;
  }
  for (const char* good : {"session.json", "\xC3\xA9tat.json", "con-x.json"}) EXPECT_TRUE(valid_store_name(good)) << good;
}

TEST(WinKvStore, SavesIntoANewFolderAndReadsBack) {
  WinTempDir dir;
  const std::string path = dir / "Dravo \xE6\x97\xA5\\session.json";
  {
    KvStore store(path);
    ASSERT_TRUE(store.load(R"({"vaultPath":null})"));  // no file yet: the defaults
    EXPECT_EQ(store.get("vaultPath"), "null");
    ASSERT_TRUE(store.set("vaultPath", R"("C:\\Users\\u\\Notes \u65e5")"));
    ASSERT_TRUE(store.save());
  }
  EXPECT_EQ(test::read_raw(path), "{\"vaultPath\":\"C:\\\\Users\\\\u\\\\Notes \xE6\x97\xA5\"}");
  KvStore again(path);
  ASSERT_TRUE(again.load("{}"));
  EXPECT_EQ(again.get("vaultPath"), "\"C:\\\\Users\\\\u\\\\Notes \xE6\x97\xA5\"");
  EXPECT_FALSE(again.dirty());
}

TEST(WinKvStore, ABrokenOrUnreadableFileIsReportedAndLeftAlone) {
  WinTempDir dir;
  const std::string path = dir / "session.json";
  test::write_raw(path, "{not json");
  KvStore broken(path);
  EXPECT_FALSE(broken.load("{}"));
  EXPECT_EQ(test::read_raw(path), "{not json");

  test::write_raw(path, R"({"a":1})");
  HANDLE held = ::CreateFileW(test::sys(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  KvStore locked(path);
  auto loaded = locked.load(R"({"a":2})");
  ::CloseHandle(held);
  EXPECT_FALSE(loaded) << "a file another program holds is not taken for a missing one";
  EXPECT_EQ(test::read_raw(path), R"({"a":1})");
}

}  // namespace
}  // namespace dravo

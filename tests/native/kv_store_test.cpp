#include "platform/kv_store.hpp"

#include <gtest/gtest.h>

#include "platform/scripted_answers.hpp"
#include "test_support.hpp"

namespace dravo {
namespace {

TEST(KvStore, DefaultsFillMissingKeysAndValuesSurviveASave) {
  test::TempDir dir;
  const std::string path = dir / "data/session.json";
  {
    KvStore store(path);
    ASSERT_TRUE(store.load(R"({"vaultPath":null,"recentVaults":[]})"));
    EXPECT_EQ(store.get("vaultPath"), "null");
    EXPECT_EQ(store.get("missing"), std::nullopt);
    ASSERT_TRUE(store.set("vaultPath", R"("/home/u/Notes")"));
    ASSERT_TRUE(store.set("openTabPaths", R"(["/a.md","/b.md"])"));
    EXPECT_FALSE(store.set("bad", "{oops"));
    ASSERT_TRUE(store.save());
  }
  KvStore again(path);
  ASSERT_TRUE(again.load(R"({"vaultPath":"default","activeTabIndex":-1})"));
  EXPECT_EQ(again.get("vaultPath"), R"("/home/u/Notes")") << "stored values win over defaults";
  EXPECT_EQ(again.get("openTabPaths"), R"(["/a.md","/b.md"])");
  EXPECT_EQ(again.get("activeTabIndex"), "-1");
  EXPECT_FALSE(again.dirty());
}

TEST(KvStore, ABrokenFileIsReportedAndLeftAlone) {
  test::TempDir dir;
  for (const char* content : {"{not json", "[1,2]", "\xFF\xFE"}) {
    SCOPED_TRACE(content);
    const std::string path = dir / "broken.json";
    test::write_text(path, content);
    KvStore store(path);
    EXPECT_FALSE(store.load("{}"));
    EXPECT_EQ(test::read_text(path), content);
  }
}

TEST(KvStore, StoreNamesCannotLeaveTheDataFolder) {
  for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd"}) EXPECT_FALSE(valid_store_name(bad)) << bad;
  EXPECT_TRUE(valid_store_name("session.json"));
}

TEST(ScriptedAnswers, AnswersInOrderThenCancelsAndLogsEveryCall) {
  test::TempDir dir;
  const std::string script = dir / "answers.json";
  test::write_text(script, R"({"open":["/v/one",["/a","/b"]],"confirm":[true]})");
  ScriptedAnswers seam(script);
  EXPECT_EQ(seam.next("open", R"({"directory":true})"), R"("/v/one")");
  EXPECT_EQ(seam.next("open", "{}"), R"(["/a","/b"])");
  EXPECT_EQ(seam.next("open", "{}"), std::nullopt);
  EXPECT_EQ(seam.next("confirm", R"({"message":"Delete?"})"), "true");
  EXPECT_EQ(seam.next("save", "{}"), std::nullopt);
  const std::string log = test::read_text(script + ".log");
  EXPECT_NE(log.find(R"({"kind":"open","args":{"directory":true}})"), std::string::npos) << log;
  EXPECT_NE(log.find(R"({"kind":"confirm","args":{"message":"Delete?"}})"), std::string::npos) << log;
}

}  // namespace
}  // namespace dravo

// The credentials.* facilities on Windows, through the real Credential Manager (Wine's).

#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include "platform/win/credentials.hpp"
#include "platform/win/paths.hpp"

namespace dravo {
namespace {

struct Facilities {
  FacilityRegistry registry;
  Facilities() { win::add_credential_facilities(registry); }

  CommandResult call(std::string_view name, std::string_view args) {
    CommandResult answer = std::unexpected(std::string("no answer"));
    registry.call(name, args, [&](CommandResult r) { answer = std::move(r); });
    return answer;
  }
};

TEST(WinCredentials, StoreReplaceReadAndDelete) {
  Facilities f;
  const std::string account = "ai-key-test-" + std::to_string(::GetCurrentProcessId());
  const std::string args = R"({"account":")" + account + R"("})";
  EXPECT_EQ(f.call("credentials.backend", "{}"), "\"keyring\"");
  EXPECT_EQ(f.call("credentials.get", args), "null");
  EXPECT_EQ(f.call("credentials.delete", args), "null") << "deleting what is not there is fine";

  EXPECT_EQ(f.call("credentials.set", R"({"account":")" + account + R"(","secret":"sk-first"})"), "null");
  EXPECT_EQ(f.call("credentials.set", R"({"account":")" + account + R"(","secret":"sk-\u00e9\u65e5\"quoted\""})"),
            "null");
  EXPECT_EQ(f.call("credentials.get", args), "\"sk-\xC3\xA9\xE6\x97\xA5\\\"quoted\\\"\"");

  // It is the Credential Manager that holds it, under our name, with the bytes given.
  PCREDENTIALW stored = nullptr;
  ASSERT_TRUE(::CredReadW(win::widen(win::credential_target(account))->c_str(), CRED_TYPE_GENERIC, 0, &stored));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->CredentialBlob), stored->CredentialBlobSize),
            "sk-\xC3\xA9\xE6\x97\xA5\"quoted\"");
  ::CredFree(stored);

  EXPECT_EQ(f.call("credentials.delete", args), "null");
  EXPECT_EQ(f.call("credentials.get", args), "null");
}

TEST(WinCredentials, AccountsAreKeptApart) {
  const std::string a = "acct-a-" + std::to_string(::GetCurrentProcessId());
  const std::string b = "acct-b-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(win::write_credential(a, "one"));
  ASSERT_TRUE(win::write_credential(b, "two"));
  EXPECT_EQ(win::read_credential(a).value(), std::optional<std::string>("one"));
  EXPECT_EQ(win::read_credential(b).value(), std::optional<std::string>("two"));
  ASSERT_TRUE(win::delete_credential(a));
  EXPECT_EQ(win::read_credential(a).value(), std::nullopt);
  EXPECT_EQ(win::read_credential(b).value(), std::optional<std::string>("two"));
  ASSERT_TRUE(win::delete_credential(b));
}

TEST(WinCredentials, RefusesWhatTheStoreCannotHold) {
  Facilities f;
  auto no_account = f.call("credentials.set", R"({"secret":"x"})");
  ASSERT_FALSE(no_account);
  EXPECT_EQ(no_account.error(), "invalid args for facility 'credentials.set': missing required key 'account'");
  auto empty_account = f.call("credentials.set", R"({"account":"","secret":"x"})");
  ASSERT_FALSE(empty_account);
  EXPECT_EQ(empty_account.error(), "The credential needs an account name");
  auto too_long = win::write_credential("acct-long", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'k'));
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("longer than"), std::string::npos);
}

}  // namespace
}  // namespace dravo

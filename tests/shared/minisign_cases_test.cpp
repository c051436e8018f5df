// minisign verification with libsodium, the same fixture on both systems: a package signed once
// with the minisign tool (prehashed and legacy signatures), checked here against its key, and
// every change to the bytes, the trusted comment or the key refused. On Windows this is the
// libsodium built for MinGW from Debian's source.

#include <gtest/gtest.h>

#include <string>

#include "updates/minisign.hpp"

namespace {

namespace up = dravo::updates;

const std::string kPackage = std::string("dravo package bytes\r\n\x00\x01\xff", 24);
const std::string kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQUE3RkU0MkZENjBGQTRENwpSV1RYcEEvV0wrUi9xZ1ZXWFlwRWMwOTd0MEN1Tk4w"
    "U3h2bDdtM3JsUnE5ZnZkai9BaDloQ0JoUAo=";
const std::string kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTXpA/WL+R/qqE8T2iL6Nyc/jFc/uEOLpxkJyg5V+MubzOl6y5ba9nghrp4zDNH792LNiVMisA3ZBON617MZz7XdRUV8lAH6wM=\n"
    "trusted comment: dravo 0.3.1 windows-x86_64\n"
    "mavgsjwqV8ku9cauKFucUDT94f5p18xOWy0KcS8mcUDx1/8ToccNrmhI8ybx2CQk6aA26VVSav6VB4q/+A+YCg==\n";
const std::string kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWTXpA/WL+R/qhKDO/zPkliFiufWJxDRM8CVjbSfGYeEK8HHxJJzXWVRsBFLGN2XkSCMWv+0r6VnvIoWVQj1yEXv/rauhzVeewg=\n"
    "trusted comment: dravo legacy\n"
    "BweXlfQmsdpB2HuqhlEmT7mVIqt7x1B1jxhLXy99pFxCmVtz1L5NWH4cedQmQADsMtbbPgV5SmqK1Us+5L/cCA==\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

TEST(MinisignCases, AcceptsTheSignedPackageAndNothingElse) {
  ASSERT_TRUE(up::sodium_ready());
  auto key = up::parse_public_key(kPublicKey);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(up::key_id_text(key->key_id), "AA7FE42FD60FA4D7");
  struct Case {
    const char* what;
    std::string signature, data;
    bool accepted;
  };
  const Case cases[] = {
      {"prehashed", kPrehashed, kPackage, true},
      {"legacy", kLegacy, kPackage, true},
      {"prehashed, one byte changed", kPrehashed, replaced(kPackage, "bytes", "bytez"), false},
      {"legacy, one byte more", kLegacy, kPackage + "!", false},
      {"prehashed, truncated", kPrehashed, kPackage.substr(0, kPackage.size() - 1), false},
      {"trusted comment changed", replaced(kPrehashed, "0.3.1", "0.3.2"), kPackage, false},
      {"a CRLF file as written on Windows", replaced(replaced(kPrehashed, "key\n", "key\r\n"), "64\n", "64\r\n"),
       kPackage, true},
  };
  for (const Case& c : cases) {
    auto sig = up::parse_signature(c.signature);
    ASSERT_TRUE(sig) << c.what << ": " << sig.error();
    EXPECT_EQ(static_cast<bool>(up::verify(*key, *sig, c.data)), c.accepted) << c.what;
  }
  EXPECT_EQ(up::parse_signature(kPrehashed)->trusted_comment, "dravo 0.3.1 windows-x86_64");
}

TEST(MinisignCases, AnotherKeyIsRefused) {
  // The same key line with one bit of the key changed; the key id still matches.
  std::string line = "RWTXpA/WL+R/qgVWXYpEc097t0CuNN0Sxvl7m3rlRq9fvdj/Ah9hCBhP";
  auto raw = up::base64_decode(line);
  ASSERT_TRUE(raw);
  (*raw)[20] = static_cast<char>((*raw)[20] ^ 1);
  auto other = up::parse_public_key(up::base64_encode(*raw));
  ASSERT_TRUE(other) << other.error();
  auto sig = up::parse_signature(kPrehashed);
  ASSERT_TRUE(sig);
  EXPECT_FALSE(up::verify(*other, *sig, kPackage));
  EXPECT_FALSE(up::parse_public_key("not a key"));
  EXPECT_FALSE(up::parse_signature("untrusted comment: x\nshort\n"));
}

}  // namespace

#include "updates/settings.hpp"

#include <cstdlib>

#include "updates/build_settings.hpp"

namespace dravo::updates {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value && *value) return std::string(value);
  return std::nullopt;
}

}  // namespace

FeedSettings feed_settings() {
  FeedSettings s{std::string(build::endpoint), std::string(build::public_key), std::nullopt};
  if (auto endpoint = env("DRAVO_TEST_UPDATE_ENDPOINT")) s.endpoint = *endpoint;
  if (auto key = env("DRAVO_TEST_UPDATE_PUBKEY")) s.public_key = *key;
  s.ca_file = env("DRAVO_TEST_UPDATE_CA");
  return s;
}

}  // namespace dravo::updates

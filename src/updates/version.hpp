#pragma once
// Release versions as the update feed writes them: MAJOR.MINOR.PATCH with an optional
// pre-release (-rc.1) and build suffix (+abc), ordered as semantic versions. Portable.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::updates {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  /// Dot-separated pre-release identifiers; empty for a release.
  std::vector<std::string> prerelease;
};

/// Parses a version; a leading "v" is allowed. Fails with a short description.
[[nodiscard]] std::expected<Version, std::string> parse_version(std::string_view text);

/// Semantic-version precedence (the build suffix does not count).
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

/// True when `candidate` is strictly newer than `current`.
[[nodiscard]] inline bool is_newer(const Version& candidate, const Version& current) {
  return compare(candidate, current) == std::strong_ordering::greater;
}

}  // namespace dravo::updates

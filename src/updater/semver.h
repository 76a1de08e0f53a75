// Semantic versions (semver.org 2.0.0): parsing and precedence. The updater
// offers a release only when its version takes precedence over the running
// one, so a downgrade or a rebuild of the same version is never installed.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace scrivane::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
  std::string build;                    // after '+'; ignored by precedence
};

// Fails with a reason ("the patch number has a leading zero") when `text` is
// not a version such as "1.2.0", "1.2.0-rc.1" or "1.2.0+20261201".
Result<SemanticVersion> parse_version(std::string_view text);

// Precedence: build metadata does not count, so 1.2.0+a and 1.2.0+b are equal.
std::strong_ordering compare(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace scrivane::updater

/*
 * Tests how version texts are parsed and ordered. Valid texts go through the version() helper into
 * compare, which must give a strict and symmetric order; invalid ones go straight to
 * parse_version, which must refuse them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/semver.h"

namespace scrivane::updater {
namespace {

// A text that does not parse is recorded as a failure and gives a default version, so the
// remaining comparisons still run.
SemanticVersion version(const std::string& text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : SemanticVersion{};
}

// Each version takes precedence over every one before it.
TEST(SemanticVersions, OrderByPrecedence) {
  // Neighbours differ by one rule: a prerelease comes before its release, more identifiers come
  // after fewer, numbers come before words, and numbers compare by value, so beta.2 is below
  // beta.11. The last major number is the largest that 64 bits hold.
  const std::vector<std::string> ascending = {"0.9.9",
                                              "1.0.0-alpha",
                                              "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta",
                                              "1.0.0-beta",
                                              "1.0.0-beta.2",
                                              "1.0.0-beta.11",
                                              "1.0.0-rc.1",
                                              "1.0.0",
                                              "1.0.3-rc.1",
                                              "1.0.3",
                                              "1.0.10",
                                              "1.1.0",
                                              "1.10.0",
                                              "2.0.0",
                                              "10.0.0",
                                              "18446744073709551615.0.0"};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    EXPECT_EQ(compare(version(ascending[i]), version(ascending[i])), std::strong_ordering::equal) << ascending[i];
    // Compares every pair, not just neighbours, and in both directions; 17 versions make 136
    // pairs.
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_EQ(compare(version(ascending[i]), version(ascending[j])), std::strong_ordering::less)
          << ascending[i] << " < " << ascending[j];
      EXPECT_EQ(compare(version(ascending[j]), version(ascending[i])), std::strong_ordering::greater)
          << ascending[j] << " > " << ascending[i];
    }
  }
}

TEST(SemanticVersions, IgnoreBuildMetadataInPrecedence) {
  EXPECT_EQ(compare(version("1.0.3+20261201"), version("1.0.3")), std::strong_ordering::equal);
  EXPECT_EQ(compare(version("1.0.3+a.b"), version("1.0.3+c")), std::strong_ordering::equal);
  // The higher patch number decides before the prerelease is looked at.
  EXPECT_EQ(compare(version("1.0.4-rc.1+build-7"), version("1.0.3")), std::strong_ordering::greater);
  const SemanticVersion parsed = version("1.2.3-rc.1+exp.sha.5114f85");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 2u);
  EXPECT_EQ(parsed.patch, 3u);
  // The prerelease is split at its dots and its numbers stay text, while the build metadata stays
  // in one piece.
  EXPECT_EQ(parsed.prerelease, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed.build, "exp.sha.5114f85");
}

TEST(SemanticVersions, RefuseTextThatIsNoVersion) {
  // Spaces are not trimmed, and leading zeros are refused even in a numeric prerelease identifier.
  // The last entry is one more than 64 bits hold and must be refused, not wrapped to 0.
  const std::vector<std::string> invalid = {
      "",       "1",          "1.0",     "1.0.0.0", "v1.0.0",   " 1.0.0",     "1.0.0 ",
      "01.0.0", "1.00.0",     "1.0.01",  "1.0.0-",  "1.0.0-01", "1.0.0-a..b", "1.0.0-rc.",
      "1.0.0+", "1.0.0+a..b", "1.0.0-ä", "1.-1.0",  "1.0.x",    "1..0",       "18446744073709551616.0.0"};
  for (const std::string& text : invalid) EXPECT_FALSE(parse_version(text).ok()) << '"' << text << '"';
}

}  // namespace
}  // namespace scrivane::updater

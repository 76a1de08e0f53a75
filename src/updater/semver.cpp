/*
 * Parses version text into numbers and identifiers, and orders two parsed versions. parse_version
 * cuts the text from the right, build metadata first and then the pre-release, and what is left
 * must be three numbers; the first step that fails gives the reason. compare relies on what the
 * parser enforced, above all that numeric pre-release identifiers carry no leading zeros.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace scrivane::updater {
namespace {

bool is_identifier_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty text is not a number, which is how parse_number catches the missing middle of "1..0".
bool is_numeric(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps empty parts so that callers can refuse them: "1..2" gives "1", "" and "2", and empty text
// gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view text, const char* name) {
  if (!is_numeric(text)) return fail(std::string("the ") + name + " number is missing or not a number");
  if (text.size() > 1 && text.front() == '0') return fail(std::string("the ") + name + " number has a leading zero");
  std::uint64_t value = 0;
  // Only digits get this far, so the failure left is overflow: 18446744073709551615 is accepted,
  // 18446744073709551616 is not.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return fail(std::string("the ") + name + " number is too large");
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, const char* part, bool numbers_strict) {
  std::vector<std::string> identifiers;
  for (std::string_view identifier : split(text, '.')) {
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_character))
      return fail(std::string("the ") + part + " has an empty or invalid identifier");
    // Strict for the pre-release only: "1.2.0-01" fails while "1.2.0+01" passes, because build
    // metadata is never compared. A lone "0" is fine.
    if (numbers_strict && is_numeric(identifier) && identifier.size() > 1 && identifier.front() == '0')
      return fail(std::string("the ") + part + " has a number with a leading zero");
    identifiers.emplace_back(identifier);
  }
  return identifiers;
}

// Numeric identifiers compare as numbers and below alphanumeric ones. Both
// are free of leading zeros, so the longer number is the larger.
std::strong_ordering compare_identifier(const std::string& left, const std::string& right) {
  const bool left_numeric = is_numeric(left);
  const bool right_numeric = is_numeric(right);
  if (left_numeric && right_numeric) {
    // Comparing lengths avoids a conversion that long identifiers would overflow: "9" is below
    // "10" because it has fewer digits.
    if (left.size() != right.size()) return left.size() <=> right.size();
    return left.compare(right) <=> 0;
  }
  if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return left.compare(right) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_version(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  // Build metadata is cut off first because it may hold a '-' itself: the dash in "1.2.0+a-b" must
  // not start a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), "build metadata", false);
    if (!build) return fail(build.error());
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  // The first dash ends the numbers; later ones belong to the identifiers, so "1.2.0-rc-1" has the
  // single identifier "rc-1".
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto prerelease = parse_identifiers(rest.substr(dash + 1), "pre-release", true);
    if (!prerelease) return fail(prerelease.error());
    version.prerelease = std::move(prerelease).value();
    rest = rest.substr(0, dash);
  }
  const std::vector<std::string_view> core = split(rest, '.');
  if (core.size() != 3) return fail("it does not have the form MAJOR.MINOR.PATCH");
  auto major = parse_number(core[0], "major");
  if (!major) return fail(major.error());
  auto minor = parse_number(core[1], "minor");
  if (!minor) return fail(minor.error());
  auto patch = parse_number(core[2], "patch");
  if (!patch) return fail(patch.error());
  version.major = major.value();
  version.minor = minor.value();
  version.patch = patch.value();
  return version;
}

std::strong_ordering compare(const SemanticVersion& left, const SemanticVersion& right) {
  if (auto order = left.major <=> right.major; order != 0) return order;
  if (auto order = left.minor <=> right.minor; order != 0) return order;
  if (auto order = left.patch <=> right.patch; order != 0) return order;
  // A pre-release comes before the release it leads up to.
  if (left.prerelease.empty() || right.prerelease.empty()) return left.prerelease.empty() <=> right.prerelease.empty();
  const std::size_t common = std::min(left.prerelease.size(), right.prerelease.size());
  for (std::size_t i = 0; i < common; ++i)
    if (auto order = compare_identifier(left.prerelease[i], right.prerelease[i]); order != 0) return order;
  // With the shared identifiers equal, the shorter list comes first: "1.2.0-rc" is below
  // "1.2.0-rc.1".
  return left.prerelease.size() <=> right.prerelease.size();
}

}  // namespace scrivane::updater

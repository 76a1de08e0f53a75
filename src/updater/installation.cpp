/*
 * Decides whether the folder of a given executable can be updated in place. examine() makes the
 * checks in order and stops at the first that fails, yielding either the installation or a refusal
 * with both a fault and a sentence. The two public lookups each run it afresh and pass on one side
 * of that answer, so they apply the same rules. The marker reader serves as one of the checks and
 * can also be called alone.
 */
#include "updater/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "updater/semver.h"

namespace scrivane::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMarkerBytes = 64 * 1024;

std::string not_per_user(const fs::path& folder, const std::string& why) {
  return "This copy of Scrivane runs from " + folder.string() + ", which is not a per-user installation (" + why +
         "); update it the way it was installed, for example with the package manager, or install Scrivane with "
         "`make install-user`.";
}

}  // namespace

Result<std::string> read_marker_version(const fs::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return fail("it cannot be read");
  // One byte more than the limit is asked for, so a file of exactly 64 KiB passes and a larger one
  // shows itself without being read whole.
  std::string text(kMaxMarkerBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxMarkerBytes) return fail("it is too large");
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return fail("it is not a JSON object");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return fail("it names no version");
  // Parsed only as a test; the caller gets the text as the marker spells it.
  if (auto parsed = parse_version(version->get<std::string>()); !parsed)
    return fail("its version is not a semantic version");
  return version->get<std::string>();
}

namespace {

struct Refusal {
  InstallationFault fault;
  std::string message;
};

// Ownership comes before write access, so another user's folder is reported as NotPerUser even
// when it is also not writable.
std::variant<Installation, Refusal> examine(const fs::path& binary) {
  const fs::path folder = binary.parent_path();
  const fs::path parent = folder.parent_path();
  const auto not_per_user_because = [&folder](const std::string& why) {
    return Refusal{InstallationFault::NotPerUser, not_per_user(folder, why)};
  };
  // A bare file name has an empty folder, and the parent of "/" is "/" itself.
  if (folder.empty() || parent == folder) return not_per_user_because("it is the top folder");

  // With an error code the test returns false instead of throwing when the path cannot be
  // examined.
  std::error_code error;
  if (!fs::is_regular_file(folder / kInstallMarker, error))
    return not_per_user_because(std::string("it holds no ") + kInstallMarker);
  if (auto version = read_marker_version(folder / kInstallMarker); !version)
    return not_per_user_because(std::string("its ") + kInstallMarker + " is unusable: " + version.error());

  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || status.st_uid != geteuid())
    return not_per_user_because("it belongs to another user");
  // Changing a directory's entries takes both write and search permission. The folder is tried
  // first, so it is the one named when both fail.
  for (const fs::path& needed : {folder, parent})
    if (access(needed.c_str(), W_OK | X_OK) != 0)
      return Refusal{InstallationFault::NotWritable,
                     "Scrivane cannot install updates here: it cannot write to " + needed.string() + "."};
  return Installation{folder, binary.filename().string()};
}

}  // namespace

Result<Installation> find_installation(const fs::path& binary) {
  auto examined = examine(binary);
  if (auto* refusal = std::get_if<Refusal>(&examined)) return fail(std::move(refusal->message));
  return std::get<Installation>(std::move(examined));
}

std::optional<InstallationFault> installation_fault(const fs::path& binary) {
  const auto examined = examine(binary);
  if (const auto* refusal = std::get_if<Refusal>(&examined)) return refusal->fault;
  return std::nullopt;
}

}  // namespace scrivane::updater

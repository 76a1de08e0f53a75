#include "updater/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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
  std::string text(kMaxMarkerBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxMarkerBytes) return fail("it is too large");
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return fail("it is not a JSON object");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return fail("it names no version");
  if (auto parsed = parse_version(version->get<std::string>()); !parsed)
    return fail("its version is not a semantic version");
  return version->get<std::string>();
}

Result<Installation> find_installation(const fs::path& binary) {
  const fs::path folder = binary.parent_path();
  const fs::path parent = folder.parent_path();
  if (folder.empty() || parent == folder) return fail(not_per_user(folder, "it is the top folder"));

  std::error_code error;
  if (!fs::is_regular_file(folder / kInstallMarker, error))
    return fail(not_per_user(folder, std::string("it holds no ") + kInstallMarker));
  if (auto version = read_marker_version(folder / kInstallMarker); !version)
    return fail(not_per_user(folder, std::string("its ") + kInstallMarker + " is unusable: " + version.error()));

  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || status.st_uid != geteuid())
    return fail(not_per_user(folder, "it belongs to another user"));
  for (const fs::path& needed : {folder, parent})
    if (access(needed.c_str(), W_OK | X_OK) != 0)
      return fail("Scrivane cannot install updates here: it cannot write to " + needed.string() + ".");
  return Installation{folder, binary.filename().string()};
}

}  // namespace scrivane::updater

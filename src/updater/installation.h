// The installed application on Linux: a folder the user owns holding the
// executable and the marker file `scrivane-install.json`
// ({"product": "Scrivane", "version": "1.0.3"}), as `make install-user` and
// scripts/release lay it out. Only such a folder is updated in place; any
// other copy (a package manager's, a build tree) is left to whoever put it
// there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace scrivane::updater {

inline constexpr const char* kInstallMarker = "scrivane-install.json";

struct Installation {
  std::filesystem::path folder;  // links resolved
  std::string binary_name;       // the executable's file name inside it
};

// `binary` is the running executable as paths::running_executable() gave it
// at start. Fails with a sentence saying why this copy cannot update itself:
// no marker beside it, a folder of another user, or one it cannot write, or
// whose parent it cannot write (the swap renames the folder itself).
Result<Installation> find_installation(const std::filesystem::path& binary);

// Why find_installation refuses `binary`, told apart for the page.
enum class InstallationFault {
  NotPerUser,   // no marker, an unusable one, or another user's folder
  NotWritable,  // a per-user folder, or its parent, this process cannot write
};

// Nothing when find_installation would accept `binary`.
std::optional<InstallationFault> installation_fault(const std::filesystem::path& binary);

// The version a marker file names. Fails with a reason.
Result<std::string> read_marker_version(const std::filesystem::path& marker);

}  // namespace scrivane::updater

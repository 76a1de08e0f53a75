// Where the core keeps its files. No GTK here, so tools and tests share it.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace scrivane::paths {

// $HOME, else the home folder the password database gives the user; fails
// with "Could not resolve home directory.".
Result<std::filesystem::path> home_dir();

// $SCRIVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/com.tessor.scrivane, else
// ~/.config/com.tessor.scrivane. Does not create it.
Result<std::filesystem::path> config_dir();

// Creates `dir` (and parents) when missing; fails with a sentence naming it.
Result<void> ensure_directory(const std::filesystem::path& dir);

// $SCRIVANE_DOWNLOAD_DIR, else the XDG download directory of the user
// (user-dirs.dirs), else ~/Downloads.
Result<std::filesystem::path> download_dir();

// `dir/name` when free, else "stem (1).ext", "stem (2).ext", ... — never an
// existing file. Only the last component of `name` is used.
std::filesystem::path unique_download_path(const std::filesystem::path& dir, const std::string& name);

// The file this process was started from, links resolved. Resolve it early:
// once an update has swapped the installation folder, /proc/self/exe names
// the old, removed copy.
Result<std::filesystem::path> running_executable();

}  // namespace scrivane::paths

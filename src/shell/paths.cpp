/*
 * Works out where files belong from the environment, with the user's home folder as the last
 * resort. Configuration and download lookups try the program's own override variable first, then
 * the XDG settings, then a fixed folder under home. Nothing is cached, so each call sees the
 * environment as it is at that moment. The lookups only return paths; ensure_directory is the one
 * function that creates anything on disk.
 */
#include "shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace scrivane::paths {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBundleIdentifier = "com.tessor.scrivane";

// Unset and empty variables both come back as an empty string, so callers move on to their next
// fallback in either case.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Reads XDG_DOWNLOAD_DIR="$HOME/..." from ~/.config/user-dirs.dirs.
std::string xdg_download_dir(const fs::path& home, const fs::path& config_home) {
  // A missing file needs no special case: the first getline fails and the empty result sends the
  // caller to its default.
  std::ifstream in(config_home / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
  while (std::getline(in, line)) {
    // The key must start the line, which passes over commented-out entries. The first match wins.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    constexpr std::string_view home_var = "$HOME";
    // Only a leading $HOME is expanded: with home /home/u, "$HOME/Docs" loses its quotes and
    // becomes /home/u/Docs.
    if (value.rfind(home_var, 0) == 0) value = home.string() + value.substr(home_var.size());
    return value;
  }
  return {};
}

}  // namespace

Result<fs::path> home_dir() {
  if (const std::string home = env("HOME"); !home.empty()) return fs::path(home);
  // Without HOME (a service start, a scrubbed environment) the password
  // database still knows the user's home.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, hence the fixed fallback.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with found still null means the user has no entry. pw_dir points into buffer, so
  // it is copied into a path before the buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return fail("Could not resolve home directory.");
}

Result<fs::path> config_dir() {
  // The override is used exactly as given, while the XDG folder gets the bundle identifier
  // appended.
  if (std::string override_dir = env("SCRIVANE_CONFIG_DIR"); !override_dir.empty()) return fs::path(override_dir);
  if (std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty()) return fs::path(xdg) / kBundleIdentifier;
  auto home = home_dir();
  if (!home) return fail("Could not determine the configuration directory: HOME is not set.");
  return home.value() / ".config" / kBundleIdentifier;
}

Result<void> ensure_directory(const fs::path& dir) {
  std::error_code error;
  // The result is ignored because it is false for a directory that already exists; error and the
  // is_directory test decide instead.
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir))
    return fail("Could not create the configuration directory " + dir.string() + ": " +
                (error ? error.message() : std::string("not a directory")));
  return {};
}

Result<fs::path> download_dir() {
  if (std::string override_dir = env("SCRIVANE_DOWNLOAD_DIR"); !override_dir.empty()) return fs::path(override_dir);
  // Home is resolved even when XDG_CONFIG_HOME is set, since the entry in user-dirs.dirs may refer
  // to $HOME.
  auto home = home_dir();
  if (!home) return fail(home.error());
  const std::string xdg_config = env("XDG_CONFIG_HOME");
  const fs::path config_home = xdg_config.empty() ? home.value() / ".config" : fs::path(xdg_config);
  if (std::string xdg = xdg_download_dir(home.value(), config_home); !xdg.empty()) return fs::path(xdg);
  return home.value() / "Downloads";
}

fs::path unique_download_path(const fs::path& dir, const std::string& name) {
  // Dropping the folders keeps the result inside dir: "../x.csv" becomes "x.csv". A name ending in
  // a slash leaves nothing, and "download" takes its place.
  fs::path base = fs::path(name).filename();
  if (base.empty() || base == "." || base == "..") base = "download";
  fs::path candidate = dir / base;
  const std::string stem = base.stem().string();
  const std::string extension = base.extension().string();
  // symlink_status does not follow links, so a dangling link also counts as taken. The number goes
  // before the last extension only: "a.tar.gz" becomes "a.tar (1).gz". No file is created, so
  // repeated calls give the same path until one exists.
  for (int n = 1; fs::exists(fs::symlink_status(candidate)); ++n)
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + extension);
  return candidate;
}

Result<fs::path> running_executable() {
  std::error_code error;
  fs::path binary = fs::canonical("/proc/self/exe", error);
  if (error) return fail("Could not find the running program: " + error.message());
  return binary;
}

}  // namespace scrivane::paths

// Puts a verified update package in place of the installation folder.
//
// The package is a .tar.gz of the folder's contents. It is unpacked into a
// fresh folder beside the installation, checked (the executable is there and
// the marker names the expected version), and then swapped with the
// installation in one rename (renameat2 RENAME_EXCHANGE). The old folder is
// removed afterwards. Whatever fails, the installation stays as it was and no
// temporary folder is left beside it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"
#include "updater/installation.h"

namespace scrivane::updater {

// Limits on what a package may unpack to, against archives that inflate to
// far more than they weigh.
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull * 1024 * 1024 * 1024;
inline constexpr std::size_t kMaxPackageEntries = 10'000;

// Points at which the tests stop an install, to watch it leave the
// installation intact.
enum class InstallStep {
  Unpacked,    // the new folder is complete and checked, nothing swapped yet
  MovedAside,  // two-rename swap only: the installation is moved aside, the new folder not yet in place
};

enum class SwapMethod { Exchange, TwoRenames };

struct InstallSeams {
  std::function<Result<void>(InstallStep)> at_step;
  // Exchange falls back to TwoRenames by itself where the file system has
  // no exchange; TwoRenames forces the fallback.
  SwapMethod swap = SwapMethod::Exchange;
};

// Held for a whole install: one installer at a time per parent folder, and
// leftovers of an interrupted one are safe to remove while it is held.
class InstallLock {
 public:
  static Result<InstallLock> acquire(const Installation& installation);

 private:
  explicit InstallLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Removes what an interrupted install left beside the installation
// (unpacked folders, old folders, partial downloads). Call with the lock held.
void remove_leftovers(const Installation& installation);

// A file beside the installation for the package download; removed when the
// object goes.
class DownloadFile {
 public:
  static Result<DownloadFile> create(const Installation& installation);
  ~DownloadFile();
  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Appends `data`; fails with the system's reason.
  Result<void> append(std::string_view data);

 private:
  DownloadFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;
  UniqueFd fd_;
};

// Installs `package`, whose signature has been verified, over `installation`.
// `version` is the version the manifest announced; the package's marker must
// name it. Fails with a sentence; the installation is then unchanged.
Result<void> install_package(const std::filesystem::path& package, const Installation& installation,
                             const std::string& version, const InstallSeams& seams = {});

}  // namespace scrivane::updater
